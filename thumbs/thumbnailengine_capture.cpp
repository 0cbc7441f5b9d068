// The thumbnail engine's captures (see thumbnailengine.h for its threads).
#include "thumbs/thumbnailengine.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <QPointer>

#include "thumbs/capturebatch.h"
#include "thumbs/captureframe.h"
#include "thumbs/enginework.h"
#include "thumbs/poolwork.h"

namespace {

// How long a capture run may stand still (no CPU, no reads, no picture) before it counts as
// stalled.
constexpr int kIdleMs = 300;

} // namespace

// ---- captures

void ThumbnailEngine::startCaptures()
{
    // Another copy sharing the data folder saved its index: a picture it has just made is taken,
    // not made again. The file is read on the disk thread; captures wait for it.
    if (m_store.Refreshing())
        return;
    if (!m_captures.empty() && int(m_batchesOut.size()) < CaptureSlots() && m_store.RefreshDue()) {
        m_store.Refresh();
        return;
    }
    while (int(m_batchesOut.size()) < CaptureSlots()) {
        std::vector<Capture> batch;
        BatchLoad load;
        if (!takeBatch(batch, load))
            return;
        startBatch(batch, load);
    }
}

BatchJob ThumbnailEngine::planBatch(const std::vector<Capture> &batch, std::vector<int> &numbers)
{
    const Run *run = wanted(batch.front().run);
    BatchJob job;
    job.time = run ? run->time : QStringLiteral("0");
    job.size = run ? run->size : QStringLiteral("128");
    job.cell = m_cellPixels;
    for (const Capture &capture : batch) {
        job.stamps.push_back(capture.stamp);
        InFlight &flight = m_inFlight[capture.path];
        if (flight.number == 0) // a capture that stalled keeps its number for its long try
            flight.number = m_store.TakeNumber();
        numbers.push_back(flight.number);
        BatchCaptureItem item{capture.path, m_store.PictureFile(flight.number)};
        if (capture.searchOn) {
            item.search = FrameSearch::KeyFrames;
            item.codec = capture.codec;
        }
        job.items.push_back(item);
    }
    // A video whose first key frame is blank searches on in the next batch while there is one.
    job.limits.deferSearch = !m_captures.empty();
    job.limits.deadlineMs = CaptureDeadline();
    const int stalls = batch.front().stalls;
    job.limits.quietMs = stalls == 0 ? quietLimit() : stalls == 1 ? 4 * quietLimit() : 0;
    // A working tool always uses some CPU or reads something; one that stands still this long
    // waits on a file that does not come. A video's long try gets no such limit.
    job.limits.idleMs = stalls == 0 ? kIdleMs : 0;
    return job;
}

void ThumbnailEngine::startBatch(const std::vector<Capture> &batch, const BatchLoad &load)
{
    std::vector<int> numbers;
    BatchJob job = planBatch(batch, numbers);
    // Set when every listing that wants the batch's videos is left (List).
    const auto stop = std::make_shared<std::atomic<bool>>(false);
    job.limits.stop = stop.get();
    const quint64 batchId = ++m_lastBatch;
    BatchOut &out = m_batchesOut[batchId];
    out.stop = stop;
    out.memoryKb = RunMemoryKb(load);
    for (const Capture &capture : batch)
        out.paths.push_back(capture.path);
    const std::vector<QString> paths = out.paths;
    // Each picture is taken in as it comes, the batch's end after them.
    const auto done = [self = QPointer<QObject>(this), this, paths,
                       numbers](int i, CaptureOutcome outcome, const QImage &picture,
                                const VideoInfo &info, qint64 elapsed) {
        ApplyLater(self, [=, this] {
            applyCapture(paths[size_t(i)], numbers[size_t(i)], outcome, picture, info, elapsed);
        });
    };
    RunThenApply(
        m_capturePool, this, [job = std::move(job), stop, done] { return CaptureBatch(job, done); },
        [this, batchId, paths, numbers](const BatchResult &result) {
            batchResultIn(batchId, paths, numbers, result);
        },
        [this, batchId, paths, numbers](const QString &error) {
            BatchResult none;
            none.reported.assign(paths.size(), false);
            none.error = error;
            batchResultIn(batchId, paths, numbers, none);
        });
}

