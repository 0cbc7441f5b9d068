// The thumbnail engine's captures, numbers and saves (see thumbnailengine.h for its threads).
#include "thumbs/thumbnailengine.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <QFile>
#include <QPointer>

#include "core/apperror.h"
#include "core/appglobals.h"
#include "core/settingsini.h"
#include "core/datafolderlock.h"
#include "thumbs/capturebatch.h"
#include "thumbs/captureframe.h"
#include "thumbs/enginework.h"
#include "thumbs/poolwork.h"
#include "thumbs/taskpool.h"

namespace {

// How many numbers one reservation takes: one settings.ini write serves a block of captures.
constexpr int kNumberBlock = 64;
// How long a capture run may stand still (no CPU, no reads, no picture) before it counts as
// stalled.
constexpr int kIdleMs = 300;

// Freeing an index of 300,000 lines takes the main thread tens of milliseconds: a large one
// replaced there is let go on the pool (or here, when the pool has no thread for it).
void letGo(TaskPool *pool, ThumbnailIndexList &&index)
{
    if (index.lines().size() < 10000)
        return;
    if (!pool->Start([old = std::make_shared<ThumbnailIndexList>(std::move(index))]() mutable {
            old.reset();
        }))
        return; // the task, and the index with it, is gone already
}

} // namespace

// ---- captures

