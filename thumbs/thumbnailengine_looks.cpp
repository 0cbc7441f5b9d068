// The thumbnail engine's looks: what each video of a listing is and whether its cached picture
// serves, and the capture queue they fill (see thumbnailengine.h for its threads).
#include "thumbs/thumbnailengine.h"

#include <algorithm>

#include "thumbs/enginework.h"
#include "thumbs/poolwork.h"
#include "thumbs/taskpool.h"

namespace {

// Looks go in small chunks, so that videos scrolled into view overtake the rest soon.
constexpr int kLookChunk = 16;

} // namespace

// ---- the pipeline: look, capture, index, picture

void ThumbnailEngine::pump()
{
    startLooks();
    startCaptures();
}

std::vector<LookTask> ThumbnailEngine::takeLookChunk(bool visibleChunk)
{
    std::vector<LookTask> chunk;
    while (!m_looks.empty() && int(chunk.size()) < kLookChunk &&
           m_visible.contains(m_looks.front().path) == visibleChunk) {
        const Look look = m_looks.front();
        m_looks.pop_front();
        const Run *run = wanted(look.run);
        if (!run)
            continue;
        LookTask task;
        task.path = look.path;
        task.run = look.run;
        task.order = look.order;
        task.remake = run->remake;
        task.number = task.remake ? 0 : m_store.Lookup(look.path);
        task.cell = m_cellPixels;
        if (task.number > 0)
            task.pngPath = m_store.PictureFile(task.number);
        chunk.push_back(std::move(task));
    }
    return chunk;
}

void ThumbnailEngine::startLooks()
{
    if (!m_store.Loaded())
        return;
    const int threads = ProcessorsToUse();
    while (int(m_looksOut.size()) < threads && !m_looks.empty()) {
        // A chunk holds videos on screen or videos off it, never both: those on screen come
        // back first.
        const bool visibleChunk = m_visible.contains(m_looks.front().path);
        std::vector<LookTask> chunk = takeLookChunk(visibleChunk);
        if (chunk.empty())
            continue;
        if (visibleChunk)
            ++m_visibleLooks;
        const quint64 first =
            std::min_element(chunk.begin(), chunk.end(), [](const LookTask &a, const LookTask &b) {
                return a.order < b.order;
            })->order;
        m_looksOut.insert(first);
        std::vector<std::pair<quint64, QString>> items;
        for (const LookTask &task : chunk)
            items.emplace_back(task.run, task.path);
        // The chunk is no longer out once its result, or why there is none, is taken in.
        const auto taken = [this, visibleChunk, first] {
            m_visibleLooks -= visibleChunk ? 1 : 0;
            m_looksOut.erase(m_looksOut.find(first));
        };
        RunThenApply(
            m_lookPool, this,
            [chunk = std::move(chunk)]() mutable {
                LookAt(chunk);
                return std::move(chunk);
            },
            [this, taken](const std::vector<LookTask> &looked) {
                taken();
                applyLooks(looked);
            },
            [this, taken, items](const QString &error) {
                taken();
                looksFailed(items, error);
            });
    }
}

void ThumbnailEngine::looksFailed(const std::vector<std::pair<quint64, QString>> &looks,
                                  const QString &error)
{
    for (const auto &[run, path] : looks) {
        if (!wanted(run))
            continue;
        report(run, error);
        itemEnded(run, path);
    }
    pump();
    finishRuns();
}

void ThumbnailEngine::applyLooks(const std::vector<LookTask> &results)
{
    for (const LookTask &look : results) {
        const Run *wantedRun = wanted(look.run);
        if (!wantedRun)
            continue; // a listing replaced meanwhile
        const Run &run = *wantedRun;
        // A picture with fewer pixels than its cell needs is shown, then captured again at the
        // listing's size (when that gives more pixels) and replaced.
        const bool small = look.cached == CachedPicture::Current && !look.picture.isNull() &&
                           look.capturable && !look.remake &&
                           look.storedPixels < std::min(look.cell, run.size.toInt());
        if (look.cached == CachedPicture::Current && !look.picture.isNull()) {
            Q_EMIT PictureReady(look.path, look.picture);
            if (look.info.IsKnown())
                Q_EMIT VideoInfoReady(look.path, look.info);
            if (!small || m_inFlight.contains(look.path)) {
                itemEnded(look.run, look.path);
                continue;
            }
        } else if (look.number > 0 && m_store.Lookup(look.path) == look.number) {
            // A picture missing, older than its video or unreadable is a cache miss.
            m_store.DropPicture(look.path);
        } else if (!look.remake && m_store.Lookup(look.path) > 0) {
            m_looks.push_front(Look{look.path, look.run, look.order}); // captured meanwhile
            continue;
        }
        if (m_inFlight.contains(look.path)) {
            m_inFlight[look.path].runs.push_back(look.run); // captured once, shown to both
            continue;
        }
        const QString failureKey = run.size + u'@' + run.time;
        if (!look.capturable) {
            // An empty file, or a file that holds no video (a TypeScript source named .ts);
            // a file gone meanwhile says nothing.
            if (look.stamp.size >= 0)
                Q_EMIT VideoBroken(look.path, look.stamp.size == 0 ? VideoFault::EmptyFile
                                                                   : VideoFault::NoVideoStream);
            itemEnded(look.run, look.path);
            continue;
        }
        if (!look.remake && m_store.FailureRemembered(look.path, look.stamp, failureKey)) {
            Q_EMIT VideoBroken(look.path, VideoFault::Unreadable);
            itemEnded(look.run, look.path);
            continue;
        }
        InFlight &flight = m_inFlight[look.path];
        flight.stamp = look.stamp;
        flight.remake = look.remake || small; // the old picture goes once the new one exists
        flight.failureKey = failureKey;
        flight.runs = {look.run};
        queueCapture(Capture{look.path, look.run, look.stamp, 0, DecoderMemoryKb(look.pictureSize),
                             look.order});
    }
    pump();
    finishRuns();
}

void ThumbnailEngine::queueCapture(const Capture &capture)
{
    // Videos on screen go first; each part keeps list order, whatever order the looks come back
    // in (chunks are looked at side by side), so that numbers follow the list. Those on screen
    // are few and looked for from the front; the others from the back, where looks mostly
    // come back in order.
    if (m_visible.contains(capture.path)) {
        m_captures.insert(std::find_if(m_captures.begin(), m_captures.end(),
                                       [&](const Capture &queued) {
                                           return !m_visible.contains(queued.path) ||
                                                  queued.order > capture.order;
                                       }),
                          capture);
        return;
    }
    auto at = m_captures.end();
    while (at != m_captures.begin() && std::prev(at)->order > capture.order &&
           !m_visible.contains(std::prev(at)->path))
        --at;
    m_captures.insert(at, capture);
}
