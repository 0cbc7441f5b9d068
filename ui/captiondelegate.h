#pragma once

#include <functional>

#include <QStringList>
#include <QStyledItemDelegate>

#include "ui/hoverscrub.h"

class QFont;

// A caption laid out in at most maxLines lines of the given width: wrapped at word boundaries
// (or anywhere in a word too long for a line). When the name needs more lines, the last line is
// shortened in its middle and keeps the name's extension ("Holiday at the beach …012.mp4").
QStringList CaptionLines(const QString &name, const QFont &font, int width, int maxLines = 2);

// A tooltip's text as it should be shown: a text that Qt would take for markup (a file named
// "<h1>clip.mp4") is escaped, so a name never draws a heading or loads a picture it names.
QString PlainToolTipText(const QString &text);

// Draws the list's items from the cell's geometry at the current zoom: the picture scaled into
// the picture square (the view's icon size) at the top of the cell, at most two caption lines in
// the rectangle under it. A selected item's picture is framed and tinted and its caption
// highlighted. Nothing depends on the size of the picture in hand, so a zoom and its way back
// draw the same pixels.
class CaptionDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // Every item is itemWidth wide: its picture over room for two caption lines.
    CaptionDelegate(int itemWidth, QObject *parent);

    static constexpr int kCaptionLines = 2;
    // A new zoom: the view lays its items out again at the new size.
    void SetItemWidth(int width);
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Tooltips show the item's text as plain text.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
    // The caption lines an item of the given width shows.
    static QStringList ItemCaptionLines(const QStyleOptionViewItem &option, const QString &name);
    // The square a cell's picture is drawn into, and the rectangle of its caption below it.
    static QRect PictureSquare(const QRect &cell, int side);
    static QRect CaptionRect(const QRect &cell, int side);
    // A video's frame drawn in its picture's place while the mouse scrubs across it, with a
    // thin mark at the cell's bottom where in the video the frame is.
    void SetTileSource(std::function<ScrubTile(int row)> source) { m_tiles = std::move(source); }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    void paintCaption(QPainter *painter, const QStyleOptionViewItem &option,
                      const QRect &area) const;
    void paintTile(QPainter *painter, const ScrubTile &tile, const QRectF &square,
                   const QStyleOptionViewItem &option) const;
    int m_itemWidth;
    std::function<ScrubTile(int row)> m_tiles;
};
