#include "ui/appform.h"

#include <algorithm>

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

// A batch this large is applied as one new list: rows added or removed one at a time each move
// every row after them.
constexpr size_t kRowsOneByOne = 256;

SortableEntry sortableOf(const FolderItemsModel::Item &item)
{
    return SortableEntry{item.path.mid(item.path.lastIndexOf(u'/') + 1), item.isFolder(), item.size,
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

// The list with a batch applied, built in one pass: the rows that stay, each changed one in its
// place, and the new items merged in at their places of the order.
std::vector<FolderItemsModel::Item> mergedRows(const FolderItemsModel &model,
                                               const std::vector<int> &removed,
                                               std::vector<FolderItemsModel::Item> added,
                                               std::vector<FolderItemsModel::Item> changed,
                                               FolderSort sort)
{
    const int count = model.count();
    std::vector<char> gone(size_t(count), 0);
    for (int row : removed)
        gone[size_t(row)] = 1;
    std::vector<FolderItemsModel::Item *> replaced(size_t(count), nullptr);
    for (FolderItemsModel::Item &item : changed)
        if (const int row = model.rowOfPath(item.path); row >= 0)
            replaced[size_t(row)] = &item;
    FolderItemsModel::SortItems(added, sort);
    std::vector<FolderItemsModel::Item> rows;
    rows.reserve(size_t(count) - removed.size() + added.size());
    size_t next = 0;
    for (int row = 0; row < count; ++row) {
        if (gone[size_t(row)])
            continue;
        FolderItemsModel::Item item =
            replaced[size_t(row)] ? std::move(*replaced[size_t(row)]) : model.item(row);
        const SortableEntry entry = sortableOf(item);
        // A new item goes before the first row that does not come before it.
        while (next < added.size() && !comesBefore(entry, sortableOf(added[next]), sort))
            rows.push_back(std::move(added[next++]));
        rows.push_back(std::move(item));
    }
    for (; next < added.size(); ++next)
        rows.push_back(std::move(added[next]));
    return rows;
}

// A batch of the folder's changes as changes of the list's rows.
struct RowChanges
{
    std::vector<int> removed;                    // rows gone, and rows that move
    std::vector<FolderItemsModel::Item> added;   // new items, and the rows that move
    std::vector<FolderItemsModel::Item> changed; // rows that stay with new values
    QStringList redrawn; // videos whose pictures no longer show what the file holds
    bool newVideos = false;
};

RowChanges rowChangesOf(const FolderItemsModel &model, const QString &folder, FolderSort sort,
                        const FolderChanges &changes)
{
    RowChanges rows;
    for (const QString &name : changes.removed)
        if (const int row = model.rowOfPath(folder + name); row >= 0)
            rows.removed.push_back(row);
    for (const FolderEntry &entry : changes.added) {
        const QString path = folder + entry.name;
        FolderItemsModel::Item item = FolderItemsModel::ItemOf(
            ReadableFilePath(entry.name), path, entry.isFolder, entry.size, entry.modifiedMs, true);
        rows.newVideos = rows.newVideos || item.isVideo();
        rows.added.push_back(std::move(item));
    }
    const bool factsSort = SortNeedsEntryFacts(sort.key);
    for (const FolderEntry &entry : changes.changed) {
        const int row = model.rowOfPath(folder + entry.name);
        if (row < 0)
            continue;
        FolderItemsModel::Item item = model.item(row);
        // Its place follows its size or time, when the order looks at them and they changed.
        const bool moves = factsSort && (!item.hasFacts || item.size != entry.size ||
                                         item.modifiedMs != entry.modifiedMs);
        item.size = entry.size;
        item.modifiedMs = entry.modifiedMs;
        item.hasFacts = true;
        if (item.isVideo()) {
            // A video the tool could not read may be one now (a download that has ended): the
            // engine looks at it again, and its picture or its failure replaces the state shown,
            // which stays until then.
            if (item.state == PictureState::Pending)
                rows.newVideos = true;
            else
                rows.redrawn << item.path;
        }
        if (moves) {
            rows.removed.push_back(row);
            rows.added.push_back(std::move(item));
        } else {
            rows.changed.push_back(std::move(item));
        }
    }
    return rows;
}

} // namespace

void TAppForm::keepViewAcross(const std::function<void()> &replace)
{
    QStringList selected;
    for (int row : SelectedRows())
        selected << Items->item(row).path;
    const QModelIndex current = ListView1->currentIndex();
    const QString currentPath = current.isValid() ? Items->item(current.row()).path : QString();
    const QModelIndex top = ListView1->indexAt(QPoint(2, 2));
    const QString topPath = top.isValid() ? Items->item(top.row()).path : QString();

    replace();
    applyItemVisibility(true);

    // The same entries stay selected, in runs of rows, and the same entry stays at the top.
    std::vector<int> rows;
    for (const QString &path : std::as_const(selected))
        if (const int row = Items->rowOfPath(path); row >= 0)
            rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    QItemSelection selection;
    for (size_t i = 0; i < rows.size();) {
        size_t end = i + 1;
        while (end < rows.size() && rows[end] == rows[end - 1] + 1)
            ++end;
        selection.select(Items->index(rows[i]), Items->index(rows[end - 1]));
        i = end;
    }
    ListView1->selectionModel()->select(selection, QItemSelectionModel::Select);
    if (const int row = Items->rowOfPath(currentPath); row >= 0)
        ListView1->selectionModel()->setCurrentIndex(Items->index(row),
                                                     QItemSelectionModel::NoUpdate);
    if (const int row = Items->rowOfPath(topPath); row >= 0)
        ListView1->scrollTo(Items->index(row), QAbstractItemView::PositionAtTop);
}

void TAppForm::watchFolder(const QString &folder, qint64 listedAtMs)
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
                      EntryStamp{item.isFolder(), item.hasFacts, item.size, item.modifiedMs});
    m_live->follow(folder, std::move(stamps), listedAtMs);
}

