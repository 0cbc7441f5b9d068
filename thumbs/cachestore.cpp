#include "thumbs/cachestore.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <QFile>
#include <QTimer>

#include "core/apperror.h"
#include "core/appglobals.h"
#include "core/datafolderlock.h"
#include "core/settingsini.h"
#include "thumbs/enginework.h"
#include "thumbs/exitpolicy.h"
#include "thumbs/poolwork.h"
#include "thumbs/taskpool.h"

namespace {

// How many numbers one reservation takes: one settings.ini write serves a block of captures.
constexpr int kNumberBlock = 64;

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

// A save on the disk thread: the copy of the index merged with what the file holds, purged and
// written, and the failure memory with it; a failure is kept as its text.
struct SavedCache
{
    ThumbnailIndexList index;
    CaptureFailureList failures;
    bool saveFailures = false;
    QString error;
};

void saveOnDisk(SavedCache &job, const QString &folder, const QSet<QString> &keep, int limit,
                const QSet<int> &inFlight)
{
    try {
        // What another copy saved is read before the lock: the window's settings writes wait for
        // it, and a large index takes a second to read.
        job.index.PrepareSave(folder + QStringLiteral("thumbnails.txt"));
        DataFolderLock lock(folder);
        const size_t before = job.index.lines().size();
        job.index.SaveMerged(folder + QStringLiteral("thumbnails.txt"),
                             folder + QStringLiteral("temp/"), keep, limit);
        // After a purge, what earlier runs left behind goes too.
        if (job.index.lines().size() < before)
            RemoveOrphanPictures(folder + QStringLiteral("temp/"), job.index.Numbers(), inFlight);
        if (job.saveFailures)
            job.failures.Save(folder + QStringLiteral("capturefailures.txt"));
    } catch (const std::exception &e) {
        job.error = ExceptionText(e);
    }
}

} // namespace

CacheStore::CacheStore(const QString &dataFolder, TaskPool *diskPool,
                       std::function<QSet<int>()> numbersInUse, QObject *parent)
    : QObject(parent), m_dataFolder(dataFolder), m_diskPool(diskPool),
      m_numbersInUse(std::move(numbersInUse))
{}

CacheStore::~CacheStore()
{
    for (; m_loadsPending > 0; --m_loadsPending)
        MarkThumbnailWorkEnded();
}

QString CacheStore::PictureFile(int number) const
{
    return ThumbnailIndexList::PngPathOf(QString::number(number), ThumbnailFolder());
}

void CacheStore::Load()
{
    m_videoNo = std::max(0, StoredVideoNo());
    m_failures.Load(failuresFile());
    m_nextNumber = m_videoNo + 1;
    m_lastReserved = m_videoNo;
    // On a machine of two processors, parsing a large index beside the window's building slows
    // the window: the read starts once the event loop runs. Looks wait for it.
    m_indexLoaded = false;
    ++m_loading;
    // The thumbnail work counts as under way from now: the program's end and its tests wait on it.
    MarkThumbnailWorkStarted();
    ++m_loadsPending;
    QTimer::singleShot(0, this, [this] {
        --m_loadsPending;
        loadIndex();
        MarkThumbnailWorkEnded();
    });
}

void CacheStore::loadIndex()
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
            loaded.orphans =
                RemoveOrphanPictures(folder + QStringLiteral("temp/"), loaded.index.Numbers(), {});
            return loaded;
        },
        [this](Loaded &loaded) {
            --m_loading;
            m_index = std::move(loaded.index);
            m_indexLoaded = true;
            Q_EMIT Refreshed(false);
        },
        [this](const QString &error) {
            // Going on with an empty index: a save merges the file's lines back in.
            --m_loading;
            m_indexLoaded = true;
            Q_EMIT Failed(error);
            Q_EMIT Refreshed(false);
        },
        WhenNoThread::RunHere);
}

// ---- numbers

bool CacheStore::NumbersReady(int count)
{
    if (m_numbersWrapped || count <= 0 || m_lastReserved - m_nextNumber + 1 >= count)
        return true;
    reserveNumbers(std::max(kNumberBlock, count));
    return false;
}

int CacheStore::TakeNumber()
{
    int number;
    if (m_numbersWrapped) {
        number = m_index.FirstUnusedNumber(m_numbersInUse());
    } else {
        // Above every number of the index, whatever another copy has saved meanwhile.
        number = std::max(m_nextNumber, m_index.LargestNumber() + 1);
        m_nextNumber = number + 1;
    }
    m_videoNo = std::max(m_videoNo, number);
    return number;
}

void CacheStore::reserveNumbers(int count)
{
    if (m_reserving)
        return;
    m_reserving = true;
    const int floor = std::max({m_videoNo, m_index.LargestNumber(), m_lastReserved});
    RunThenApply(
        m_diskPool, this,
        [folder = m_dataFolder, floor, count] { return ReserveNumbers(folder, floor, count); },
        [this](const NumberBlock &block) {
            m_reserving = false;
            if (block.wrapped) {
                m_numbersWrapped = true;
            } else {
                m_nextNumber = block.first;
                m_lastReserved = block.last;
                // A later write of the whole settings store keeps the reservation.
                if (SettingsIni)
                    SettingsIni->WriteInteger(QStringLiteral("Settings"), QStringLiteral("VideoNo"),
                                              block.last);
            }
            if (!block.error.isEmpty())
                Q_EMIT Failed(block.error);
            Q_EMIT Changed();
        },
        [this, floor, count](const QString &error) {
            // Numbers held in memory only: the next write of VideoNo stores the last one used.
            m_reserving = false;
            m_nextNumber = std::max(m_nextNumber, floor + 1);
            m_lastReserved = m_nextNumber + count - 1;
            Q_EMIT Failed(error);
            Q_EMIT Changed();
        },
        WhenNoThread::RunHere);
}

