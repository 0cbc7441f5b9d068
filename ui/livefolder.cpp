#include "ui/livefolder.h"

#include <algorithm>

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QTimer>

#include "core/folderlisting.h"

namespace {

// A burst of events is gathered this long into one look; the timer is not started again by
// later events, so a long copy shows as it goes.
constexpr int kGatherMs = 250;
// The look for writes in place, for a folder that is quick to look at; a slow one waits ten
// times as long as its look took, so that it costs one thread a tenth of its time at most.
constexpr int kPeriodMs = 500;
constexpr int kPeriodPerLook = 10;
// Entries whose modification time is this close to the listing's may have changed unseen.
constexpr qint64 kListingSlackMs = 2000;

QString withoutTrailingDelimiter(const QString &folder)
{
    return folder.size() > 1 && folder.endsWith(u'/') ? folder.chopped(1) : folder;
}

} // namespace

LiveFolder::LiveFolder(QObject *parent)
    : QObject(parent), m_watcher(new QFileSystemWatcher(this)), m_gather(new QTimer(this)),
      m_period(new QTimer(this))
{
    m_pool.setMaxThreadCount(1);
    m_gather->setSingleShot(true);
    m_gather->setInterval(kGatherMs);
    m_period->setSingleShot(true);
    connect(m_gather, &QTimer::timeout, this, &LiveFolder::startLook);
    connect(m_period, &QTimer::timeout, this, &LiveFolder::startLook);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this](const QString &path) {
        // The parent tells of its other entries too: only the folder itself swapped or gone
        // is news here.
        if (path != withoutTrailingDelimiter(m_folder) && IdentityOfFolder(m_folder) == m_watched)
            return;
        if (!m_gather->isActive())
            m_gather->start();
    });
}

LiveFolder::~LiveFolder()
{
    m_pool.waitForDone();
}

void LiveFolder::follow(const QString &folder, FolderStamps stamps, qint64 listedAtMs)
{
    ++m_token;
    m_folder = folder;
    m_stamps = std::move(stamps);
    m_listedAtMs = listedAtMs;
    m_gather->stop();
    const QStringList watched = m_watcher->directories() + m_watcher->files();
    if (!watched.isEmpty())
        m_watcher->removePaths(watched);
    m_watched = {};
    watchAgain(IdentityOfFolder(folder));
    m_period->start(kPeriodMs);
}

void LiveFolder::stop()
{
    ++m_token;
    m_folder.clear();
    m_stamps = {};
    m_gather->stop();
    m_period->stop();
    const QStringList watched = m_watcher->directories() + m_watcher->files();
    if (!watched.isEmpty())
        m_watcher->removePaths(watched);
    m_watched = {};
}

void LiveFolder::lookNow()
{
    if (!m_folder.isEmpty())
        startLook();
}

void LiveFolder::startLook()
{
    if (m_looking) {
        m_again = true;
        return;
    }
    m_gather->stop();
    m_period->stop();
    m_looking = true;
    m_again = false;
    // The stamps are shared with the look, not copied: a large folder's take no time here.
    m_pool.start([this, token = m_token, folder = m_folder, stamps = m_stamps,
                  since = m_listedAtMs - kListingSlackMs, watched = m_watched] {
        QElapsedTimer clock;
        clock.start();
        FolderChanges changes;
        try {
            changes = CompareFolder(folder, stamps, since);
        } catch (const std::exception &) {
            // Out of memory for a look: nothing is known to have changed; the next look tries.
            changes = FolderChanges{watched, {}, {}, {}, stamps};
        }
        const qint64 elapsed = clock.elapsed();
        QMetaObject::invokeMethod(
            this,
            [this, token, changes = std::move(changes), elapsed]() mutable {
                lookEnded(token, std::move(changes), elapsed);
            },
            Qt::QueuedConnection);
    });
}

void LiveFolder::lookEnded(quint64 token, FolderChanges changes, qint64 elapsedMs)
{
    m_looking = false;
    if (token == m_token) {
        watchAgain(changes.identity);
        m_stamps = changes.stamps;
        if (changes.any())
            Q_EMIT changed(changes);
    }
    if (m_folder.isEmpty())
        return;
    if (m_again)
        m_gather->start();
    else
        m_period->start(std::max<qint64>(kPeriodMs, kPeriodPerLook * elapsedMs));
}

void LiveFolder::watchAgain(const FolderIdentity &identity)
{
    // The watch follows the folder it was put on: a folder renamed away takes it along, and a
    // folder removed loses it. The folder now under the name is watched instead.
    const QString folder = withoutTrailingDelimiter(m_folder);
    const bool watched = m_watcher->directories().contains(folder);
    if (identity != m_watched || (identity.exists() && !watched)) {
        if (watched)
            m_watcher->removePath(folder);
        // A folder that cannot be watched (the system's watches used up) is looked at all the
        // same, on the period.
        if (identity.exists())
            m_watcher->addPath(folder);
        m_watched = identity;
    }
    const QString parent = withoutTrailingDelimiter(ParentFolderText(m_folder));
    if (parent != folder && !m_watcher->directories().contains(parent) &&
        IdentityOfFolder(parent).exists())
        m_watcher->addPath(parent);
}