void ThumbnailEngine::batchResultIn(quint64 batchId, const std::vector<QString> &paths,
                                    const std::vector<int> &numbers, const BatchResult &result)
{
    // A video the batch did not report on (no thread for the batch, or no memory in it) ends
    // without a picture, free to be captured later.
    for (size_t i = 0; i < paths.size(); ++i)
        if (!result.reported[i])
            applyCapture(paths[i], numbers[i], CaptureOutcome::Dropped, QImage(), VideoInfo(), 0);
    if (!result.error.isEmpty())
        report(m_listing, result.error);
    batchEnded(batchId, int(paths.size()), result.pictures, result.elapsedMs);
}

bool ThumbnailEngine::capturesMayStart() const
{
    // While videos on screen are still being looked at, no batch of others starts before them.
    if (m_visibleLooks > 0 && (m_captures.empty() || !m_visible.contains(m_captures.front().path)))
        return false;
    // Nor does one start with videos listed after others still being looked at (chunks are
    // looked at side by side): numbers follow the list.
    return m_captures.empty() || m_looksOut.empty() ||
           *m_looksOut.begin() >= m_captures.front().order ||
           m_visible.contains(m_captures.front().path);
}

bool ThumbnailEngine::takeBatch(std::vector<Capture> &batch, BatchLoad &load)
{
    // Videos that search on go first, listed before the others, and the others fill the batch.
    const bool capturesGo = capturesMayStart();
    if (m_searches.empty() && !capturesGo)
        return false;
    // Captures that stalled in a batch go last, one at a time.
    std::deque<Capture> &queue = m_captures.empty() ? m_slowCaptures : m_captures;
    const Capture *first = !m_searches.empty() ? &m_searches.front()
                           : !queue.empty()     ? &queue.front()
                                                : nullptr;
    if (first == nullptr)
        return false;
    const bool alone = first->stalls > 0;
    // With multi-threading the runs under way share one memory budget: a batch waits for room
    // unless nothing else runs.
    qint64 budgetKb = kBatchMemoryKb;
    if (CaptureSlots() > 1) {
        qint64 runsKb = 0;
        for (const auto &[id, out] : m_batchesOut)
            runsKb += out.memoryKb;
        budgetKb = SharedBatchBudgetKb(runsKb);
        if (!m_batchesOut.empty() && first->memoryKb > SharedRoomKb(runsKb))
            return false;
    }
    load = BatchLoad();
    const auto fill = [&](const std::deque<Capture> &from) {
        size_t taken = 0;
        while (taken < from.size()) {
            const Capture &next = from[taken];
            if (!batch.empty() &&
                (alone || !BatchHasRoom(load, next.stamp.size, next.memoryKb, budgetKb)))
                break;
            batch.push_back(next);
            ++load.videos;
            load.bytes += next.stamp.size;
            load.memoryKb += next.memoryKb;
            ++taken;
        }
        return taken;
    };
    const size_t searches = fill(m_searches);
    // Stalled captures run alone, never beside searches.
    const bool more = searches == 0 || (capturesGo && &queue == &m_captures);
    const size_t taken = more ? fill(queue) : 0;
    int needed = 0;
    for (const Capture &capture : batch)
        needed += m_inFlight.value(capture.path).number == 0 ? 1 : 0;
    if (!m_store.NumbersReady(needed)) {
        batch.clear();
        return false; // goes on when the numbers are there
    }
    m_searches.erase(m_searches.begin(), m_searches.begin() + std::ptrdiff_t(searches));
    queue.erase(queue.begin(), queue.begin() + std::ptrdiff_t(taken));
    return true;
}