void CacheStore::StoreVideoNo(std::function<void(bool stored)> done)
{
    // At rest, settings.ini holds the last number used, not the end of the reservation.
    const int number = m_videoNo;
    const int reserved = m_lastReserved;
    m_lastReserved = m_videoNo;
    m_nextNumber = m_videoNo + 1;
    if (SettingsIni)
        SettingsIni->WriteInteger(QStringLiteral("Settings"), QStringLiteral("VideoNo"), number);
    m_reserving = true; // a reservation waits for this write
    const auto written = [this, done](const QString &error) {
        m_reserving = false;
        if (!error.isEmpty())
            Q_EMIT Failed(error);
        if (done)
            done(error.isEmpty());
        Q_EMIT Changed();
    };
    RunThenApply(
        m_diskPool, this,
        [folder = m_dataFolder, number, reserved] {
            return StoreVideoNoUnlessTaken(folder, number, std::max(number, reserved));
        },
        written, written, WhenNoThread::RunHere);
}

void CacheStore::SaveThenStoreVideoNo(std::function<void(bool stored)> done)
{
    m_afterSave.push_back([this, done = std::move(done)](bool saved) {
        if (saved)
            StoreVideoNo(done);
        else
            done(false);
    });
    SaveInBackground();
}

// ---- pictures

void CacheStore::AddPicture(const QString &videoPath, int number, bool replacing)
{
    // A remake's old picture goes only now that the new one exists.
    if (replacing)
        m_index.Remove(videoPath, ThumbnailFolder());
    m_index.Add(videoPath, QString::number(number));
    m_failures.Forget(videoPath);
    m_dirty = true;
}

void CacheStore::DiscardPicture(int number)
{
    QFile::remove(PictureFile(number));
}

void CacheStore::RememberFailure(const QString &videoPath, const VideoFileStamp &stamp,
                                 const QString &key)
{
    m_failures.Remember(videoPath, stamp, key);
}

bool CacheStore::FailureRemembered(const QString &videoPath, const VideoFileStamp &stamp,
                                   const QString &key) const
{
    return m_failures.Remembered(videoPath, stamp, key);
}

void CacheStore::DropPicture(const QString &videoPath)
{
    m_index.Remove(videoPath, ThumbnailFolder());
    m_dirty = true;
}

// ---- the index on disk

bool CacheStore::RefreshDue() const
{
    return !m_saving && !m_refreshRefused && m_index.ChangedOnDisk(indexFile());
}

void CacheStore::Refresh()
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
            // Taken only when nothing changed here meanwhile; otherwise a change here raced the
            // read: the next pump reads again, or a save merges the file first.
            const bool taken = !m_saving && m_index.PendingChanges() == pending;
            if (taken)
                letGo(m_diskPool, std::exchange(m_index, std::move(fresh)));
            letGo(m_diskPool, std::move(fresh));
            Q_EMIT Refreshed(taken);
        },
        [this](const QString &error) {
            // Not tried again at every pump: the next save merges what the file holds.
            m_refreshing = false;
            m_refreshRefused = true;
            Q_EMIT Failed(error);
            Q_EMIT Refreshed(false);
        },
        WhenNoThread::RunHere);
}

void CacheStore::SaveInBackground()
{
    if (m_saving) {
        m_saveAgain = true;
        return;
    }
    m_saving = true;
    m_saveAgain = false;
    m_dirty = false;
    SavedCache job{m_index.CopyForSave(), m_failures, m_failures.changed(), QString()};
    RunThenApply(
        m_diskPool, this,
        [job = std::move(job), folder = m_dataFolder, keep = m_keep, limit = m_limit,
         inFlight = m_numbersInUse()]() mutable {
            saveOnDisk(job, folder, keep, limit, inFlight);
            return job;
        },
        [this](SavedCache &job) {
            m_saving = false;
            if (job.error.isEmpty()) {
                m_refreshRefused = false; // the save took in what the file held
                letGo(m_diskPool, m_index.AdoptSaved(std::move(job.index)));
                if (job.saveFailures)
                    m_failures.MarkSaved(job.failures.version());
            } else {
                m_dirty = true; // tried again after the next batch
                Q_EMIT Failed(job.error);
            }
            letGo(m_diskPool, std::move(job.index));
            if (m_saveAgain)
                SaveInBackground(); // what waits for the save waits for that one
            else
                afterSave(job.error.isEmpty());
        },
        [this](const QString &error) {
            m_saving = false;
            m_saveAgain = false;
            m_dirty = true; // tried again after the next batch
            Q_EMIT Failed(error);
            afterSave(false);
        },
        WhenNoThread::RunHere);
}

void CacheStore::afterSave(bool saved)
{
    for (const auto &next : std::exchange(m_afterSave, {}))
        next(saved);
}

void CacheStore::SaveNow()
{
    DataFolderLock lock(m_dataFolder);
    m_index.SaveMerged(indexFile(), ThumbnailFolder(), m_keep, m_limit);
    m_dirty = false;
    if (m_failures.changed())
        m_failures.Save(failuresFile());
}
