#include "ui/folderitemsmodel.h"

#include <algorithm>
#include <functional>

#include <QFileInfo>
#include <QImage>
#include <QLocale>

#include "core/folderlisting.h"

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
        return it.caption;
    case Qt::ToolTipRole: {
        if (it.isFolder || !IsVideoFile(it.path))
            return it.caption;
        const VideoInfo info = m_info.value(it.path);
        if (!info.IsKnown() && m_askInfo)
            m_askInfo(it.path);
        return VideoToolTip(it.caption, it.hasFacts ? it.size : QFileInfo(it.path).size(), info);
    }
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
    m_info.clear();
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
        m_info.remove(m_items[size_t(row)].path);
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
        m_info.remove(item.path); // the file changed: its next picture tells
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

void FolderItemsModel::setVideoInfo(int row, const VideoInfo &info)
{
    if (row < 0 || row >= int(m_items.size()))
        return;
    m_info.insert(m_items[size_t(row)].path, info);
    const QModelIndex idx = index(row);
    Q_EMIT dataChanged(idx, idx, {Qt::ToolTipRole});
}

QString FolderItemsModel::VideoToolTip(const QString &name, qint64 size, const VideoInfo &info)
{
    QStringList lines{name};
    if (info.seconds >= 0) {
        const qint64 total = qRound64(info.seconds);
        const QString minutesAndSeconds =
            QStringLiteral("%1:%2").arg(total / 60 % 60).arg(total % 60, 2, 10, QChar(u'0'));
        lines << QStringLiteral("Duration: ") +
                     (total >= 3600 ? QStringLiteral("%1:%2")
                                          .arg(total / 3600)
                                          .arg(minutesAndSeconds.rightJustified(5, u'0'))
                                    : minutesAndSeconds);
    }
    QStringList picture;
    if (info.width > 0 && info.height > 0)
        picture << QStringLiteral("%1 x %2").arg(info.width).arg(info.height);
    if (info.frameRate > 0) {
        QString rate = QString::number(info.frameRate, 'f', 2);
        while (rate.endsWith(u'0'))
            rate.chop(1);
        if (rate.endsWith(u'.'))
            rate.chop(1);
        picture << rate.replace(u'.', QLocale().decimalPoint()) + QStringLiteral(" fps");
    }
    if (!info.codec.isEmpty())
        picture << info.codec;
    if (!picture.isEmpty())
        lines << picture.join(QStringLiteral(", "));
    if (size > 0)
        lines << QStringLiteral("Size: ") + FormatFileSize(size);
    return lines.join(u'\n');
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
