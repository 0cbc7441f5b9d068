/*
 * Holds the rows of a folder listing and answers the view's questions about them. The rows
 * themselves are in m_items; m_rowOfPath finds a row by its path, m_info keeps video facts by
 * path, and WallPictures keeps the pictures. A video's state decides which picture data returns,
 * and setPicture, setUnreadable and pictureReloaded change that state and tell the view. Methods
 * that add or remove rows must rebuild m_rowOfPath afterwards, since the lookups of finished
 * pictures depend on it.
 */
#include "ui/folderitemsmodel.h"

#include <algorithm>
#include <functional>

#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QPainter>

#include "core/folderlisting.h"
#include "ui/wallpictures.h"

FolderItemsModel::FolderItemsModel(QObject *parent)
    : QAbstractListModel(parent), m_pictures(new WallPictures(this))
{
    connect(m_pictures, &WallPictures::Reloaded, this, &FolderItemsModel::pictureReloaded);
}

FolderItemsModel::~FolderItemsModel() = default;

// hasFacts says whether size and modifiedMs were really read. When it is false, the tooltip takes
// the size from the disk and SortItems reads both if its key needs them.
FolderItemsModel::Item FolderItemsModel::ItemOf(const QString &caption, const QString &path,
                                                bool isFolder, qint64 size, qint64 modifiedMs,
                                                bool hasFacts)
{
    Item item;
    item.caption = caption;
    item.path = path;
    // The folder test comes first, so a folder named "clips.mp4" is not taken for a video.
    item.kind =
        isFolder ? ItemKind::Folder : (IsVideoFile(path) ? ItemKind::Video : ItemKind::OtherFile);
    item.size = size;
    item.modifiedMs = modifiedMs;
    item.hasFacts = hasFacts;
    return item;
}

namespace {

// The film of a video not yet pictured, greyed, under a red ring with a bar: this file cannot
// be read.
QPixmap unreadablePicture(const QPixmap &film)
{
    QImage image = film.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // SourceAtop paints only where the film has pixels, so its transparent parts stay transparent
    // under the grey.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(image.rect(), QColor(128, 128, 128, 150));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The measures below are for a picture 128 wide and scale with it: at 256 the ring starts at
    // 140 and is 100 across.
    const qreal s = image.width() / 128.0;
    const QRectF ring(70 * s, 70 * s, 50 * s, 50 * s);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 230));
    painter.drawEllipse(ring);
    painter.setPen(QPen(QColor(0xC6, 0x28, 0x28), 7 * s));
    painter.setBrush(Qt::NoBrush);
    // The pen is 7 wide and centred 5 inside the disc, so it covers 1.5 to 8.5 from the edge and
    // leaves a thin white rim.
    painter.drawEllipse(ring.adjusted(5 * s, 5 * s, -5 * s, -5 * s));
    painter.drawLine(QPointF(ring.left() + 13 * s, ring.bottom() - 13 * s),
                     QPointF(ring.right() - 13 * s, ring.top() + 13 * s));
    painter.end();
    return QPixmap::fromImage(image);
}

} // namespace

FolderItemsModel::BasePictures FolderItemsModel::LoadBasePictures()
{
    BasePictures base;
    base.folder = QPixmap(QStringLiteral(":/pictures/folder128.png"));
    base.pending = QPixmap(QStringLiteral(":/pictures/video128.png"));
    base.otherFile = QPixmap(QStringLiteral(":/pictures/empty.png"));
    // Made from the pending picture, which must be loaded before it.
    base.unreadable = unreadablePicture(base.pending);
    return base;
}

int FolderItemsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a row has no children.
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
        if (!it.isVideo())
            return it.caption;
        if (it.state == PictureState::Unreadable)
            return UnreadableToolTip(it.caption, it.fault);
        const VideoInfo info = m_info.value(it.path);
        // Facts not yet known are asked for by path, and this tip makes do with the name and size.
        // setVideoInfo brings the answer into the model.
        if (!info.IsKnown() && m_askInfo)
            m_askInfo(it.path);
        return VideoToolTip(it.caption, it.hasFacts ? it.size : QFileInfo(it.path).size(), info);
    }
    case Qt::DecorationRole:
        // Folders and other files have fixed pictures; the state matters for videos alone.
        switch (it.kind) {
        case ItemKind::Folder:
            return m_base.folder;
        case ItemKind::OtherFile:
            return m_base.otherFile;
        case ItemKind::Video:
            break;
        }
        switch (it.state) {
        case PictureState::Pending:
            return m_base.pending;
        case PictureState::Unreadable:
            return m_base.unreadable;
        case PictureState::Pictured:
            // Drawn now: held, or read back from the cache and drawn when it comes.
            return m_pictures->picture(it.path);
        }
        return {};
    case PathRole:
        return it.path;
    case KindRole:
        return int(it.kind);
    case StateRole:
        return int(it.state);
    default:
        return {};
    }
}

