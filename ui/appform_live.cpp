#include "ui/appform.h"

#include <iterator>

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QListView>
#include <QSet>
#include <QTimer>

#include "core/apperror.h"
#include "core/filepath.h"
#include "core/folderlisting.h"
#include "ui/errorbox.h"
#include "ui/folderitemsmodel.h"

// The listed folder as it changes: while it is shown, entries added, removed, renamed or changed
// in it (not in its sub-folders) come into the list without a new listing, so the selection and
// the scroll stay. The watcher reports the folder's own changes; a file that came in is watched
// as well, so that the end of a copy (writes, no new name) is seen too. A burst of changes is
// gathered into one look at the folder a quarter second later; new or changed videos then go to
// the thumbnail engine the way a new sort does.

namespace {

// Entries whose modification time is this close to the listing's may have changed unseen.
constexpr qint64 kListingSlackMs = 2000;

} // namespace

void TAppForm::watchFolder(const QString &folder)
{
    if (!m_folderWatcher) {
        m_folderWatcher = new QFileSystemWatcher(this);
        m_folderTimer = new QTimer(this);
        m_folderTimer->setSingleShot(true);
        m_folderTimer->setInterval(250);
        connect(m_folderTimer, &QTimer::timeout, this,
                [this] { Guarded([this] { FolderChanged(); }); });
        // The timer is not started again by later changes: a long copy shows as it goes.
        const auto changed = [this] {
            if (!m_folderTimer->isActive())
                m_folderTimer->start();
        };
        connect(m_folderWatcher, &QFileSystemWatcher::directoryChanged, this, changed);
        connect(m_folderWatcher, &QFileSystemWatcher::fileChanged, this, changed);
    }
    const QStringList watched = m_folderWatcher->directories() + m_folderWatcher->files();
    if (!watched.isEmpty())
        m_folderWatcher->removePaths(watched);
    m_folderTimer->stop();
    m_listedAtMs = QDateTime::currentMSecsSinceEpoch();
    // A folder that cannot be watched (the system's watches used up) is listed all the same.
    m_folderWatcher->addPath(folder);
}

void TAppForm::FolderChanged()
{
    if (m_listedFolder.isEmpty())
        return;
    updateFolder();
}

void TAppForm::updateFolder()
{
    std::vector<FolderEntry> entries;
    try {
        entries = ListFolderEntries(m_listedFolder, true);
    } catch (const AppError &) {
        return; // the folder itself went away: the list stays as it was until the next listing
    }
    QHash<QString, const FolderEntry *> now;
    now.reserve(qsizetype(entries.size()));
    for (const FolderEntry &entry : entries)
        now.insert(m_listedFolder + entry.name, &entry);

    // Rows gone, rows whose file changed, and the entries that are new.
    std::vector<int> removed;
    std::vector<std::pair<int, FolderItemsModel::Item>> changed;
    std::vector<FolderItemsModel::Item> remaining;
    std::vector<FolderItemsModel::Item> added;
    QSet<QString> known;
    bool videosToList = false;
    const bool factsSort = SortNeedsEntryFacts(m_sort.key);
    const auto newItem = [&](const QString &path, const FolderEntry &entry) {
        FolderItemsModel::Item item = FolderItemsModel::ItemOf(
            ReadableFilePath(entry.name), path, entry.isFolder, entry.size, entry.modifiedMs, true);
        videosToList = videosToList || item.isVideo();
        return item;
    };
    for (int row = 0; row < Items->count(); ++row) {
        FolderItemsModel::Item item = Items->item(row);
        known.insert(item.path);
        const FolderEntry *entry = now.value(item.path);
        if (!entry || entry->isFolder != item.isFolder()) {
            removed.push_back(row);
            if (entry)
                added.push_back(newItem(item.path, *entry));
            continue;
        }
        const bool differs =
            item.hasFacts ? (item.size != entry->size || item.modifiedMs != entry->modifiedMs)
                          : entry->modifiedMs >= m_listedAtMs - kListingSlackMs;
        item.size = entry->size;
        item.modifiedMs = entry->modifiedMs;
        item.hasFacts = true;
        if (differs && !item.isFolder()) {
            if (factsSort) { // its place in the list may change with its size or time
                removed.push_back(row);
                added.push_back(newItem(item.path, *entry));
                continue;
            }
            if (item.isVideo()) {
                item.state = PictureState::Pending; // the old picture is out of date: captured anew
                videosToList = true;
            }
            changed.emplace_back(row, item);
            if (!m_folderWatcher->files().contains(item.path))
                m_folderWatcher->addPath(item.path);
        }
        remaining.push_back(std::move(item));
    }
    for (const FolderEntry &entry : entries) {
        const QString path = m_listedFolder + entry.name;
        if (!known.contains(path)) {
            added.push_back(newItem(path, entry));
            // Its writes are seen until the list changes folder: a copy that is still going on.
            if (!entry.isFolder)
                m_folderWatcher->addPath(path);
        }
    }
    // A file that left the folder is watched no more.
    QStringList gone;
    for (const QString &file : m_folderWatcher->files())
        if (!now.contains(file))
            gone << file;
    if (!gone.isEmpty())
        m_folderWatcher->removePaths(gone);
    if (removed.empty() && added.empty() && changed.empty())
        return;

    // The rows that stay keep their order; the new ones go where the order puts them.
    QSet<QString> fresh;
    for (const FolderItemsModel::Item &item : added)
        fresh.insert(item.path);
    std::vector<FolderItemsModel::Item> all = std::move(remaining);
    all.insert(all.end(), std::make_move_iterator(added.begin()),
               std::make_move_iterator(added.end()));
    FolderItemsModel::SortItems(all, m_sort);
    std::vector<std::pair<int, FolderItemsModel::Item>> inserted;
    for (int row = 0; row < int(all.size()); ++row)
        if (fresh.contains(all[size_t(row)].path))
            inserted.emplace_back(row, std::move(all[size_t(row)]));
    // The changed rows' numbers count after the removals and insertions.
    std::vector<std::pair<int, FolderItemsModel::Item>> changedAfter;
    std::vector<char> shown = m_rowShown;
    std::sort(removed.begin(), removed.end(), std::greater<int>());
    for (int row : removed)
        if (size_t(row) < shown.size())
            shown.erase(shown.begin() + row);
    for (const auto &[row, item] : inserted)
        shown.insert(shown.begin() + std::min<size_t>(size_t(row), shown.size()), 1);
    Items->applyChanges(std::move(removed), std::move(inserted), {});
    for (auto &[oldRow, item] : changed) {
        const int row = Items->rowOfPath(item.path);
        if (row >= 0)
            changedAfter.emplace_back(row, std::move(item));
    }
    if (!changedAfter.empty())
        Items->applyChanges({}, {}, changedAfter);
    m_rowShown = std::move(shown);
    applyItemVisibility(false);
    showItemCount();
    ListView1SelectItem();
    if (videosToList)
        StartThumbnailWorker(false);
    else
        Thumbnails->KeepInCache(folderVideos());
}
