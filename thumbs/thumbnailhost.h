#pragma once

#include <QString>

class QImage;
class QObject;
class TThumbnailer;
class ThumbnailCaptures;
class CaptureFailureList;

// The list's picture cells are this many pixels square whatever the thumbnail size; pictures are
// decoded no larger than a cell.
constexpr int kThumbnailCellSize = 128;

// What a thumbnail worker may ask of the window that shows the list. The window implements it;
// a worker calls it only inside a step that runs on the main thread.
class ThumbnailHost
{
public:
    virtual ~ThumbnailHost() = default;

    // The object whose life is the host's: a step checks it before it touches the host.
    virtual QObject *ThumbnailHostObject() = 0;

    // The list: a new listing changes the generation.
    virtual quint64 ListingGeneration() const = 0;
    virtual int ListedItemCount() const = 0;
    virtual QString ListedItemPath(int row) const = 0;
    virtual bool ListedItemSelected(int row) const = 0;
    // Appends the picture to the picture list and points the item at it.
    virtual void ShowItemThumbnail(int row, const QImage &picture) = 0;
    virtual void ShowElapsedTime(const QString &text) = 0;
    virtual bool MultiThreadingEnabled() const = 0;

    // The thumbnail index and the numbers.
    virtual int FindThumbnail(const QString &videoPath) = 0;
    virtual void AddThumbnail(const QString &videoPath, const QString &number) = 0;
    virtual void RemoveThumbnail(const QString &videoPath) = 0;
    virtual void PurgeOldThumbnails() = 0;
    virtual void SaveThumbnailIndex() = 0;
    // The next number that no copy of the program sharing the data folder has handed out; it
    // becomes VideoNo.
    virtual int TakeNextVideoNo() = 0;
    virtual void StoreVideoNo() = 0; // into the settings store and its file
    virtual QString ThumbnailFolder() const = 0;
    virtual QString CurrentThumbnailTime() const = 0;
    virtual QString CurrentThumbnailSize() const = 0;
    virtual void ResetThumbnailTime() = 0;
    // The videos whose capture failed, kept across starts, and their file.
    virtual CaptureFailureList &FailedCaptures() = 0;
    virtual void SaveFailedCaptures() = 0;
    // The captures under way for this window's cache.
    virtual ThumbnailCaptures &Captures() = 0;

    // The end handler of every worker, on the main thread.
    virtual void MyThreadTerminate(TThumbnailer *Sender) = 0;
};
