#pragma once

#include <functional>
#include <vector>

#include <QAbstractListModel>
#include <QHash>
#include <QPixmap>

#include "core/folderorder.h"
#include "thumbs/thumbnailengine.h"

class WallPictures;

// What an entry of the folder list is.
enum class ItemKind { Folder, Video, OtherFile };
// Where a video's picture stands: not made yet, made, or never to be made of this file.
enum class PictureState { Pending, Pictured, Unreadable };

// The items of the folder list, one record each: what it is, where its picture stands, and the
// picture itself, which the wall's picture store holds (only those drawn lately stay decoded).
// Lives on the main thread.
class FolderItemsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { PathRole = Qt::UserRole, KindRole, StateRole };
    static constexpr int kCellSize = kThumbnailCellSize;

    struct Item
    {
        QString caption;
        QString path; // the entry's full path
        ItemKind kind = ItemKind::OtherFile;
        PictureState state = PictureState::Pending; // a video's
        VideoFault fault = VideoFault::Unreadable;  // when Unreadable
        int pictureSide = 0; // the larger side of the picture made, in pixels, when Pictured
        // Size and modification time, for the orders that need them; read once when first
        // needed (hasFacts).
        qint64 size = 0;
        qint64 modifiedMs = 0;
        bool hasFacts = false;

        bool isFolder() const { return kind == ItemKind::Folder; }
        bool isVideo() const { return kind == ItemKind::Video; }
    };
    // The item of a listed entry: its kind by the entry and the name, its picture still to come.
    static Item ItemOf(const QString &caption, const QString &path, bool isFolder, qint64 size,
                       qint64 modifiedMs, bool hasFacts);

    // The pictures shown by kind and state, besides the videos' own.
    struct BasePictures
    {
        QPixmap folder;
        QPixmap pending;
        QPixmap otherFile;
        QPixmap unreadable;
    };
    static BasePictures LoadBasePictures();

    explicit FolderItemsModel(QObject *parent = nullptr);
    ~FolderItemsModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // Items can be dragged out of the list (as files; the list view makes the data).
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Replaces every item; bumps the generation (a new list). The pictures held stay: a new
    // order shows the same videos.
    void setItems(std::vector<Item> items);
    // No items and no pictures held: a new listing comes.
    void clearItems();
    int count() const { return int(m_items.size()); }
    const Item &item(int row) const { return m_items[size_t(row)]; }
    // The row of the item with this full path, -1 for none.
    int rowOfPath(const QString &path) const { return m_rowOfPath.value(path, -1); }
    const std::vector<Item> &items() const { return m_items; }
    quint64 generation() const { return m_generation; }
    // A video's tooltip tells its name, length, picture size, frame rate, codec and file size.
    // What it does not know yet it asks for through `ask` (the thumbnail engine's
    // AskVideoInfo), and shows once setVideoInfo brings it.
    void setInfoAsker(std::function<void(const QString &)> ask) { m_askInfo = std::move(ask); }
    void setVideoInfo(int row, const VideoInfo &info);
    // What the engine told of a listed video, unknown when it has told nothing yet.
    VideoInfo videoInfo(const QString &path) const { return m_info.value(path); }
    // The tooltip's lines: "clip.mp4", "Duration: 1:02:03", "1920 x 1080, 29.97 fps, h264",
    // "Size: 12.3 MB"; what is unknown is left out.
    static QString VideoToolTip(const QString &name, qint64 size, const VideoInfo &info);
    // A video the tool cannot read: its name, "Cannot be read: " and the cause.
    static QString UnreadableToolTip(const QString &name, VideoFault fault);
    // The folder changed under the list: the rows `removed` (any order) go, then each inserted
    // item comes in at its row of the new list (ascending rows), and `changed` rows take their
    // new values. Other rows keep their selection and place.
    void applyChanges(std::vector<int> removed, std::vector<std::pair<int, Item>> inserted,
                      const std::vector<std::pair<int, Item>> &changed);

    // ---- pictures
    void setBasePictures(BasePictures pictures) { m_base = std::move(pictures); }
    // The cell's side in device pixels: pictures are held no larger.
    void setCellPixels(int pixels);
    int cellPixels() const;
    // The row's video has its picture (a sharper copy replaces a soft one).
    void setPicture(int row, const QImage &image);
    // The tool cannot make a picture of the row's video.
    void setUnreadable(int row, VideoFault fault);
    // The decoded picture held for the row, null when none is held now.
    QPixmap picture(int row) const;
    // How many rows are Pictured.
    int picturedCount() const;
    WallPictures &pictures() const { return *m_pictures; }

    // Puts the items in the order; items without their size and time read them first when the
    // order needs them. inNameOrder: the items stand as a listing gives them.
    static void SortItems(std::vector<Item> &items, FolderSort sort, bool inNameOrder = false);

Q_SIGNALS:
    // A picture let go was to be read back from the cache, and the cache had none: the video is
    // Pending again and wants a new listing's look.
    void PicturesLost();

private:
    void pictureReloaded(const QString &path, bool found, int side);
    void rebuildRowsOfPaths();

    std::vector<Item> m_items;
    QHash<QString, int> m_rowOfPath;
    BasePictures m_base;
    WallPictures *m_pictures;
    quint64 m_generation = 0;
    std::function<void(const QString &)> m_askInfo;
    QHash<QString, VideoInfo> m_info; // by path: what the engine told of the listed videos
};
