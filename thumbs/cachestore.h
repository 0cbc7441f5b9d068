#pragma once

#include <functional>
#include <vector>

#include <QObject>
#include <QSet>
#include <QString>

#include "thumbs/capturefailures.h"
#include "thumbs/picturefreshness.h"
#include "thumbs/thumbnailindex.h"

class TaskPool;

// The thumbnail cache of one data folder, as the engine's scheduler sees it: the index
// (thumbnails.txt), the numbers of new pictures (VideoNo in settings.ini, reserved in blocks so
// that copies sharing the folder never give one number twice), the failure memory
// (capturefailures.txt), the PNG files in temp/ and the journal that lets a save merge what
// another copy wrote. Every rule about numbering, merging, wrap-around and orphan pictures is
// here.
//
// Lives on the main thread, and only the main thread calls it. What takes the data folder's
// lock or reads a large file (the index's load, refresh and save, a reservation, VideoNo's
// store) runs on the disk pool through RunThenApply; Changed tells when what the scheduler
// waits on has come, Failed what the user should hear of.
class CacheStore : public QObject
{
    Q_OBJECT
public:
    // dataFolder ends in "/". numbersInUse: the numbers of captures under way, which no other
    // picture may take and no orphan removal may delete.
    CacheStore(const QString &dataFolder, TaskPool *diskPool,
               std::function<QSet<int>()> numbersInUse, QObject *parent = nullptr);
    ~CacheStore() override;

    // Reads VideoNo and the failure memory now, and the index on the disk thread once the event
    // loop runs (a large one never holds up the window's building). Pictures no line names go
    // then too.
    void Load();
    bool Loaded() const { return m_indexLoaded; }
    // Disk work is under way (a load, save, refresh or reservation).
    bool Busy() const { return m_saving || m_loading > 0 || m_refreshing || m_reserving; }

    QString ThumbnailFolder() const { return m_dataFolder + QStringLiteral("temp/"); }
    QString PictureFile(int number) const;
    int Lookup(const QString &videoPath) const { return m_index.Lookup(videoPath); }
    ThumbnailIndexList &Index() { return m_index; }
    CaptureFailureList &Failures() { return m_failures; }
    int VideoNo() const { return m_videoNo; }

    // The purge keeps the lines of these videos and the newest `limit` others.
    void SetKeep(const QSet<QString> &videos) { m_keep = videos; }
    void SetLimit(int lines) { m_limit = std::max(1, lines); }
    int Limit() const { return m_limit; }

    // Whether `count` new numbers can be handed out now; when not, a reservation is started
    // and Changed tells when it is there.
    bool NumbersReady(int count);
    int TakeNumber();

    // A picture made: the index names it (replacing the video's old one), its failure goes.
    void AddPicture(const QString &videoPath, int number, bool replacing);
    // A capture made nothing: its file goes; a failure of the video itself is remembered.
    void DiscardPicture(int number);
    void RememberFailure(const QString &videoPath, const VideoFileStamp &stamp, const QString &key);
    bool FailureRemembered(const QString &videoPath, const VideoFileStamp &stamp,
                           const QString &key) const;
    // The video's cached picture is missing, older than the video or unreadable.
    void DropPicture(const QString &videoPath);

    // Another copy saved the index since this one read it: Refresh takes its lines in (on the
    // disk thread); Refreshed tells whether they were taken.
    bool RefreshDue() const;
    void Refresh();
    bool Refreshing() const { return m_refreshing; }

    bool NeedsSave() const { return m_dirty || m_failures.changed(); }
    // The index and the failure memory saved on the disk thread (merged with what the file holds
    // and purged); settings.ini's VideoNo set to the last number used.
    void SaveInBackground();
    void StoreVideoNo(std::function<void(bool stored)> done = {});
    // A run's final step: the save, then VideoNo's store; it stops at the action that fails.
    // done(true) once both are on disk, done(false) after a failure (told through Failed).
    void SaveThenStoreVideoNo(std::function<void(bool stored)> done);
    // Saves now, on this thread, under the data folder's lock. Throws AppError when the index
    // cannot be written.
    void SaveNow();

Q_SIGNALS:
    // Something the scheduler may wait on has come: the index, numbers, a finished write.
    void Changed();
    // The index was loaded or refreshed; taken: it now holds another copy's lines.
    void Refreshed(bool taken);
    void Failed(const QString &errorText);

private:
    void loadIndex();
    void reserveNumbers(int count);
    void afterSave(bool saved);
    QString indexFile() const { return m_dataFolder + QStringLiteral("thumbnails.txt"); }
    QString failuresFile() const { return m_dataFolder + QStringLiteral("capturefailures.txt"); }

    QString m_dataFolder;
    TaskPool *m_diskPool;
    std::function<QSet<int>()> m_numbersInUse;
    ThumbnailIndexList m_index;
    CaptureFailureList m_failures;
    QSet<QString> m_keep;
    int m_limit = ThumbnailIndexList::kMaxLines;
    int m_videoNo = 0; // the last number handed out
    // The numbers reserved in settings.ini for this copy, m_nextNumber to m_lastReserved.
    int m_nextNumber = 1;
    int m_lastReserved = 0;
    bool m_reserving = false;
    bool m_numbersWrapped = false; // at the top of the range: numbers no line uses
    bool m_indexLoaded = true;
    int m_loading = 0;
    int m_loadsPending = 0; // loads waiting for the event loop to start them
    bool m_saving = false;
    bool m_refreshing = false;
    bool m_saveAgain = false;
    bool m_dirty = false;
    bool m_refreshRefused = false; // reading another copy's save failed: the next save merges
    std::vector<std::function<void(bool saved)>> m_afterSave; // wait for the save under way
};
