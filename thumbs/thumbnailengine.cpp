#include "thumbs/thumbnailengine.h"

#include <algorithm>
#include <atomic>
#include <optional>

#include <QLocale>

#include "thumbs/taskpool.h"

namespace {

TaskPool *newPool(int threads)
{
    return new TaskPool(threads);
}

// The pools are the program's, shared by every engine (a test makes many windows). They are not
// QThreadPool::globalInstance(): Qt's own image scaling on the main thread waits for tasks of
// that pool, and a capture must never hold a thread it needs.
TaskPool *lookPool()
{
    static TaskPool *pool = newPool(ProcessorsToUse());
    return pool;
}
TaskPool *capturePool()
{
    // One more than the slots: a window replaced while its batch runs may start the next.
    static TaskPool *pool = newPool(ProcessorsToUse() + 1);
    return pool;
}
TaskPool *diskPool()
{
    static TaskPool *pool = newPool(1);
    return pool;
}

} // namespace

ThumbnailEngine::ThumbnailEngine(const QString &dataFolder, QObject *parent)
    : QObject(parent), m_lookPool(lookPool()), m_capturePool(capturePool()), m_diskPool(diskPool()),
      m_store(dataFolder, m_diskPool, [this] { return numbersInFlight(); })
{
    connect(&m_store, &CacheStore::Changed, this, &ThumbnailEngine::pump);
    connect(&m_store, &CacheStore::Refreshed, this, &ThumbnailEngine::indexRefreshed);
    connect(&m_store, &CacheStore::Failed, this,
            [this](const QString &error) { report(m_listing, error); });
}

// Tasks under way hold copies of their inputs and report through a QPointer that is null from
// now on; the program's end kills their tools.
ThumbnailEngine::~ThumbnailEngine() = default;

void ThumbnailEngine::SaveBeforeClose()
{
    if (m_store.NeedsSave())
        m_store.SaveNow();
}

void ThumbnailEngine::Load()
{
    m_store.Load();
}

void ThumbnailEngine::KeepInCache(const QStringList &videos)
{
    m_kept = QSet<QString>(videos.cbegin(), videos.cend());
    keepChanged();
}

void ThumbnailEngine::keepChanged()
{
    m_store.SetKeep(m_listedPaths + m_kept);
}

bool ThumbnailEngine::Busy() const
{
    return !m_runs.empty() || !m_looksOut.empty() || !m_batchesOut.empty() || m_store.Busy() ||
           !m_slowCaptures.empty() || !m_searches.empty() || m_finalStep;
}

int ThumbnailEngine::CaptureSlots() const
{
    return m_multiThreading ? ProcessorsToUse() : 1;
}

void ThumbnailEngine::SetMultiThreading(bool on)
{
    m_multiThreading = on;
    pump();
}

namespace {
std::atomic<int> fixedQuietMs{0};
} // namespace

void ThumbnailEngine::SetQuietLimit(int milliseconds)
{
    fixedQuietMs.store(milliseconds);
}

int ThumbnailEngine::quietLimit() const
{
    if (fixedQuietMs.load() > 0)
        return fixedQuietMs.load();
    // A few times what a picture takes on this machine, measured; never below a second, so a
    // busy moment does not end good runs.
    return std::clamp(int(1000 + 3 * m_msPerVideo), 1000, 20000);
}

// ---- runs

quint64 ThumbnailEngine::List(const QStringList &videos, const QString &size, bool reordering)
{
    // A re-ordering while the folder's run goes on keeps that run's clock; one after it ended,
    // with nothing to do, tells no time of its own.
    std::optional<QElapsedTimer> clock;
    bool quiet = false;
    if (reordering && m_listing != 0) {
        if (const Run *old = wanted(m_listing))
            clock = old->clock;
        else
            quiet = videos.isEmpty();
    }
    // The old listing's work that has not started is dropped; a batch under way is stopped
    // below unless the new listing wants one of its videos.
    if (m_listing != 0 && m_runs.count(m_listing)) {
        const quint64 old = m_listing;
        m_looks.erase(std::remove_if(m_looks.begin(), m_looks.end(),
                                     [&](const Look &look) { return look.run == old; }),
                      m_looks.end());
        const auto dropped = [&](const Capture &capture) {
            auto found = m_inFlight.find(capture.path);
            if (found == m_inFlight.end())
                return true;
            auto &runs = found->runs;
            runs.erase(std::remove(runs.begin(), runs.end(), old), runs.end());
            if (!runs.empty())
                return false;
            m_inFlight.erase(found);
            return true;
        };
        m_captures.erase(std::remove_if(m_captures.begin(), m_captures.end(), dropped),
                         m_captures.end());
        m_slowCaptures.erase(std::remove_if(m_slowCaptures.begin(), m_slowCaptures.end(), dropped),
                             m_slowCaptures.end());
        m_searches.erase(std::remove_if(m_searches.begin(), m_searches.end(), dropped),
                         m_searches.end());
        m_runs.erase(old);
    }
    m_listedPaths = QSet<QString>(videos.cbegin(), videos.cend());
    keepChanged();
    // A batch under way of which no video is wanted any more (no listing waits for it and the
    // new one does not hold it) is ended at once: the tool turns to the new folder. Its
    // pictures made so far are kept.
    for (auto &[id, batch] : m_batchesOut) {
        const auto stillWanted = [&](const QString &path) {
            if (m_listedPaths.contains(path))
                return true;
            const auto found = m_inFlight.constFind(path);
            return found != m_inFlight.constEnd() &&
                   std::any_of(found->runs.begin(), found->runs.end(),
                               [&](quint64 run) { return wanted(run) != nullptr; });
        };
        const bool wanted = std::any_of(batch.paths.begin(), batch.paths.end(), stillWanted);
        if (!wanted)
            batch.stop->store(true);
    }
    m_listing = startRun(videos, QStringLiteral("0"), size, false);
    Run &run = *m_runs[m_listing];
    if (clock)
        run.clock = *clock;
    run.quiet = quiet;
    return m_listing;
}

