#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <QPointer>
#include <QString>
#include <QThread>

#include "thumbs/capturejobs.h"
#include "thumbs/exitpolicy.h"
#include "thumbs/mainthreadstep.h"
#include "thumbs/thumbnailhost.h"

// The thumbnail worker: gives every video of the list its picture, from the cache or from a new
// capture, one item after another or over a pool of threads. Created on the main thread,
// started at once, and deleted when it has ended and its end handler has run.
class TThumbnailer : public QThread
{
    Q_OBJECT
public:
    TThumbnailer(ThumbnailHost *host, bool onlySelected);
    ~TThumbnailer() override;

    // Creates a worker and starts it.
    static TThumbnailer *Start(ThumbnailHost *host, bool onlySelected);

    const bool onlySelected; // only the items selected when the worker reaches them

    // The error that ended the run, if any.
    bool HasError() const { return m_hasError; }
    QString ErrorText() const { return m_errorText; }

    // How long an item waits for its capture before the worker goes on with the next items;
    // the capture goes on and its picture still reaches the item.
    static void SetCapturePatience(int milliseconds) { ::SetCapturePatience(milliseconds); }

protected:
    void run() override;
    void Execute();

private:
    enum class ItemState { Done, PastEnd, Stop };
    // What a video file is, looked at off the main thread before its item is resolved.
    struct VideoCheck
    {
        VideoFileStamp stamp;
        bool capturable = false; // IsCapturableFile
    };
    static VideoCheck checkVideo(const QString &path);
    // What the main thread decided for one video. Skip: nothing to capture (a file the tool
    // cannot read, or one whose capture failed before and that has not changed since).
    struct Plan
    {
        enum Kind { Stop, Cached, Waiting, Capture, Skip } kind = Stop;
        int row = -1;
        QString path;
        QString pngPath;                 // Cached
        std::shared_ptr<CaptureJob> job; // Capture
    };
    // Miss: a cached picture that cannot be read or is older than its video.
    enum class Outcome { Done, Miss };

    void MakeThumbnails();
    ItemState doItem(int IndexNo);
    // Main thread: Stop when a newer listing replaced this worker's list, PastEnd when the
    // list has no row IndexNo, Done otherwise.
    ItemState rowState(int IndexNo) const;
    bool isSelected(int IndexNo, ItemState &state);
    void MakeThumbnail(const QString &Filename, int IndexNo);
    // The ways through the list: in rounds of items whose cached pictures are read together and
    // whose uncached videos are captured in batches, one ffmpeg each, run here (sequential mode)
    // or on a thread pool (multi-threading); one item after another (selected items only); and
    // every selected item over a thread pool (selected items, multi-threading).
    void walkInBatches(bool parallel);
    void walkOneByOne();
    void walkInParallel(int itemCount);
    // Runs a batch of captures, then the videos it left one by one.
    void captureBatch(CaptureBatchJob &batch);
    // Main thread. Whether the video needs a new capture that would go into a batch.
    bool needsCapture(const QString &Filename, const VideoCheck &check) const;
    Plan resolveItem(const QString &Filename, int IndexNo, bool remake, const VideoCheck &check);
    Outcome carryOut(const Plan &plan);
    bool showPicture(const QString &Filename, int IndexNo, const QImage &picture);
    void finalStep(const QString &elapsed);
    void endRunCount(); // main thread
    // The captures this run started or waits for: the run ends when their pictures are in.
    void noteCapture(const std::shared_ptr<CaptureJob> &job);
    void waitForRunCaptures();

    // Runs f on the main thread and waits for it; an exception thrown there is thrown here.
    // Returns false (without running f) when the host is gone.
    template <typename F> bool mainThreadStep(F &&f)
    {
        return RunOnMainThread(m_hostObject, std::forward<F>(f));
    }

    ThumbnailHost *m_host;
    QPointer<QObject> m_hostObject;
    quint64 m_generation;
    // The thumbnail time when the run began, for all its captures: a time changed or reset by
    // another run meanwhile never reaches this one.
    const QString m_time;
    std::atomic<bool> m_stop{false};
    std::mutex m_capturesMutex;
    std::vector<std::shared_ptr<CaptureJob>> m_runCaptures;
    bool m_runCounted = true; // main thread: counted in Captures().activeRuns
    bool m_hasError = false;
    QString m_errorText;
};
