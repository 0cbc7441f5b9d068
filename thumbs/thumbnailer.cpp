#include "thumbs/thumbnailer.h"

#include <cstdio>
#include <numeric>
#include <thread>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include "core/apperror.h"
#include "core/folderlisting.h"
#include "thumbs/captureframe.h"
#include "thumbs/runcommand.h"
#include "thumbs/thumbnailindex.h"

namespace {

std::atomic<int> busyWork{0};
std::atomic<int> capturePatienceMs{5000};
std::atomic<int> parkedCaptures{0};
// Beyond this many captures left running in the background (a dead network mount, say), an
// item waits for its own capture again instead of piling up more stuck tools.
constexpr int kMaxParkedCaptures = 16;

class BusyMark
{
public:
    BusyMark() { busyWork.fetch_add(1); }
    ~BusyMark() { busyWork.fetch_sub(1); }
    BusyMark(const BusyMark &) = delete;
    BusyMark &operator=(const BusyMark &) = delete;
};

// Runs f on the main thread and waits for it. Returns false, without running f, when the host
// is gone; an exception thrown by f is thrown again on the calling thread.
template <typename F> bool runOnMainThread(const QPointer<QObject> &hostObject, F &&f)
{
    bool ran = false;
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            if (!hostObject)
                return;
            ran = true;
            try {
                f();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
    return ran;
}

// Reads a PNG into a picture no larger than the list's cell: a thumbnail of any size costs the
// list no more memory than the cell.
bool decodeThumbnail(const QString &pngPath, QImage &picture)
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

// The threads of the parallel loop. They are not those of QThreadPool::globalInstance(): Qt's
// own image scaling and conversion on the main thread wait for tasks of the global pool, and
// items that wait for a main-thread step must never occupy the threads those tasks need. The
// pool has the global pool's default size (one thread per processor).
QThreadPool *itemPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(QThread::idealThreadCount());
        return p;
    }();
    return pool;
}

// Threads that only decode PNG files, apart from the item pool, whose threads may wait for
// captures a long time.
QThreadPool *decodePool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(QThread::idealThreadCount());
        return p;
    }();
    return pool;
}

bool targetStillListed(ThumbnailHost *host, const ThumbnailTarget &target)
{
    return host->ListingGeneration() == target.generation && target.row >= 0 &&
           target.row < host->ListedItemCount() && host->ListedItemPath(target.row) == target.path;
}