quint64 ThumbnailEngine::Remake(const QStringList &videos, const QString &time, const QString &size)
{
    return startRun(videos, time, size, true);
}

quint64 ThumbnailEngine::startRun(const QStringList &videos, const QString &time,
                                  const QString &size, bool remake)
{
    auto run = std::make_unique<Run>();
    run->id = ++m_lastRunId;
    run->remake = remake;
    run->time = time;
    run->size = size;
    run->listing = remake ? m_listing : run->id;
    run->clock.start();
    for (const QString &path : videos)
        if (!run->open.contains(path)) {
            run->open.insert(path);
            m_looks.push_back(Look{path, run->id, ++m_lastOrder});
        }
    run->total = int(run->open.size());
    const quint64 id = run->id;
    m_runs.emplace(id, std::move(run));
    // A listing tells its progress as its videos reach their end, not at its start: the window's
    // status bar keeps what it shows until the first one does.
    if (!remake)
        m_visible.clear();
    // The work starts once the caller has its id and has said what is on screen; a run without
    // videos ends then.
    QMetaObject::invokeMethod(
        this,
        [this] {
            pump();
            finishRuns();
        },
        Qt::QueuedConnection);
    return id;
}

void ThumbnailEngine::Prioritize(const QStringList &visible)
{
    m_visible = QSet<QString>(visible.cbegin(), visible.cend());
    std::stable_partition(m_looks.begin(), m_looks.end(),
                          [&](const Look &look) { return m_visible.contains(look.path); });
    std::stable_partition(m_captures.begin(), m_captures.end(),
                          [&](const Capture &capture) { return m_visible.contains(capture.path); });
}

ThumbnailEngine::Run *ThumbnailEngine::wanted(quint64 token) const
{
    const auto found = m_runs.find(token);
    return found == m_runs.end() ? nullptr : found->second.get();
}

void ThumbnailEngine::itemEnded(quint64 token, const QString &path)
{
    Run *found = wanted(token);
    if (!found)
        return;
    Run &run = *found;
    if (!run.open.remove(path))
        return;
    if (!run.remake)
        Q_EMIT Progress(run.id, run.total - int(run.open.size()), run.total);
}

void ThumbnailEngine::finishRuns()
{
    std::vector<EndedRun> ended;
    for (auto it = m_runs.begin(); it != m_runs.end();) {
        if (!it->second->open.isEmpty()) {
            ++it;
            continue;
        }
        const Run &run = *it->second;
        const double seconds = double(run.clock.elapsed()) / 1000.0;
        QLocale locale;
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        ended.push_back(EndedRun{it->first, locale.toString(seconds, 'f', 3),
                                 run.listing == m_listing && !run.quiet});
        it = m_runs.erase(it);
    }
    // At rest after a run, the final step: the index is purged and saved, then VideoNo is
    // stored, then the runs that ended tell their time. It stops at the action that fails. A
    // run that ends while others go on tells its time at once.
    m_runEnded = m_runEnded || !ended.empty();
    m_endedRuns.insert(m_endedRuns.end(), ended.begin(), ended.end());
    if (m_runEnded && m_runs.empty() && m_captures.empty() && m_slowCaptures.empty() &&
        m_searches.empty() && m_batchesOut.empty()) {
        m_runEnded = false;
        m_finalStep = true;
        m_store.SaveThenStoreVideoNo([this](bool stored) {
            m_finalStep = false;
            tellEnded(stored);
        });
    } else if (!m_runs.empty()) {
        tellEnded(true);
    }
}

void ThumbnailEngine::tellEnded(bool stored)
{
    // A final step that failed has told its error: the runs end without a time.
    const std::vector<EndedRun> ended = std::exchange(m_endedRuns, {});
    for (const EndedRun &run : ended) {
        Q_EMIT RunFinished(run.id, stored ? run.elapsed : QString());
        if (run.shown && stored)
            Q_EMIT ShownRunFinished(run.elapsed);
    }
}

void ThumbnailEngine::report(quint64 runId, const QString &errorText)
{
    // Told once per run: a full disk fails every save of a run alike.
    if (m_told.contains(runId))
        return;
    m_told.insert(runId);
    Q_EMIT RunFailed(runId, errorText);
}
