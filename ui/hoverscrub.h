#pragma once

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>

class FolderItemsModel;
class QEvent;
class QListView;
class QTimer;
class ScrubFrames;
class ThumbnailEngine;

// A frame of a video's scrub strip as a cell draws it.
struct ScrubTile
{
    QPixmap strip; // null: the cell shows its picture
    QRect source;  // the tile within the strip
    double at = 0; // where in the video, 0 (start) to 1 (end)
};

// Hover-scrub on the wall: the mouse moved across a video's picture from its left edge to its
// right edge shows the video's frames from start to end, in the picture's place; leaving the
// picture brings it back. Watches the list's viewport (mouse moves and leaves only: keys, clicks
// and tooltips go on as before) and hands the delegate the frame to draw (Tile).
//
// The frames of the videos on screen are asked for once every picture is in (no capture under
// way), and again after a scroll, a zoom or a new listing has settled (a short timer); the strips
// come
// from ScrubFrames (thumbs/scrubframes.h), read from its cache or made in the background. Off,
// nothing is asked for and the cells show their pictures. Lives on the main thread.
class HoverScrub : public QObject
{
    Q_OBJECT
public:
    HoverScrub(QListView *view, FolderItemsModel *items, ThumbnailEngine *engine,
               QObject *parent = nullptr);
    ~HoverScrub() override;

    void SetEnabled(bool on);
    bool Enabled() const { return m_enabled; }
    // The frame the row's cell shows, -1 for its picture.
    int ShownFrame(int row) const { return row == m_row ? m_frame : -1; }
    ScrubTile Tile(int row) const;
    ScrubFrames &Frames() const { return *m_frames; }
    // Asks for the frames of the videos on screen now (after the settling timer otherwise).
    void AskForScreen();
    // Removes the strips whose pictures left the cache (after the engine's purge).
    void DropUnused();

Q_SIGNALS:
    // The frames of this many videos on screen were asked for (0 while off or while a picture
    // on screen is still to come).
    void Asked(int videos);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void mouseAt(const QPoint &pos);
    void showFrame(int row, int frame);
    QList<int> rowsOnScreen() const;

    QListView *m_view;
    FolderItemsModel *m_items;
    QPointer<ThumbnailEngine> m_engine;
    ScrubFrames *m_frames;
    QTimer *m_settle;
    bool m_enabled = true;
    int m_row = -1;
    int m_frame = -1;
    QPoint m_lastMouse{-1, -1};
    // The hovered strip made ready to draw once, not at every paint of its cell.
    mutable QPixmap m_stripPixmap;
    mutable qint64 m_stripKey = 0;
};
