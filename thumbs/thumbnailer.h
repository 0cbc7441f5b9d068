#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include <QHash>
#include <QPointer>
#include <QString>
#include <QThread>

#include "thumbs/thumbnailhost.h"

// Where a picture is meant to go: the item at `row` of listing `generation`, which must still
// name `path` when the picture arrives.
struct ThumbnailTarget
{
    int row = -1;
    quint64 generation = 0;
    QString path;
};

// One run of ffmpeg for one video, shared by every item that waits for that video.
struct CaptureJob
{
    QString videoPath;
    QString pngPath;
    int number = 0;
    QString time;
    QString size;

    // Main thread only.
    std::vector<ThumbnailTarget> waiters;
    bool discarded = false; // a remake replaced it: its picture is not used

    // Any thread.
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    bool parked = false; // its item stopped waiting; it counts among the parked captures
};

// The captures under way, by video path. Main thread only: a video is captured once at a time,
// and whoever reaches it meanwhile waits for that capture instead of starting another.
class ThumbnailCaptures
{
public:
    QHash<QString, std::shared_ptr<CaptureJob>> inFlight;
    int activeRuns = 0; // worker runs that have not yet saved the index
};

// The thumbnail worker: gives every video of the list its picture, from the cache or from a new
// capture, one item after another or over the shared thread pool. Created on the main thread,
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
    static void SetCapturePatience(int milliseconds);

protected:
    void run() override;
    void Execute();

private:
    enum class ItemState { Done, PastEnd, Stop };
    // What the main thread decided for one video.
    struct Plan
    {
        enum Kind { Stop, Cached, Waiting, Capture } kind = Stop;
        int row = -1;
        QString path;
        QString pngPath;                 // Cached
        std::shared_ptr<CaptureJob> job; // Capture
    };
    enum class Outcome { Done, Unreadable };

    void MakeThumbnails();
    ItemState doItem(int IndexNo);
    // Main thread: Stop when a newer listing replaced this worker's list, PastEnd when the
    // list has no row IndexNo, Done otherwise.
    ItemState rowState(int IndexNo) const;
    bool isSelected(int IndexNo, ItemState &state);
    void MakeThumbnail(const QString &Filename, int IndexNo);
    void walkInBatches();
    Plan resolveItem(const QString &Filename, int IndexNo, bool remake); // main thread
    Outcome carryOut(const Plan &plan);
    void startCapture(const std::shared_ptr<CaptureJob> &job);
    void waitForCapture(const std::shared_ptr<CaptureJob> &job);
    bool showPicture(const QString &Filename, int IndexNo, const QImage &picture);
    void finalStep(const QString &elapsed);
    void endRunCount(); // main thread

    // Runs f on the main thread and waits for it; an exception thrown there is thrown here.
    // Returns false (without running f) when the host is gone.
    template <typename F> bool mainThreadStep(F &&f);

    ThumbnailHost *m_host;
    QPointer<QObject> m_hostObject;
    quint64 m_generation;
    std::atomic<bool> m_stop{false};
    bool m_runCounted = true; // main thread: counted in Captures().activeRuns
    bool m_hasError = false;
    QString m_errorText;
};

// True while a worker or a capture of any window is under way.
bool ThumbnailWorkBusy();

// Called as the program ends: when thumbnail work is under way, every capture tool is killed and
// the process ends at once, without waiting for workers that may be blocked on a main-thread
// step or on a tool that never returns.
void EndProgramIfThumbnailsBusy();