Qt::ItemFlags FolderItemsModel::flags(const QModelIndex &index) const
{
    const Qt::ItemFlags base = QAbstractListModel::flags(index);
    return index.isValid() ? base | Qt::ItemIsDragEnabled : base;
}

void FolderItemsModel::rebuildRowsOfPaths()
{
    m_rowOfPath.clear();
    m_rowOfPath.reserve(qsizetype(m_items.size()));
    // Were a path listed twice, its later row would win.
    for (int row = 0; row < int(m_items.size()); ++row)
        m_rowOfPath.insert(m_items[size_t(row)].path, row);
}

void FolderItemsModel::setItems(std::vector<Item> items)
{
    // The rows, the path index and the generation change between begin and end, so whatever runs
    // on the model's reset signal sees them all new. Held pictures are left alone here; clearItems
    // drops them.
    beginResetModel();
    m_items = std::move(items);
    m_info.clear();
    rebuildRowsOfPaths();
    ++m_generation;
    endResetModel();
}

void FolderItemsModel::applyChanges(std::vector<int> removed,
                                    std::vector<std::pair<int, Item>> inserted,
                                    const std::vector<std::pair<int, Item>> &changed)
{
    // Removed rows are numbered as in the old list, so they go from the highest down and no
    // removal shifts one still to come. From A B C D, removing 1 and 3 takes D, then B, and leaves
    // A C.
    std::sort(removed.begin(), removed.end(), std::greater<int>());
    for (int row : removed) {
        // The path is needed for both calls, so they come before the row is erased.
        m_info.remove(m_items[size_t(row)].path);
        m_pictures->forget(m_items[size_t(row)].path);
        beginRemoveRows(QModelIndex(), row, row);
        m_items.erase(m_items.begin() + row);
        endRemoveRows();
    }
    // Insert positions count in the list as it stands at that moment, after the removals and
    // earlier inserts: X at 1 turns A C into A X C. They are applied in the order given.
    for (auto &[row, item] : inserted) {
        beginInsertRows(QModelIndex(), row, row);
        m_items.insert(m_items.begin() + row, std::move(item));
        endInsertRows();
    }
    // Row numbers are settled now, and the changed rows below count in this final list. As the
    // index is not built again after them, a changed item has to keep its row's path.
    rebuildRowsOfPaths();
    for (const auto &[row, item] : changed) {
        m_info.remove(item.path); // the file changed: its next picture tells
        m_items[size_t(row)] = item;
        Q_EMIT dataChanged(index(row), index(row));
    }
}

void FolderItemsModel::clearItems()
{
    // The rows go first, so that no row still refers to a picture when the pictures are dropped.
    setItems({});
    m_pictures->clear();
}

void FolderItemsModel::setVideoInfo(int row, const VideoInfo &info)
{
    if (row < 0 || row >= int(m_items.size()))
        return;
    // Kept by path, not by row, so the facts stay with their video when applyChanges shifts the
    // rows.
    m_info.insert(m_items[size_t(row)].path, info);
    const QModelIndex idx = index(row);
    Q_EMIT dataChanged(idx, idx, {Qt::ToolTipRole});
}

QString FolderItemsModel::UnreadableToolTip(const QString &name, VideoFault fault)
{
    QString cause;
    switch (fault) {
    case VideoFault::EmptyFile:
        cause = QStringLiteral("empty file");
        break;
    case VideoFault::NoVideoStream:
        cause = QStringLiteral("no video stream");
        break;
    case VideoFault::Unreadable:
        cause = QStringLiteral("unreadable");
        break;
    }
    return name + QStringLiteral("\nCannot be read: ") + cause;
}

