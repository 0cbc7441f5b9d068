#include "thumbs/thumbnailer.h"

#include <numeric>

#include <QImage>
#include <QThreadPool>
#include <QFutureSynchronizer>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include "core/folderlisting.h"
#include "thumbs/batchcapture.h"
#include "thumbs/picturefreshness.h"

namespace {

QThreadPool *newPoolOfProcessorCount()
{
    auto *pool = new QThreadPool;
    pool->setMaxThreadCount(QThread::idealThreadCount());
    return pool;
}

// The threads of the parallel loop. They are not those of QThreadPool::globalInstance(): Qt's
// own image scaling and conversion on the main thread wait for tasks of the global pool, and
// items that wait for a main-thread step must never occupy the threads those tasks need. The
// pool has the global pool's default size (one thread per processor).
QThreadPool *itemPool()
{
    static QThreadPool *pool = newPoolOfProcessorCount();
    return pool;
}

// Threads that only decode PNG files, apart from the item pool, whose threads may wait for
// captures a long time.
QThreadPool *decodePool()
{
    static QThreadPool *pool = newPoolOfProcessorCount();
    return pool;
}

} // namespace

void TThumbnailer::walkOneByOne()
{
    for (int IndexNo = 0; !m_stop.load(); ++IndexNo)
        if (doItem(IndexNo) == ItemState::PastEnd)
            break;
}

void TThumbnailer::walkInParallel(int itemCount)
{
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

void TThumbnailer::captureBatch(CaptureBatchJob &batch)
{
    RunCaptureBatchJob(batch, m_host, m_hostObject);
    // What the batch left (a broken or stalled file among them, or a run that went quiet) is
    // captured one video after another, as without batches.
    for (const auto &job : batch.left) {
        StartCapture(job, m_host, m_hostObject);
        WaitForCapture(job);
    }
}

void TThumbnailer::walkInBatches(bool parallel)
{
    // The list is walked in rounds. A round looks at the next videos on the main thread, at
    // their files off it, and resolves them on the main thread in list order, so that new
    // numbers follow the list; it ends at kRound items or when its captures fill a batch
    // (BatchHasRoom). Its cached pictures are decoded on every processor at once and shown in
    // one step; its captures run as one ffmpeg, here or, in parallel mode, on the item pool
    // while the next rounds are resolved. Each picture is shown as soon as its file is complete.
    constexpr int kRound = 64;
    int IndexNo = 0;
    QFutureSynchronizer<void> batchesUnderWay;
    while (!m_stop.load()) {
        struct Candidate
        {
            int row;
            QString path;
            VideoCheck check;
        };
        std::vector<Candidate> candidates;
        int listed = 0;
        bool stop = true;
        mainThreadStep([&] {
            if (m_host->ListingGeneration() != m_generation)
                return;
            stop = false;
            listed = m_host->ListedItemCount();
            for (int row = IndexNo; row < listed && int(candidates.size()) < kRound; ++row) {
                const QString Filename = m_host->ListedItemPath(row);
                if (IsVideoFile(Filename))
                    candidates.push_back(Candidate{row, Filename, {}});
            }
        });
        if (stop) {
            m_stop.store(true);
            break;
        }
        if (candidates.empty())
            break; // past the end of the list
        for (Candidate &candidate : candidates)
            candidate.check = checkVideo(candidate.path);

        std::vector<Plan> round;
        auto batch = std::make_shared<CaptureBatchJob>();
        mainThreadStep([&] {
            if (m_host->ListingGeneration() != m_generation)
                return;
            qint64 batchBytes = 0;
            IndexNo = candidates.back().row + 1;
            for (const Candidate &c : candidates) {
                const bool capture = needsCapture(c.path, c.check);
                if (capture &&
                    !BatchHasRoom(int(batch->jobs.size()), batchBytes, c.check.stamp.size)) {
                    IndexNo = c.row; // the next round starts here
                    break;
                }
                round.push_back(resolveItem(c.path, c.row, false, c.check));
                if (round.back().kind == Plan::Capture) {
                    batch->jobs.push_back(round.back().job);
                    batchBytes += c.check.stamp.size;
                }
            }
        });
        if (round.empty() && batch->jobs.empty()) {
            m_stop.store(true); // the list was replaced meanwhile
            break;
        }

        // Decoding needs no main-thread step, so the round's PNG files are read on every
        // processor at once.
        struct Decoded
        {
            const Plan *plan;
            QImage picture;
            bool readable = true;
        };
        std::vector<Decoded> decoded;
        for (const Plan &plan : round)
            if (plan.kind == Plan::Cached)
                decoded.push_back(Decoded{&plan, QImage()});
        QtConcurrent::blockingMap(decodePool(), decoded, [](Decoded &d) {
            // A file gone keeps the placeholder; one older than its video is a miss.
            switch (CheckCachedPicture(d.plan->path, d.plan->pngPath)) {
            case CachedPicture::Missing:
                break;
            case CachedPicture::Stale:
                d.readable = false;
                break;
            case CachedPicture::Current:
                d.readable = DecodeThumbnail(d.plan->pngPath, d.picture);
                break;
            }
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
                    if (TargetStillListed(m_host,
                                          ThumbnailTarget{plan->row, m_generation, plan->path}))
                        m_host->ShowItemThumbnail(plan->row, picture);
            });
        }
        for (const Plan *plan : unreadable) {
            mainThreadStep([&] { m_host->RemoveThumbnail(plan->path); });
            MakeThumbnail(plan->path, plan->row);
        }
        // The run ends only when every capture it started or waits for has ended.
        for (const Plan &plan : round)
            if (plan.kind == Plan::Capture || plan.kind == Plan::Waiting)
                noteCapture(plan.job);
        if (!batch->jobs.empty()) {
            if (parallel)
                batchesUnderWay.addFuture(
                    QtConcurrent::run(itemPool(), [this, batch] { captureBatch(*batch); }));
            else
                captureBatch(*batch);
        }
    }
    batchesUnderWay.waitForFinished();
}
