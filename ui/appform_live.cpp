#include "ui/appform.h"

#include <algorithm>

#include <QDateTime>
#include <QListView>

#include "core/filepath.h"
#include "core/folderchanges.h"
#include "core/folderlisting.h"
#include "core/naturalorder.h"
#include "ui/errorbox.h"
#include "ui/folderitemsmodel.h"
#include "ui/livefolder.h"

// The listed folder as it changes: while it is shown, entries added, removed, renamed or changed
// in it (not in its sub-folders) come into the list without a new listing, so the selection and
// the scroll stay. LiveFolder finds the changes off the main thread and hands them in batches;
// here they are applied to the list at the cost of the batch, not of the folder. New or changed
// videos then go to the thumbnail engine the way a new sort does; a changed video keeps its old
// picture until the new one is made.

namespace {

SortableEntry sortableOf(const FolderItemsModel::Item &item)
{
    return SortableEntry{item.path.mid(item.path.lastIndexOf(u'/') + 1), item.isFolder, item.size,
                         item.modifiedMs};
}

// The list's order for one pair of entries: folders first, then by the key, names breaking ties.
bool comesBefore(const SortableEntry &a, const SortableEntry &b, FolderSort sort)
{
    if (a.isFolder != b.isFolder)
        return a.isFolder;
    const SortableEntry &x = sort.reverse ? b : a;
    const SortableEntry &y = sort.reverse ? a : b;
    int c = 0;
    switch (sort.key) {
    case SortKey::Modified:
        c = x.modifiedMs < y.modifiedMs ? -1 : (x.modifiedMs > y.modifiedMs ? 1 : 0);
        break;
    case SortKey::Size:
        c = x.size < y.size ? -1 : (x.size > y.size ? 1 : 0);
        break;
    case SortKey::Type:
        if (!x.isFolder) // folders have no type: they keep their name order
            c = EntryTypeText(x.name).compare(EntryTypeText(y.name));
        break;
    case SortKey::Name:
        break;
    }
    return c != 0 ? c < 0 : NaturalNameLess(x.name, y.name);
}

// Rows that left the folder go in one batch; what the view shows of each row moves with them.
void removeRows(FolderItemsModel *model, std::vector<char> &rowShown, std::vector<int> rows)
{
    if (rows.empty())
        return;
    std::vector<char> gone(size_t(model->count()), 0);
    for (int row : rows)
        gone[size_t(row)] = 1;
    std::vector<char> shown;
    shown.reserve(rowShown.size());
    for (size_t row = 0; row < rowShown.size() && row < gone.size(); ++row)
        if (!gone[row])
            shown.push_back(rowShown[row]);
    model->applyChanges(std::move(rows), {}, {});
    rowShown = std::move(shown);
}

void insertRows(FolderItemsModel *model, std::vector<char> &rowShown, FolderSort sort,
                std::vector<FolderItemsModel::Item> items)
{
    if (items.empty())
        return;
    // The new items in their order, then each one's place among the rows by a binary search:
    // the cost is the batch's, whatever the size of the folder.
    FolderItemsModel::SortItems(items, sort);
    std::vector<std::pair<int, FolderItemsModel::Item>> inserted;
    inserted.reserve(items.size());
    const int count = model->count();
    int from = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const SortableEntry entry = sortableOf(items[i]);
        int to = count;
        while (from < to) {
            const int middle = from + (to - from) / 2;
            if (comesBefore(sortableOf(model->item(middle)), entry, sort))
                from = middle + 1;
            else
                to = middle;
        }
        inserted.emplace_back(from + int(i), std::move(items[i]));
    }
    // New rows are shown; the filter and the hidden entries have their say right after.
    std::vector<char> shown;
    shown.reserve(rowShown.size() + inserted.size());
    size_t old = 0;
    for (const auto &[row, item] : inserted) {
        while (shown.size() < size_t(row) && old < rowShown.size())
            shown.push_back(rowShown[old++]);
        shown.push_back(1);
    }
    shown.insert(shown.end(), rowShown.begin() + qsizetype(old), rowShown.end());
    model->applyChanges({}, std::move(inserted), {});
    rowShown = std::move(shown);
}

} // namespace

void TAppForm::watchFolder(const QString &folder)
{
    if (!m_live) {
        m_live = new LiveFolder(this);
        connect(m_live, &LiveFolder::changed, this, [this](const FolderChanges &changes) {
            Guarded([this, &changes] { applyFolderChanges(changes); });
        });
    }
    // What the list shows is what the first look compares with.
    FolderStamps stamps;
    stamps.reserve(Items->count());
    for (const FolderItemsModel::Item &item : Items->items())
        stamps.insert(item.path.mid(folder.size()),
                      EntryStamp{item.isFolder, item.hasFacts, item.size, item.modifiedMs});
    m_live->follow(folder, std::move(stamps), QDateTime::currentMSecsSinceEpoch());
}

void TAppForm::FolderChanged()
{
    if (m_live && !m_listedFolder.isEmpty())
        m_live->lookNow();
}

void TAppForm::applyFolderChanges(const FolderChanges &changes)
{
    const bool factsSort = SortNeedsEntryFacts(m_sort.key);
    std::vector<int> removed;
    std::vector<FolderItemsModel::Item> added;
    std::vector<FolderItemsModel::Item> changed;
    QStringList redrawn; // videos whose pictures no longer show what the file holds
    bool newVideos = false;
    for (const QString &name : changes.removed) {
        const int row = Items->rowOfPath(m_listedFolder + name);
        if (row >= 0)
            removed.push_back(row);
    }
    for (const FolderEntry &entry : changes.added) {
        const QString path = m_listedFolder + entry.name;
        const int picture = entry.isFolder ? 0 : (IsVideoFile(path) ? 1 : 2);
        newVideos = newVideos || picture == 1;
        added.push_back(FolderItemsModel::Item{ReadableFilePath(entry.name), path, picture,
                                               entry.isFolder, entry.size, entry.modifiedMs, true});
    }
    for (const FolderEntry &entry : changes.changed) {
        const int row = Items->rowOfPath(m_listedFolder + entry.name);
        if (row < 0)
            continue;
        FolderItemsModel::Item item = Items->item(row);
        item.size = entry.size;
        item.modifiedMs = entry.modifiedMs;
        item.hasFacts = true;
        if (!item.isFolder && IsVideoFile(item.path)) {
            if (Items->hasOwnPicture(row)) {
                redrawn << item.path;
            } else {
                item.pictureIndex = 1; // a video the tool could not read may be one now
                newVideos = true;
            }
        }
        if (factsSort) { // its place in the list may change with its size or time
            removed.push_back(row);
            added.push_back(std::move(item));
        } else {
            changed.push_back(std::move(item));
        }
    }
    removeRows(Items, m_rowShown, std::move(removed));
    insertRows(Items, m_rowShown, m_sort, std::move(added));
    std::vector<std::pair<int, FolderItemsModel::Item>> changedRows;
    for (FolderItemsModel::Item &item : changed)
        changedRows.emplace_back(Items->rowOfPath(item.path), std::move(item));
    if (!changedRows.empty())
        Items->applyChanges({}, {}, changedRows);

    applyItemVisibility(false);
    showItemCount();
    ListView1SelectItem();
    QStringList redrawnShown;
    for (const QString &path : std::as_const(redrawn))
        if (ItemShown(Items->rowOfPath(path)))
            redrawnShown << path;
    if (newVideos || !redrawnShown.isEmpty())
        StartThumbnailWorker(false, redrawnShown);
    else
        Thumbnails->KeepInCache(folderVideos());
}