void ThumbnailEngine::startCaptures()
{
    // Another copy sharing the data folder saved its index: a picture it has just made is taken,
    // not made again. The file is read on the disk thread; captures wait for it.
    if (m_refreshing)
        return;
    if (!m_captures.empty() && int(m_batchesOut.size()) < CaptureSlots() && !m_saving &&
        !m_refreshRefused && m_index.ChangedOnDisk(indexFile())) {
        refreshIndex();
        return;
    }
    while (int(m_batchesOut.size()) < CaptureSlots()) {
        std::vector<Capture> batch;
        BatchLoad load;
        if (!takeBatch(batch, load))
            return;
        const auto run = m_runs.find(batch.front().run);
        const QString time = run != m_runs.end() ? run->second->time : QStringLiteral("0");
        const QString size = run != m_runs.end() ? run->second->size : QStringLiteral("128");
        std::vector<BatchCaptureItem> items;
        std::vector<int> numbers;
        std::vector<VideoFileStamp> stamps; // the videos as the look found them, before capture
        for (const Capture &capture : batch) {
            stamps.push_back(capture.stamp);
            InFlight &flight = m_inFlight[capture.path];
            if (flight.number == 0) // a capture that stalled keeps its number for its long try
                flight.number = takeNumber();
            numbers.push_back(flight.number);
            items.push_back(BatchCaptureItem{
                capture.path,
                ThumbnailIndexList::PngPathOf(QString::number(flight.number), ThumbnailFolder())});
        }
        CaptureLimits limits;
        limits.deadlineMs = CaptureDeadline();
        const int stalls = batch.front().stalls;
        limits.quietMs = stalls == 0 ? quietLimit() : stalls == 1 ? 4 * quietLimit() : 0;
        // A working tool always uses some CPU or reads something; one that stands still this
        // long waits on a file that does not come. A video's long try gets no such limit.
        limits.idleMs = stalls == 0 ? kIdleMs : 0;
        // Set when every listing that wants the batch's videos is left (List).
        const auto stop = std::make_shared<std::atomic<bool>>(false);
        limits.stop = stop.get();
        const quint64 batchId = ++m_lastBatch;
        BatchOut &out = m_batchesOut[batchId];
        out.stop = stop;
        out.memoryKb = RunMemoryKb(load);
        for (const Capture &capture : batch)
            out.paths.push_back(capture.path);
        std::vector<QString> paths;
        for (const BatchCaptureItem &item : items)
            paths.push_back(item.videoPath);
        BatchJob job{std::move(items), std::move(stamps), time, size, limits, m_cellPixels};
        // Each picture is taken in as it comes, the batch's end after them.
        const auto done = [self = QPointer<QObject>(this), this, paths,
                           numbers](int i, CaptureOutcome outcome, const QImage &picture,
                                    const VideoInfo &info, qint64 elapsed) {
            ApplyLater(self, [=, this] {
                applyCapture(paths[size_t(i)], numbers[size_t(i)], outcome, picture, info, elapsed);
            });
        };
        RunThenApply(
            m_capturePool, this,
            [job = std::move(job), stop, done] { return CaptureBatch(job, done); },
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

bool ThumbnailEngine::takeBatch(std::vector<Capture> &batch, BatchLoad &load)
{
    // While videos on screen are still being looked at, no batch of others starts before them.
    if (m_visibleLooks > 0 && (m_captures.empty() || !m_visible.contains(m_captures.front().path)))
        return false;
    // Nor does one start with videos listed after others still being looked at (chunks are
    // looked at side by side): numbers follow the list.
    if (!m_captures.empty() && !m_looksOut.empty() &&
        *m_looksOut.begin() < m_captures.front().order &&
        !m_visible.contains(m_captures.front().path))
        return false;
    // Captures that stalled in a batch go last, one at a time.
    std::deque<Capture> &queue = m_captures.empty() ? m_slowCaptures : m_captures;
    if (queue.empty())
        return false;
    const bool alone = queue.front().stalls > 0;
    // With multi-threading the runs under way share one memory budget: a batch waits for room
    // unless nothing else runs.
    qint64 budgetKb = kBatchMemoryKb;
    if (CaptureSlots() > 1) {
        qint64 runsKb = 0;
        for (const auto &[id, out] : m_batchesOut)
            runsKb += out.memoryKb;
        budgetKb = SharedBatchBudgetKb(runsKb);
        if (!m_batchesOut.empty() && queue.front().memoryKb > SharedRoomKb(runsKb))
            return false;
    }
    load = BatchLoad();
    size_t taken = 0;
    while (taken < queue.size()) {
        const Capture &next = queue[taken];
        if (!batch.empty() &&
            (alone || !BatchHasRoom(load, next.stamp.size, next.memoryKb, budgetKb)))
            break;
        batch.push_back(next);
        ++load.videos;
        load.bytes += next.stamp.size;
        load.memoryKb += next.memoryKb;
        ++taken;
    }
    int needed = 0;
    for (const Capture &capture : batch)
        needed += m_inFlight.value(capture.path).number == 0 ? 1 : 0;
    if (!m_numbersWrapped && needed > 0 && m_lastReserved - m_nextNumber + 1 < needed) {
        reserveNumbers(std::max(kNumberBlock, int(batch.size())));
        batch.clear();
        return false; // goes on when the numbers are there
    }
    queue.erase(queue.begin(), queue.begin() + std::ptrdiff_t(taken));
    return true;
}

int ThumbnailEngine::takeNumber()
{
    int number;
    if (m_numbersWrapped) {
        number = m_index.FirstUnusedNumber(numbersInFlight());
    } else {
        // Above every number of the index, whatever another copy has saved meanwhile.
        number = std::max(m_nextNumber, m_index.LargestNumber() + 1);
        m_nextNumber = number + 1;
    }
    m_videoNo = std::max(m_videoNo, number);
    return number;
}

void ThumbnailEngine::reserveNumbers(int count)
{
    if (m_reserving)
        return;
    m_reserving = true;
    const int floor = std::max({m_videoNo, m_index.LargestNumber(), m_lastReserved});
    RunThenApply(
        m_diskPool, this, [folder = m_dataFolder, floor, count] {
            return ReserveNumbers(folder, floor, count);
        },
        [this](const NumberBlock &block) {
            m_reserving = false;
            if (block.wrapped) {
                m_numbersWrapped = true;
            } else {
                m_nextNumber = block.first;
                m_lastReserved = block.last;
                // A later write of the whole settings store keeps the reservation.
                if (SettingsIni)
                    SettingsIni->WriteInteger(QStringLiteral("Settings"),
                                              QStringLiteral("VideoNo"), block.last);
            }
            if (!block.error.isEmpty())
                report(m_listing, block.error);
            pump();
        },
        [this, floor, count](const QString &error) {
            // Numbers held in memory only: the next write of VideoNo stores the last one used.
            m_reserving = false;
            m_nextNumber = std::max(m_nextNumber, floor + 1);
            m_lastReserved = m_nextNumber + count - 1;
            report(m_listing, error);
            pump();
        },
        WhenNoThread::RunHere);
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
        QFile::remove(ThumbnailIndexList::PngPathOf(QString::number(number), ThumbnailFolder()));
        for (quint64 run : flight.runs)
            itemEnded(run, path);
        finishRuns();
        return;
    }
    if (outcome == CaptureOutcome::Stalled) {
        // Its batch went on without it. It runs alone after the others: a second stall there
        // sends it behind every video that has stalled once, so that a file that hangs for
        // good holds up no other.
        const quint64 run = found->runs.empty() ? 0 : found->runs.front();
        const int stalls = ++found->stalls;
        const Capture capture{path, run, found->stamp, stalls, 0, 0};
        m_slowCaptures.insert(std::find_if(m_slowCaptures.begin(), m_slowCaptures.end(),
                                           [&](const Capture &queued) {
                                               return queued.stalls > stalls;
                                           }),
                              capture);
        return;
    }
    const InFlight flight = *found;
    m_inFlight.erase(found);
    const QString png =
        ThumbnailIndexList::PngPathOf(QString::number(number), ThumbnailFolder());
    if (outcome == CaptureOutcome::Picture) {
        // A remake's old picture goes only now that the new one exists.
        if (flight.remake)
            m_index.Remove(path, ThumbnailFolder());
        m_index.Add(path, QString::number(number));
        m_failures.Forget(path);
        m_dirty = true;
        m_askedInfo.remove(path); // the new picture tells what the video is now
        Q_EMIT PictureReady(path, picture);
        if (info.IsKnown())
            Q_EMIT VideoInfoReady(path, info);
    } else {
        QFile::remove(png);
        if (IsFailureOfVideo(outcome) && !flight.remake) {
            m_failures.Remember(path, flight.stamp, flight.failureKey);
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
    if (m_dirty || m_failures.changed())
        saveInBackground();
    pump();
    finishRuns();
}

// ---- numbers and saves

void ThumbnailEngine::refreshIndex()
{
    m_refreshing = true;
    const size_t pending = m_index.PendingChanges();
    RunThenApply(
        m_diskPool, this,
        [copy = m_index.CopyForSave(), file = indexFile()]() mutable {
            copy.Refresh(file);
            return copy;
        },
        [this, pending](ThumbnailIndexList &fresh) {
            m_refreshing = false;
            // Taken only when nothing changed here meanwhile; otherwise the next save merges.
            if (!m_saving && m_index.PendingChanges() == pending) {
                letGo(m_diskPool, std::exchange(m_index, std::move(fresh)));
                // Queued captures of videos that now have a picture become looks.
                const auto cached = [&](const Capture &capture) {
                    if (m_index.Lookup(capture.path) <= 0 ||
                        m_inFlight.value(capture.path).number != 0)
                        return false;
                    const InFlight flight = m_inFlight.take(capture.path);
                    for (quint64 run : flight.runs)
                        m_looks.push_front(Look{capture.path, run, capture.order});
                    return true;
                };
                m_captures.erase(std::remove_if(m_captures.begin(), m_captures.end(), cached),
                                 m_captures.end());
            }
            // Otherwise a change here raced the read: the next pump reads again, or a save
            // merges the file first.
            letGo(m_diskPool, std::move(fresh));
            pump();
            finishRuns();
        },
        [this](const QString &error) {
            // Not tried again at every pump: the next save merges what the file holds.
            m_refreshing = false;
            m_refreshRefused = true;
            report(m_listing, error);
            pump();
            finishRuns();
        },
        WhenNoThread::RunHere);
}

void ThumbnailEngine::loadIndex()
{
    struct Loaded
    {
        ThumbnailIndexList index;
        int orphans = 0;
    };
    RunThenApply(
        m_diskPool, this,
        [folder = m_dataFolder] {
            Loaded loaded;
            // The file is read and parsed without the data folder's lock (a save replaces it
            // whole): the window's settings writes wait for that lock, and a large index takes
            // seconds to parse. Under the lock, what another copy saved meanwhile is taken in
            // before the pictures no line names go.
            const QString file = folder + QStringLiteral("thumbnails.txt");
            loaded.index.Load(file);
            DataFolderLock lock(folder);
            loaded.index.Refresh(file);
            loaded.orphans = RemoveOrphanPictures(folder + QStringLiteral("temp/"),
                                                  loaded.index.Numbers(), {});
            return loaded;
        },
        [this](Loaded &loaded) {
            --m_loading;
            m_index = std::move(loaded.index);
            m_indexLoaded = true;
            pump();
            finishRuns();
        },
        [this](const QString &error) {
            // Going on with an empty index: a save merges the file's lines back in.
            --m_loading;
            m_indexLoaded = true;
            report(m_listing, error);
            pump();
            finishRuns();
        },
        WhenNoThread::RunHere);
}

void ThumbnailEngine::storeVideoNo()
{
    // At rest, settings.ini holds the last number used, not the end of the reservation.
    const int number = m_videoNo;
    const int reserved = m_lastReserved;
    m_lastReserved = m_videoNo;
    m_nextNumber = m_videoNo + 1;
    if (SettingsIni)
        SettingsIni->WriteInteger(QStringLiteral("Settings"), QStringLiteral("VideoNo"), number);
    m_reserving = true; // a reservation waits for this write
    RunThenApply(
        m_diskPool, this,
        [folder = m_dataFolder, number, reserved] {
            return StoreVideoNoUnlessTaken(folder, number, std::max(number, reserved));
        },
        [this](const QString &error) {
            m_reserving = false;
            if (!error.isEmpty())
                report(m_listing, error);
            pump();
        },
        [this](const QString &error) {
            m_reserving = false;
            report(m_listing, error);
            pump();
        },
        WhenNoThread::RunHere);
}

void ThumbnailEngine::saveInBackground()
{
    if (m_saving) {
        m_saveAgain = true;
        return;
    }
    m_saving = true;
    m_saveAgain = false;
    m_dirty = false;
    struct Saved
    {
        ThumbnailIndexList index;
        CaptureFailureList failures;
        bool saveFailures = false;
        QString error;
    };
    Saved job{m_index.CopyForSave(), m_failures, m_failures.changed(), QString()};
    RunThenApply(
        m_diskPool, this,
        [job = std::move(job), folder = m_dataFolder, keep = m_listedPaths + m_kept,
         limit = m_thumbnailLimit, inFlight = numbersInFlight()]() mutable {
            try {
                // What another copy saved is read before the lock: the window's settings writes
                // wait for it, and a large index takes a second to read.
                job.index.PrepareSave(folder + QStringLiteral("thumbnails.txt"));
                DataFolderLock lock(folder);
                const size_t before = job.index.lines().size();
                job.index.SaveMerged(folder + QStringLiteral("thumbnails.txt"),
                                     folder + QStringLiteral("temp/"), keep, limit);
                // After a purge, what earlier runs left behind goes too.
                if (job.index.lines().size() < before)
                    RemoveOrphanPictures(folder + QStringLiteral("temp/"), job.index.Numbers(),
                                         inFlight);
                if (job.saveFailures)
                    job.failures.Save(folder + QStringLiteral("capturefailures.txt"));
            } catch (const std::exception &e) {
                job.error = ExceptionText(e);
            }
            return job;
        },
        [this](Saved &job) {
            m_saving = false;
            if (job.error.isEmpty()) {
                m_refreshRefused = false; // the save took in what the file held
                letGo(m_diskPool, m_index.AdoptSaved(std::move(job.index)));
                if (job.saveFailures)
                    m_failures.MarkSaved(job.failures.version());
            } else {
                m_dirty = true; // tried again after the next batch
                report(m_listing, job.error);
            }
            letGo(m_diskPool, std::move(job.index));
            if (m_saveAgain)
                saveInBackground();
        },
        [this](const QString &error) {
            m_saving = false;
            m_saveAgain = false;
            m_dirty = true; // tried again after the next batch
            report(m_listing, error);
        },
        WhenNoThread::RunHere);
}

QSet<int> ThumbnailEngine::numbersInFlight() const
{
    QSet<int> numbers;
    for (const InFlight &flight : std::as_const(m_inFlight))
        if (flight.number > 0)
            numbers.insert(flight.number);
    return numbers;
}

void ThumbnailEngine::AddThumbnail(const QString &videoPath, const QString &number)
{
    m_index.Add(videoPath, number);
    m_dirty = true;
}

void ThumbnailEngine::RemoveThumbnail(const QString &videoPath)
{
    m_index.Remove(videoPath, ThumbnailFolder());
    m_dirty = true;
}

void ThumbnailEngine::PurgeOldThumbnails()
{
    m_index.Purge(ThumbnailFolder(), m_listedPaths + m_kept, m_thumbnailLimit);
    m_dirty = true;
}

void ThumbnailEngine::SaveThumbnailIndex()
{
    DataFolderLock lock(m_dataFolder);
    m_index.SaveMerged(indexFile(), ThumbnailFolder(), m_listedPaths + m_kept, m_thumbnailLimit);
    m_dirty = false;
    if (m_failures.changed())
        m_failures.Save(failuresFile());
}
