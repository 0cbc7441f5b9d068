#pragma once

#include <QStringList>
#include <QStyledItemDelegate>

class QFont;

// A caption laid out in at most maxLines lines of the given width: wrapped at word boundaries
// (or anywhere in a word too long for a line). When the name needs more lines, the last line is
// shortened in its middle and keeps the name's extension ("Holiday at the beach …012.mp4").
QStringList CaptionLines(const QString &name, const QFont &font, int width, int maxLines = 2);

// Draws the list's items as a picture over a caption of at most two lines.
class CaptionDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // Every item is itemWidth wide: its picture over room for two caption lines.
    CaptionDelegate(int itemWidth, QObject *parent);

    static constexpr int kCaptionLines = 2;
    void SetItemWidth(int width) { m_itemWidth = width; }
    // The picture fills its cell at the screen's device pixels whatever its own size: a zoom
    // shows the pictures in hand at once, larger or smaller, until sharper copies arrive.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The caption lines an item of the given width shows.
    static QStringList ItemCaptionLines(const QStyleOptionViewItem &option, const QString &name);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    int m_itemWidth;
};
