#include "ui/folderitemsmodel.h"

#include <algorithm>
#include <functional>

#include <QImage>

FolderItemsModel::FolderItemsModel(QObject *parent) : QAbstractListModel(parent) {}

int FolderItemsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant FolderItemsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_items.size()))
        return {};
    const Item &it = m_items[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return it.caption;
    case Qt::DecorationRole:
        if (it.pictureIndex >= 0 && it.pictureIndex < int(m_pictures.size()))
            return m_pictures[size_t(it.pictureIndex)];
        return {};
    case PathRole:
        return it.path;
    case PictureIndexRole:
        return it.pictureIndex;
    default:
        return {};
    }
}

Qt::ItemFlags FolderItemsModel::flags(const QModelIndex &index) const
{
    const Qt::ItemFlags base = QAbstractListModel::flags(index);
    return index.isValid() ? base | Qt::ItemIsDragEnabled : base;
}

void FolderItemsModel::setItems(std::vector<Item> items)
{
    beginResetModel();
    m_items = std::move(items);
    m_rowOfPath.clear();
    m_rowOfPath.reserve(qsizetype(m_items.size()));
    for (int row = 0; row < int(m_items.size()); ++row)
        m_rowOfPath.insert(m_items[size_t(row)].path, row);
    ++m_generation;
    endResetModel();
}

void FolderItemsModel::applyChanges(std::vector<int> removed,
                                    std::vector<std::pair<int, Item>> inserted,
                                    const std::vector<std::pair<int, Item>> &changed)
{
    std::sort(removed.begin(), removed.end(), std::greater<int>());
    for (int row : removed) {
        beginRemoveRows(QModelIndex(), row, row);
        m_items.erase(m_items.begin() + row);
        endRemoveRows();
    }
    for (auto &[row, item] : inserted) {
        beginInsertRows(QModelIndex(), row, row);
        m_items.insert(m_items.begin() + row, std::move(item));
        endInsertRows();
    }
    m_rowOfPath.clear();
    for (int row = 0; row < int(m_items.size()); ++row)
        m_rowOfPath.insert(m_items[size_t(row)].path, row);
    for (const auto &[row, item] : changed) {
        m_items[size_t(row)] = item;
        Q_EMIT dataChanged(index(row), index(row));
    }
}

void FolderItemsModel::clearItems()
{
    setItems({});
}

void FolderItemsModel::setPictureIndex(int row, int pictureIndex)
{
    if (row < 0 || row >= int(m_items.size()))
        return;
    m_items[size_t(row)].pictureIndex = pictureIndex;
    const QModelIndex idx = index(row);
    Q_EMIT dataChanged(idx, idx, {Qt::DecorationRole, PictureIndexRole});
}

void FolderItemsModel::resetPictures(const std::vector<QPixmap> &basePictures)
{
    m_pictures = basePictures;
    m_baseCount = int(basePictures.size());
}

namespace {

QPixmap cellPicture(const QImage &image, int cell)
{
    if (image.width() > cell || image.height() > cell)
        return QPixmap::fromImage(
            image.scaled(cell, cell, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return QPixmap::fromImage(image);
}

} // namespace

int FolderItemsModel::appendPicture(const QImage &image)
{
    m_pictures.push_back(cellPicture(image, m_cellPixels));
    return int(m_pictures.size()) - 1;
}

void FolderItemsModel::setPicture(int row, const QImage &image)
{
    if (row < 0 || row >= int(m_items.size()))
        return;
    const int own = m_items[size_t(row)].pictureIndex;
    if (own < m_baseCount || own >= int(m_pictures.size())) {
        setPictureIndex(row, appendPicture(image));
        return;
    }
    m_pictures[size_t(own)] = cellPicture(image, m_cellPixels);
    const QModelIndex idx = index(row);
    Q_EMIT dataChanged(idx, idx, {Qt::DecorationRole});
}

void FolderItemsModel::SortItems(std::vector<Item> &items, FolderSort sort, bool inNameOrder)
{
    std::vector<SortableEntry> entries;
    entries.reserve(items.size());
    for (Item &item : items) {
        if (SortNeedsEntryFacts(sort.key) && !item.hasFacts) {
            ReadEntryFacts(item.path, item.size, item.modifiedMs);
            item.hasFacts = true;
        }
        // The entry's own name, not its caption: the listing's name order is by the names.
        entries.push_back(SortableEntry{item.path.mid(item.path.lastIndexOf(u'/') + 1),
                                        item.isFolder, item.size, item.modifiedMs});
    }
    const std::vector<qsizetype> order = FolderOrderOf(entries, sort, inNameOrder);
    std::vector<Item> sorted;
    sorted.reserve(items.size());
    for (qsizetype i : order)
        sorted.push_back(std::move(items[size_t(i)]));
    items = std::move(sorted);
}
