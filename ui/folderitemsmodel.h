#pragma once

#include <functional>
#include <vector>

#include <QAbstractListModel>
#include <QPixmap>

#include <QHash>

#include "core/folderorder.h"
#include "thumbs/thumbnailengine.h"

// The items of the folder list and the picture list they point into (PngImageListTemp).
// Lives on the main thread.
class FolderItemsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { PathRole = Qt::UserRole, PictureIndexRole };
    static constexpr int kCellSize = kThumbnailCellSize;

    struct Item
    {
        QString caption;
        QString path; // sub-item 0: the entry's full path
        int pictureIndex = 2;
        bool isFolder = false;
        // Size and modification time, for the orders that need them; read once when first
        // needed (hasFacts).
        qint64 size = 0;
        qint64 modifiedMs = 0;
        bool hasFacts = false;
    };

    explicit FolderItemsModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // Items can be dragged out of the list (as files; the list view makes the data).
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Replaces every item; bumps the generation so that results meant for an older list can be
    // recognised and dropped.
    void setItems(std::vector<Item> items);
    void clearItems();
    int count() const { return int(m_items.size()); }
    const Item &item(int row) const { return m_items[size_t(row)]; }
    // The row of the item with this full path, -1 for none.
    int rowOfPath(const QString &path) const { return m_rowOfPath.value(path, -1); }
    const std::vector<Item> &items() const { return m_items; }
    void setPictureIndex(int row, int pictureIndex);
    // A video's tooltip tells its name, length, picture size, frame rate, codec and file size.
    // What it does not know yet it asks for through `ask` (the thumbnail engine's
    // AskVideoInfo), and shows once setVideoInfo brings it.
    void setInfoAsker(std::function<void(const QString &)> ask) { m_askInfo = std::move(ask); }
    void setVideoInfo(int row, const VideoInfo &info);
    VideoInfo videoInfo(int row) const { return m_info.value(m_items[size_t(row)].path); }
    // The tooltip's lines: "clip.mp4", "Duration: 1:02:03", "1920 x 1080, 29.97 fps, h264",
    // "Size: 12.3 MB"; what is unknown is left out.
    static QString VideoToolTip(const QString &name, qint64 size, const VideoInfo &info);
    // The folder changed under the list: the rows `removed` (any order) go, then each inserted
    // item comes in at its row of the new list (ascending rows), and `changed` rows take their
    // new values. Other rows keep their selection and place.
    void applyChanges(std::vector<int> removed, std::vector<std::pair<int, Item>> inserted,
                      const std::vector<std::pair<int, Item>> &changed);
    quint64 generation() const { return m_generation; }
    // The rows stay but what is shown of them changed: results meant for the old view are
    // recognised as older.
    void newGeneration() { ++m_generation; }

    // The picture list: the base pictures, then one picture per video that has one, each no
    // larger than a cell's device pixels (cellPixels square).
    void resetPictures(const std::vector<QPixmap> &basePictures);
    void setCellPixels(int pixels) { m_cellPixels = pixels; }
    int cellPixels() const { return m_cellPixels; }
    // Appends a picture scaled into one cell and returns its position.
    int appendPicture(const QImage &image);
    // The row's picture: its own place in the list is reused (a sharper copy replaces a soft
    // one), else the picture is appended.
    void setPicture(int row, const QImage &image);
    // Whether the row's video has a picture of its own.
    bool hasOwnPicture(int row) const { return m_items[size_t(row)].pictureIndex >= m_baseCount; }
    int pictureCount() const { return int(m_pictures.size()); }
    const QPixmap &picture(int index) const { return m_pictures[size_t(index)]; }

    // Puts the items in the order; items without their size and time read them first when the
    // order needs them. inNameOrder: the items stand as a listing gives them.
    static void SortItems(std::vector<Item> &items, FolderSort sort, bool inNameOrder = false);

private:
    std::vector<Item> m_items;
    QHash<QString, int> m_rowOfPath;
    std::vector<QPixmap> m_pictures;
    int m_baseCount = 0;
    int m_cellPixels = kCellSize;
    quint64 m_generation = 0;
    std::function<void(const QString &)> m_askInfo;
    QHash<QString, VideoInfo> m_info; // by path: what the engine told of the listed videos
};
