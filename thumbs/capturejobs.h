#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include <QHash>
#include <QPointer>
#include <QString>

#include "thumbs/capturefailures.h"

class QImage;
class QObject;
class ThumbnailHost;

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
    VideoFileStamp stamp;         // the video as it was when the capture was planned
    bool rememberFailure = false; // a failure is remembered (not for remakes at another time)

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

// Reads a PNG into a picture no larger than the list's cell: a thumbnail of any size costs the
// list no more memory than the cell.
bool DecodeThumbnail(const QString &pngPath, QImage &picture);

// Main thread: whether the target's row still shows its video in the host's list.
bool TargetStillListed(ThumbnailHost *host, const ThumbnailTarget &target);

// Starts the capture thread of a job: it runs the tool, reads the picture, then records and
// shows it in one step on the main thread for every item that waits for it, also when the
// worker that started it has gone on or ended.
void StartCapture(const std::shared_ptr<CaptureJob> &job, ThumbnailHost *host,
                  const QPointer<QObject> &hostObject);

// Waits for the job's capture, or for the capture patience when few captures are parked: a
// capture that takes longer goes on in the background and its picture still reaches the item.
void WaitForCapture(const std::shared_ptr<CaptureJob> &job);

// Waits until the job's capture has ended and its picture is in; the capture deadline bounds
// the wait.
void WaitForCaptureEnd(const std::shared_ptr<CaptureJob> &job);

void SetCapturePatience(int milliseconds);
int CapturePatience();

// Capture jobs run by one ffmpeg (see RunCaptureBatch). Their time and size are those of the
// first job.
struct CaptureBatchJob
{
    std::vector<std::shared_ptr<CaptureJob>> jobs;
    // After the run: the jobs that got no picture from it and are to be captured one by one.
    std::vector<std::shared_ptr<CaptureJob>> left;
};

// Runs the batch on the calling thread. Each picture is recorded and shown as soon as its file
// is complete, as a single capture's is; a run that stays without a new picture for a few times
// the capture patience is ended. Fills batch.left.
void RunCaptureBatchJob(CaptureBatchJob &batch, ThumbnailHost *host,
                        const QPointer<QObject> &hostObject);
