#include "thumbs/thumbnailer.h"

#include <numeric>

#include <QFileInfo>
#include <QImage>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include "core/folderlisting.h"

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
                d.readable = DecodeThumbnail(d.plan->pngPath, d.picture);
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
        for (const Plan &plan : batch)
            if (plan.kind == Plan::Capture)
                carryOut(plan);
        if (pastEnd)
            return;
    }
}