void ThumbnailEngine::applyCapture(const QString &path, int number, CaptureOutcome outcome,
                                   const QImage &picture, const VideoInfo &info, qint64 elapsedMs)
{
    Q_UNUSED(elapsedMs);
    const auto found = m_inFlight.find(path);
    if (found == m_inFlight.end() || found->number != number)
        return;
    if (outcome == CaptureOutcome::Dropped) {
        // Its listing was left while it ran: nothing is made or remembered; a later listing
        // captures it again.
        const InFlight flight = m_inFlight.take(path);
        m_store.DiscardPicture(number);
        for (quint64 run : flight.runs)
            itemEnded(run, path);
        finishRuns();
        return;
    }
    if (outcome == CaptureOutcome::SearchOn) {
        // It goes into the next batch, beside the first looks of the videos after it.
        const quint64 run = found->runs.empty() ? 0 : found->runs.front();
        Capture capture{path, run, found->stamp, 0,
                        DecoderMemoryKb(QSize(info.width, info.height)), 0};
        capture.searchOn = true;
        capture.codec = info.codec;
        m_searches.push_back(capture);
        return;
    }
    if (outcome == CaptureOutcome::Stalled) {
        // Its batch went on without it. It runs alone after the others: a second stall there
        // sends it behind every video that has stalled once, so that a file that hangs for
        // good holds up no other.
        const quint64 run = found->runs.empty() ? 0 : found->runs.front();
        const int stalls = ++found->stalls;
        const Capture capture{path, run, found->stamp, stalls, 0, 0};
        m_slowCaptures.insert(
            std::find_if(m_slowCaptures.begin(), m_slowCaptures.end(),
                         [&](const Capture &queued) { return queued.stalls > stalls; }),
            capture);
        return;
    }
    const InFlight flight = *found;
    m_inFlight.erase(found);
    if (outcome == CaptureOutcome::Picture) {
        m_store.AddPicture(path, number, flight.remake);
        m_askedInfo.remove(path); // the new picture tells what the video is now
        Q_EMIT PictureReady(path, picture);
        if (info.IsKnown())
            Q_EMIT VideoInfoReady(path, info);
    } else {
        m_store.DiscardPicture(number);
        if (IsFailureOfVideo(outcome) && !flight.remake) {
            m_store.RememberFailure(path, flight.stamp, flight.failureKey);
            Q_EMIT VideoBroken(path, VideoFault::Unreadable);
        }
    }
    for (quint64 run : flight.runs)
        itemEnded(run, path);
    finishRuns();
}

void ThumbnailEngine::batchEnded(quint64 batchId, int videos, int pictures, qint64 elapsedMs)
{
    m_batchesOut.erase(batchId);
    if (pictures > 0 && videos > 0)
        m_msPerVideo = 0.7 * m_msPerVideo + 0.3 * (double(elapsedMs) / pictures);
    // What the batch made reaches the disk now: a program closed mid-run keeps it.
    if (m_store.NeedsSave())
        m_store.SaveInBackground();
    pump();
    finishRuns();
}

void ThumbnailEngine::indexRefreshed(bool taken)
{
    if (taken) {
        // Queued captures of videos that now have a picture become looks.
        const auto cached = [&](const Capture &capture) {
            if (m_store.Lookup(capture.path) <= 0 || m_inFlight.value(capture.path).number != 0)
                return false;
            const InFlight flight = m_inFlight.take(capture.path);
            for (quint64 run : flight.runs)
                m_looks.push_front(Look{capture.path, run, capture.order});
            return true;
        };
        m_captures.erase(std::remove_if(m_captures.begin(), m_captures.end(), cached),
                         m_captures.end());
    }
    pump();
    finishRuns();
}

QSet<int> ThumbnailEngine::numbersInFlight() const
{
    QSet<int> numbers;
    for (const InFlight &flight : std::as_const(m_inFlight))
        if (flight.number > 0)
            numbers.insert(flight.number);
    return numbers;
}
