#pragma once

#include <QObject>
#include <QThreadPool>

#include "core/folderchanges.h"

class QFileSystemWatcher;
class QTimer;

// Follows the folder on screen and tells what changed in it, in batches.
//
// Watches: the folder itself and its parent, never a file, so a folder of any size costs two
// inotify watches. The folder's watch tells of names coming, going and renamed; the parent's
// tells of the folder itself removed, renamed or made again. Neither tells of a file written in
// place, so the folder is also looked at on a short period, longer for a folder whose look
// takes long.
//
// Threads: a look (a listing with sizes and times, compared with the last one) runs on this
// object's one-thread pool; its result is taken in on the main thread. One look runs at a time;
// events while it runs are gathered into the next. A look begun for an earlier folder is
// dropped when it comes back.
class LiveFolder : public QObject
{
    Q_OBJECT
public:
    explicit LiveFolder(QObject *parent = nullptr);
    ~LiveFolder() override;

    // Follows folder (ending in "/"), whose listing at listedAtMs gave these entries.
    void follow(const QString &folder, FolderStamps stamps, qint64 listedAtMs);
    // Looks at the folder at once (or as soon as the look under way has ended).
    void lookNow();
    // Follows nothing until the next follow; a look under way is dropped when it comes back.
    void stop();

Q_SIGNALS:
    // Something changed in the folder followed; `changes.stamps` is what is known from now on.
    void changed(const FolderChanges &changes);

private:
    void startLook();
    void lookEnded(quint64 token, FolderChanges changes, qint64 elapsedMs);
    void watchAgain(const FolderIdentity &identity);

    QString m_folder;
    FolderStamps m_stamps;
    qint64 m_listedAtMs = 0;
    quint64 m_token = 0; // one per folder followed
    FolderIdentity m_watched;
    bool m_looking = false;
    bool m_again = false; // something happened while a look ran
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_gather = nullptr; // a burst of events becomes one look
    QTimer *m_period = nullptr; // the look for writes that no watch tells of
    // Last, so that it is gone (its look ended) before the rest of the object.
    QThreadPool m_pool;
};