void TAppForm::FolderChanged()
{
    if (m_live && !m_navigation.ListedFolder().isEmpty())
        m_live->lookNow();
}

void TAppForm::applyFolderChanges(const FolderChanges &changes)
{
    RowChanges rows = rowChangesOf(*Items, m_navigation.ListedFolder(), m_view.sort, changes);
    if (rows.removed.size() + rows.added.size() > kRowsOneByOne) {
        std::vector<FolderItemsModel::Item> all = mergedRows(
            *Items, rows.removed, std::move(rows.added), std::move(rows.changed), m_view.sort);
        keepViewAcross([this, &all] { Items->setItems(std::move(all)); });
    } else {
        // A row that moves keeps its selection.
        QStringList reselect;
        for (int row : rows.removed)
            if (ListView1->selectionModel()->isSelected(Items->index(row)))
                reselect << Items->item(row).path;
        removeRows(Items, m_view.Rows(), std::move(rows.removed));
        insertRows(Items, m_view.Rows(), m_view.sort, std::move(rows.added));
        std::vector<std::pair<int, FolderItemsModel::Item>> changedRows;
        for (FolderItemsModel::Item &item : rows.changed)
            changedRows.emplace_back(Items->rowOfPath(item.path), std::move(item));
        if (!changedRows.empty())
            Items->applyChanges({}, {}, changedRows);
        for (const QString &path : std::as_const(reselect))
            if (const int row = Items->rowOfPath(path); row >= 0)
                ListView1->selectionModel()->select(Items->index(row), QItemSelectionModel::Select);
    }

    applyItemVisibility(false);
    showItemCount();
    ListView1SelectItem();
    QStringList redrawn;
    for (const QString &path : std::as_const(rows.redrawn))
        if (ItemShown(Items->rowOfPath(path)))
            redrawn << path;
    if (rows.newVideos || !redrawn.isEmpty())
        ListThumbnails(redrawn);
    else
        m_wall->KeepFolderInCache();
}