QString FolderItemsModel::VideoToolTip(const QString &name, qint64 size, const VideoInfo &info)
{
    QStringList lines{name};
    // A negative duration means unknown and gives no line.
    if (info.seconds >= 0) {
        // Rounded before it is split, so 59.6 seconds reads 1:00 and not 0:60. From an hour on the
        // minutes are padded: 3725 seconds give "2:05", then "02:05", and so "1:02:05".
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
        // The two decimals guarantee a dot, where the chopping of zeros stops: 25.00 becomes "25",
        // 23.976 becomes "23.98", and 10.00 keeps the zero of its 10. The locale's decimal sign
        // goes in last, as the tests look for a dot.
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
    // A size of 0, which QFileInfo also gives for a file that is gone, adds no line.
    if (size > 0)
        lines << QStringLiteral("Size: ") + FormatFileSize(size);
    return lines.join(u'\n');
}

void FolderItemsModel::setCellPixels(int pixels)
{
    m_pictures->setCellPixels(pixels);
}

int FolderItemsModel::cellPixels() const
{
    return m_pictures->cellPixels();
}

void FolderItemsModel::setPicture(int row, const QImage &image)
{
    // A null image changes nothing: the row keeps its state and picture.
    if (row < 0 || row >= int(m_items.size()) || image.isNull())
        return;
    Item &item = m_items[size_t(row)];
    item.pictureSide = m_pictures->hold(item.path, image);
    item.state = PictureState::Pictured;
    const QModelIndex idx = index(row);
    Q_EMIT dataChanged(idx, idx, {Qt::DecorationRole, StateRole});
}

void FolderItemsModel::setUnreadable(int row, VideoFault fault)
{
    if (row < 0 || row >= int(m_items.size()))
        return;
    Item &item = m_items[size_t(row)];
    item.state = PictureState::Unreadable;
    item.fault = fault;
    // The state no longer leads to a held picture, so it is let go. The tooltip role is announced
    // as well, because the tip now names the fault.
    m_pictures->forget(item.path);
    const QModelIndex idx = index(row);
    Q_EMIT dataChanged(idx, idx, {Qt::DecorationRole, Qt::ToolTipRole, StateRole});
}

QPixmap FolderItemsModel::picture(int row) const
{
    // The row is not checked here; the caller must pass one that exists.
    const Item &item = m_items[size_t(row)];
    return item.state == PictureState::Pictured ? m_pictures->held(item.path) : QPixmap();
}

int FolderItemsModel::picturedCount() const
{
    return int(std::count_if(m_items.begin(), m_items.end(), [](const Item &item) {
        return item.state == PictureState::Pictured;
    }));
}

void FolderItemsModel::pictureReloaded(const QString &path, bool found, int side)
{
    const int row = rowOfPath(path);
    // The answer comes later than the request: by now the path may have left the list, or its row
    // may be pending or unreadable, and then the answer is dropped.
    if (row < 0 || m_items[size_t(row)].state != PictureState::Pictured)
        return;
    Item &item = m_items[size_t(row)];
    if (found) {
        item.pictureSide = side;
    } else {
        // With no picture to read back, the row returns to the film, and PicturesLost lets
        // listeners know that pictures are missing.
        item.state = PictureState::Pending;
        Q_EMIT PicturesLost();
    }
    const QModelIndex idx = index(row);
    Q_EMIT dataChanged(idx, idx, {Qt::DecorationRole, StateRole});
}

void FolderItemsModel::SortItems(std::vector<Item> &items, FolderSort sort, bool inNameOrder)
{
    std::vector<SortableEntry> entries;
    entries.reserve(items.size());
    for (Item &item : items) {
        // Facts are read from the disk only for a sort key that needs them, and are stored in the
        // item, so a later sort does not read them again.
        if (SortNeedsEntryFacts(sort.key) && !item.hasFacts) {
            ReadEntryFacts(item.path, item.size, item.modifiedMs);
            item.hasFacts = true;
        }
        // The entry's own name, not its caption: the listing's name order is by the names.
        entries.push_back(SortableEntry{item.path.mid(item.path.lastIndexOf(u'/') + 1),
                                        item.isFolder(), item.size, item.modifiedMs});
    }
    // The order lists old positions: 2, 0, 1 puts the third item first. Items are moved out by it,
    // so a position must not occur twice, or its second use would find an emptied item.
    const std::vector<qsizetype> order = FolderOrderOf(entries, sort, inNameOrder);
    std::vector<Item> sorted;
    sorted.reserve(items.size());
    for (qsizetype i : order)
        sorted.push_back(std::move(items[size_t(i)]));
    items = std::move(sorted);
}