// The capture thread: runs the tool, reads the picture, then records and shows it in one step on
// the main thread, for every item that waits for it, also when the worker that started it has
// gone on or ended.
void runCapture(std::shared_ptr<CaptureJob> job, ThumbnailHost *host, QPointer<QObject> hostObject)
{
    BusyMark busy;
    QFile::remove(job->pngPath); // a leftover of an unfinished run; failure is harmless
    const bool captured =
        CaptureFrame(job->videoPath, job->pngPath, job->time, job->size) == QLatin1String("OK");
    QImage picture;
    // A file the tool left that is no picture counts as a failed capture.
    const bool usable = captured && decodeThumbnail(job->pngPath, picture);
    if (captured && !usable)
        QFile::remove(job->pngPath);
    bool dropFile = false;
    try {
        runOnMainThread(hostObject, [&] {
            ThumbnailCaptures &captures = host->Captures();
            const auto current = captures.inFlight.constFind(job->videoPath);
            if (current != captures.inFlight.constEnd() && current.value() == job)
                captures.inFlight.erase(current);
            if (job->discarded || !usable) {
                dropFile = usable;
                return;
            }
            // A path the index file cannot hold gets its picture now but no entry, and its file
            // goes, so that it never lingers unreferenced.
            if (ThumbnailIndexList::CanHold(job->videoPath))
                host->AddThumbnail(job->videoPath, QString::number(job->number));
            else
                dropFile = true;
            for (const ThumbnailTarget &target : job->waiters)
                if (targetStillListed(host, target))
                    host->ShowItemThumbnail(target.row, picture);
            // No run is left that would save the index: the entry is saved now.
            if (captures.activeRuns == 0 && !dropFile)
                host->SaveThumbnailIndex();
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

} // namespace

bool ThumbnailWorkBusy()
{
    return busyWork.load() > 0 || RunningChildProcesses() > 0;
}

void EndProgramIfThumbnailsBusy()
{
    if (!ThumbnailWorkBusy())
        return;
    KillChildProcesses(true);
    std::fflush(nullptr);
    // Workers may be waiting for a main-thread step that will never run again; tearing Qt down
    // under them could hang or crash. Nothing of theirs is saved when the window closes.
    ::_exit(0);
}

void TThumbnailer::SetCapturePatience(int milliseconds)
{
    capturePatienceMs.store(milliseconds);
}

TThumbnailer::TThumbnailer(ThumbnailHost *host, bool onlySelected)
    : onlySelected(onlySelected), m_host(host), m_hostObject(host->ThumbnailHostObject()),
      m_generation(host->ListingGeneration())
{
    busyWork.fetch_add(1);
    host->Captures().activeRuns += 1;
    // The end handler runs on the main thread, then the worker deletes itself.
    connect(this, &QThread::finished, m_hostObject, [this] {
        if (m_hostObject)
            m_host->MyThreadTerminate(this);
    });
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

TThumbnailer::~TThumbnailer() = default;

TThumbnailer *TThumbnailer::Start(ThumbnailHost *host, bool onlySelected)
{
    auto *worker = new TThumbnailer(host, onlySelected);
    worker->start();
    return worker;
}

template <typename F> bool TThumbnailer::mainThreadStep(F &&f)
{
    return runOnMainThread(m_hostObject, std::forward<F>(f));
}

void TThumbnailer::run()
{
    try {
        Execute();
    } catch (const std::exception &e) {
        m_hasError = true;
        m_errorText = ExceptionText(e);
    }
    busyWork.fetch_sub(1);
}

void TThumbnailer::Execute()
{
    try {
        MakeThumbnails();
    } catch (...) {
        // A run that fails saves nothing, but it no longer counts as one that will save.
        mainThreadStep([this] { endRunCount(); });
        throw;
    }
}

void TThumbnailer::endRunCount()
{
    if (m_runCounted) {
        m_runCounted = false;
        m_host->Captures().activeRuns -= 1;
    }
}

void TThumbnailer::MakeThumbnails()
{
    QElapsedTimer clock;
    clock.start();

    bool parallel = false;
    int itemCount = 0;
    mainThreadStep([&] {
        parallel = m_host->MultiThreadingEnabled();
        itemCount = m_host->ListedItemCount();
    });

    if (!parallel && !onlySelected) {
        walkInBatches();
    } else if (!parallel) {
        for (int IndexNo = 0; !m_stop.load(); ++IndexNo)
            if (doItem(IndexNo) == ItemState::PastEnd)
                break;
    } else {
        std::vector<int> rows(size_t(std::max(itemCount, 0)));
        std::iota(rows.begin(), rows.end(), 0);
        std::mutex errorMutex;
        std::exception_ptr firstError;
        std::atomic<bool> failed{false};
        QtConcurrent::blockingMap(itemPool(), rows, [&](int IndexNo) {
            if (m_stop.load() || failed.load())
                return;
            try {
                doItem(IndexNo);
            } catch (...) {
                std::lock_guard lock(errorMutex);
                if (!firstError)
                    firstError = std::current_exception();
                failed.store(true);
            }
        });
        if (firstError)
            std::rethrow_exception(firstError);
    }

    const double seconds = double(quint32(clock.elapsed())) / 1000.0;
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    finalStep(locale.toString(seconds, 'f', 3));
}

void TThumbnailer::finalStep(const QString &elapsed)
{
    mainThreadStep([&] {
        endRunCount();
        m_host->PurgeOldThumbnails();
        m_host->SaveThumbnailIndex();
        m_host->ResetThumbnailTime();
        m_host->StoreVideoNo();
        // A run whose list was replaced leaves the newer listing's status bar alone.
        if (m_host->ListingGeneration() == m_generation)
            m_host->ShowElapsedTime(QStringLiteral("Elapsed Time: ") + elapsed +
                                    QStringLiteral(" sec"));
    });
}

TThumbnailer::ItemState TThumbnailer::rowState(int IndexNo) const
{
    if (m_host->ListingGeneration() != m_generation)
        return ItemState::Stop;
    if (IndexNo >= m_host->ListedItemCount())
        return ItemState::PastEnd;
    return ItemState::Done;
}

bool TThumbnailer::isSelected(int IndexNo, ItemState &state)
{
    bool selected = false;
    state = ItemState::Done;
    if (!mainThreadStep([&] {
            state = rowState(IndexNo);
            if (state == ItemState::Done)
                selected = m_host->ListedItemSelected(IndexNo);
        }))
        state = ItemState::Stop;
    return selected;
}

TThumbnailer::ItemState TThumbnailer::doItem(int IndexNo)
{
    if (onlySelected) {
        ItemState state;
        const bool selected = isSelected(IndexNo, state);
        if (state == ItemState::Stop)
            m_stop.store(true);
        if (state != ItemState::Done || !selected)
            return state;
    }
    ItemState state = ItemState::Done;
    QString Filename;
    // A new listing stops the worker here, at its next item: its rows now name other files.
    if (!mainThreadStep([&] {
            state = rowState(IndexNo);
            if (state == ItemState::Done)
                Filename = m_host->ListedItemPath(IndexNo);
        }))
        state = ItemState::Stop;
    if (state == ItemState::Stop)
        m_stop.store(true);
    if (state != ItemState::Done)
        return state;
    MakeThumbnail(Filename, IndexNo);
    return ItemState::Done;
}

TThumbnailer::Plan TThumbnailer::resolveItem(const QString &Filename, int IndexNo, bool remake)
{
    // Main thread: the lookup, the wait for a capture under way and the number of a new capture
    // are one step, so that no two captures of one video ever run at once.
    Plan plan;
    plan.row = IndexNo;
    plan.path = Filename;
    const ThumbnailTarget target{IndexNo, m_generation, Filename};
    ThumbnailCaptures &captures = m_host->Captures();
    std::vector<ThumbnailTarget> waiters{target};
    int cachedNumber = 0;
    if (remake) {
        m_host->RemoveThumbnail(Filename);
        // A capture of the old kind still under way is replaced by the remake; the items
        // waiting for it get the remade picture.
        if (auto old = captures.inFlight.take(Filename)) {
            old->discarded = true;
            for (const ThumbnailTarget &t : old->waiters)
                waiters.push_back(t);
        }
    } else {
        cachedNumber = m_host->FindThumbnail(Filename);
    }
    if (cachedNumber > 0) {
        plan.kind = Plan::Cached;
        plan.pngPath =
            m_host->ThumbnailFolder() + QString::number(cachedNumber) + QStringLiteral(".png");
        return plan;
    }
    if (auto running = captures.inFlight.value(Filename)) {
        running->waiters.push_back(target);
        plan.kind = Plan::Waiting;
        return plan;
    }
    auto job = std::make_shared<CaptureJob>();
    job->videoPath = Filename;
    job->number = m_host->TakeNextVideoNo();
    job->pngPath =
        m_host->ThumbnailFolder() + QString::number(job->number) + QStringLiteral(".png");
    job->time = m_host->CurrentThumbnailTime();
    job->size = m_host->CurrentThumbnailSize();
    job->waiters = std::move(waiters);
    captures.inFlight.insert(Filename, job);
    plan.kind = Plan::Capture;
    plan.job = std::move(job);
    return plan;
}

void TThumbnailer::MakeThumbnail(const QString &Filename, int IndexNo)
{
    if (!IsVideoFile(Filename))
        return;
    // The second round follows a cached picture that could not be read: a cache miss.
    for (int round = 0; round < 2; ++round) {
        Plan plan;
        mainThreadStep([&] {
            if (m_host->ListingGeneration() == m_generation)
                plan = resolveItem(Filename, IndexNo, onlySelected && round == 0);
        });
        if (carryOut(plan) != Outcome::Unreadable)
            return;
        mainThreadStep([&] { m_host->RemoveThumbnail(Filename); });
    }
}

TThumbnailer::Outcome TThumbnailer::carryOut(const Plan &plan)
{
    switch (plan.kind) {
    case Plan::Stop:
        m_stop.store(true);
        return Outcome::Done;
    case Plan::Waiting:
        return Outcome::Done;
    case Plan::Capture:
        startCapture(plan.job);
        waitForCapture(plan.job);
        return Outcome::Done;
    case Plan::Cached:
        break;
    }
    // A cached entry whose file is gone keeps the placeholder; the entry stays.
    if (!QFileInfo::exists(plan.pngPath))
        return Outcome::Done;
    QImage MyPng;
    if (!decodeThumbnail(plan.pngPath, MyPng))
        return Outcome::Unreadable;
    showPicture(plan.path, plan.row, MyPng);
    return Outcome::Done;
}

void TThumbnailer::walkInBatches()
{
    // Consecutive items are resolved in one main-thread step and their cached pictures shown in
    // one more: a folder seen before fills at the speed of decoding its PNG files. A batch ends
    // at the first video that needs a capture, which runs before the next batch is resolved.
    constexpr int kBatch = 64;
    int IndexNo = 0;
    while (!m_stop.load()) {
        std::vector<Plan> batch;
        bool pastEnd = false;
        bool stop = true;
        mainThreadStep([&] {
            if (m_host->ListingGeneration() != m_generation)
                return;
            stop = false;
            const int count = m_host->ListedItemCount();
            for (; IndexNo < count && int(batch.size()) < kBatch; ++IndexNo) {
                const QString Filename = m_host->ListedItemPath(IndexNo);
                if (!IsVideoFile(Filename))
                    continue;
                batch.push_back(resolveItem(Filename, IndexNo, false));
                if (batch.back().kind == Plan::Capture) {
                    ++IndexNo;
                    break;
                }
            }
            pastEnd = IndexNo >= count;
        });
        if (stop) {
            m_stop.store(true);
            return;
        }

        // Decoding needs no main-thread step, so the batch's PNG files are read on every
        // processor at once.
        struct Decoded
        {
            const Plan *plan;
            QImage picture;
            bool readable = true;
        };
        std::vector<Decoded> decoded;
        for (const Plan &plan : batch)
            if (plan.kind == Plan::Cached)
                decoded.push_back(Decoded{&plan, QImage()});
        QtConcurrent::blockingMap(decodePool(), decoded, [](Decoded &d) {
            if (QFileInfo::exists(d.plan->pngPath)) // a file gone keeps the placeholder
                d.readable = decodeThumbnail(d.plan->pngPath, d.picture);
        });
        std::vector<std::pair<const Plan *, QImage>> pictures;
        std::vector<const Plan *> unreadable;
        for (Decoded &d : decoded) {
            if (!d.readable)
                unreadable.push_back(d.plan);
            else if (!d.picture.isNull())
                pictures.emplace_back(d.plan, std::move(d.picture));
        }
        if (!pictures.empty()) {
            mainThreadStep([&] {
                for (const auto &[plan, picture] : pictures)
                    if (targetStillListed(m_host,
                                          ThumbnailTarget{plan->row, m_generation, plan->path}))
                        m_host->ShowItemThumbnail(plan->row, picture);
            });
        }
        for (const Plan *plan : unreadable) {
            mainThreadStep([&] { m_host->RemoveThumbnail(plan->path); });
            MakeThumbnail(plan->path, plan->row);
        }
        for (const Plan &plan : batch)
            if (plan.kind == Plan::Capture)
                carryOut(plan);
        if (pastEnd)
            return;
    }
}

bool TThumbnailer::showPicture(const QString &Filename, int IndexNo, const QImage &picture)
{
    bool shown = false;
    mainThreadStep([&] {
        if (targetStillListed(m_host, ThumbnailTarget{IndexNo, m_generation, Filename})) {
            m_host->ShowItemThumbnail(IndexNo, picture);
            shown = true;
        }
    });
    return shown;
}

void TThumbnailer::startCapture(const std::shared_ptr<CaptureJob> &job)
{
    busyWork.fetch_add(1); // until the capture thread has marked itself
    std::thread([job, host = m_host, hostObject = m_hostObject] {
        runCapture(job, host, hostObject);
        busyWork.fetch_sub(1);
    }).detach();
}

void TThumbnailer::waitForCapture(const std::shared_ptr<CaptureJob> &job)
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
