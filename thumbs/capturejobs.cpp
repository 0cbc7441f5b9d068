#include "thumbs/capturejobs.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QThread>

#include "thumbs/batchcapture.h"
#include "thumbs/captureframe.h"
#include "thumbs/exitpolicy.h"
#include "thumbs/mainthreadstep.h"
#include "thumbs/picturefreshness.h"
#include "thumbs/thumbnailhost.h"
#include "thumbs/thumbnailindex.h"

namespace {

std::atomic<int> capturePatienceMs{5000};
std::atomic<int> parkedCaptures{0};
// Beyond this many captures left running in the background (a dead network mount, say), an
// item waits for its own capture again instead of piling up more stuck tools.
constexpr int kMaxParkedCaptures = 16;

// At most one running capture per processor, in either mode and however many items have
// stopped waiting for theirs: a stalled mount must not pile up tools. A batch run is one capture.
class CaptureSlots
{
public:
    void take()
    {
        std::unique_lock lock(m_mutex);
        m_free.wait(lock, [&] { return m_used < QThread::idealThreadCount(); });
        ++m_used;
    }
    void give()
    {
        {
            std::lock_guard lock(m_mutex);
            --m_used;
        }
        m_free.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_free;
    int m_used = 0;
};

CaptureSlots captureSlots;

// Reads the picture, then records and shows it in one step on the main thread, for every item
// that waits for it, also when the worker that started it has gone on or ended. A failed single
// capture is remembered, so that the same file is not handed to the tool again until it changes.
// videoTime is the video's modification time read before the capture.
void finishCapture(const std::shared_ptr<CaptureJob> &job, bool captured, bool mayRemember,
                   qint64 videoTime, ThumbnailHost *host, const QPointer<QObject> &hostObject)
{
    QImage picture;
    // A file the tool left that is no picture counts as a failed capture.
    const bool usable = captured && DecodeThumbnail(job->pngPath, picture);
    if (captured && !usable)
        QFile::remove(job->pngPath);
    if (usable)
        DatePictureNoEarlierThan(job->pngPath, videoTime);
    bool dropFile = false;
    try {
        RunOnMainThread(hostObject, [&] {
            ThumbnailCaptures &captures = host->Captures();
            const auto current = captures.inFlight.constFind(job->videoPath);
            if (current != captures.inFlight.constEnd() && current.value() == job)
                captures.inFlight.erase(current);
            CaptureFailureList &failures = host->FailedCaptures();
            if (usable)
                failures.Forget(job->videoPath);
            else if (mayRemember && job->rememberFailure && !job->discarded)
                failures.Remember(job->videoPath, job->stamp);
            if (job->discarded || !usable) {
                dropFile = usable;
            } else {
                host->AddThumbnail(job->videoPath, QString::number(job->number));
                for (const ThumbnailTarget &target : job->waiters)
                    if (TargetStillListed(host, target))
                        host->ShowItemThumbnail(target.row, picture);
            }
            // No run is left that would save the index: the entry is saved now.
            if (captures.activeRuns == 0) {
                if (usable && !job->discarded)
                    host->SaveThumbnailIndex();
                if (failures.changed())
                    host->SaveFailedCaptures();
            }
        });
    } catch (const std::exception &) {
        // No worker is left to report to; the next run's save writes the entry.
    }
    if (dropFile)
        QFile::remove(job->pngPath);
    std::lock_guard lock(job->mutex);
    job->done = true;
    if (job->parked)
        parkedCaptures.fetch_sub(1);
    job->ended.notify_all();
}

void runCapture(const std::shared_ptr<CaptureJob> &job, ThumbnailHost *host,
                const QPointer<QObject> &hostObject)
{
    ThumbnailWorkMark busy;
    QFile::remove(job->pngPath); // a leftover of an unfinished run; failure is harmless
    // Read before the capture: a video changed while the tool reads it is newer than its
    // picture and is captured again at the next listing.
    const qint64 videoTime = ModifiedTime(job->videoPath);
    captureSlots.take();
    const bool captured =
        CaptureFrame(job->videoPath, job->pngPath, job->time, job->size) == QLatin1String("OK");
    captureSlots.give();
    finishCapture(job, captured, true, videoTime, host, hostObject);
}

} // namespace

bool DecodeThumbnail(const QString &pngPath, QImage &picture)
{
    QImageReader reader(pngPath);
    reader.setDecideFormatFromContent(true);
    const QSize full = reader.size();
    const int cell = kThumbnailCellSize;
    if (full.isValid() && (full.width() > cell || full.height() > cell))
        reader.setScaledSize(full.scaled(cell, cell, Qt::KeepAspectRatio));
    picture = reader.read();
    return !picture.isNull();
}

bool TargetStillListed(ThumbnailHost *host, const ThumbnailTarget &target)
{
    return host->ListingGeneration() == target.generation && target.row >= 0 &&
           target.row < host->ListedItemCount() && host->ListedItemPath(target.row) == target.path;
}

void StartCapture(const std::shared_ptr<CaptureJob> &job, ThumbnailHost *host,
                  const QPointer<QObject> &hostObject)
{
    MarkThumbnailWorkStarted(); // until the capture thread has marked itself
    std::thread([job, host, hostObject] {
        runCapture(job, host, hostObject);
        MarkThumbnailWorkEnded();
    }).detach();
}

void WaitForCapture(const std::shared_ptr<CaptureJob> &job)
{
    std::unique_lock lock(job->mutex);
    for (;;) {
        const auto patience = std::chrono::milliseconds(capturePatienceMs.load());
        if (job->ended.wait_for(lock, patience, [&] { return job->done; }))
            return;
        // A capture that takes this long (a stalled mount, a broken file) goes on in the
        // background; the later items need not wait for it.
        int parked = parkedCaptures.load();
        while (parked < kMaxParkedCaptures &&
               !parkedCaptures.compare_exchange_weak(parked, parked + 1)) {
        }
        if (parked < kMaxParkedCaptures) {
            job->parked = true;
            return;
        }
    }
}

void WaitForCaptureEnd(const std::shared_ptr<CaptureJob> &job)
{
    std::unique_lock lock(job->mutex);
    job->ended.wait(lock, [&] { return job->done; });
}

void SetCapturePatience(int milliseconds)
{
    capturePatienceMs.store(milliseconds);
}

int CapturePatience()
{
    return capturePatienceMs.load();
}

void RunCaptureBatchJob(CaptureBatchJob &batch, ThumbnailHost *host,
                        const QPointer<QObject> &hostObject)
{
    ThumbnailWorkMark busy;
    if (batch.jobs.empty())
        return;
    std::vector<BatchCaptureItem> items;
    std::vector<qint64> videoTimes; // read before the run, as for a single capture
    for (const auto &job : batch.jobs) {
        items.push_back({job->videoPath, job->pngPath});
        videoTimes.push_back(ModifiedTime(job->videoPath));
    }
    std::vector<bool> finished(items.size(), false);
    // A run is given up only after a quiet spell longer than an item's patience: until its first
    // picture, ffmpeg opens and probes every input, and what it has done is lost when it ends.
    const int quietMs = CapturePatience() * std::max(2, int(items.size()) / 2);
    captureSlots.take();
    const std::vector<int> left = RunCaptureBatch(
        items, batch.jobs.front()->time, batch.jobs.front()->size, quietMs, [&](int i) {
            finished[size_t(i)] = true;
            finishCapture(batch.jobs[size_t(i)], true, false, videoTimes[size_t(i)], host,
                          hostObject);
        });
    captureSlots.give();
    for (int i : left) {
        finished[size_t(i)] = true;
        batch.left.push_back(batch.jobs[size_t(i)]);
    }
    // A file that changed into one the tool must not get (emptied, replaced by a folder) since
    // the batch was planned: nothing to capture, nothing to remember.
    for (size_t i = 0; i < items.size(); ++i)
        if (!finished[i])
            finishCapture(batch.jobs[i], false, false, videoTimes[i], host, hostObject);
}
