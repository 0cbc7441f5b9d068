/*
 * Lays out, sizes and paints the items of a list view, and shows their tooltips. For painting,
 * initStyleOption has CaptionLines break the name and puts the lines into the option's text,
 * joined by line separators; paint places the picture or the scrub tile and the selection, and
 * paintCaption splits the text at those separators again. sizeHint, PictureSquare and CaptionRect
 * share the same gaps and picture side, so a change to one of them has to be matched in the
 * others.
 */
#include "ui/captiondelegate.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>

QString PlainToolTipText(const QString &text)
{
    // Escaped text still has to be shown as rich text, or the escapes themselves would appear,
    // hence the paragraph around it. Its pre style keeps the line breaks of a tooltip with several
    // lines, which HTML would fold into spaces.
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

bool CaptionDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = index.data(Qt::ToolTipRole).toString();
    // An item without a text also takes down the tip still showing for the item before it.
    if (text.isEmpty()) {
        QToolTip::hideText();
        return false;
    }
    // Given the item's rectangle, Qt hides the tip once the cursor leaves it.
    QToolTip::showText(event->globalPos(), PlainToolTipText(text), view, option.rect);
    return true;
}

namespace {

// The extension that a shortened caption keeps: from the last dot on, when the dot is not the
// first character and the ending is short enough to be an extension.
QString extensionOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // The dot counts towards the 8: ".torrent" just passes, ".download" does not. No dot gives -1
    // and a name like ".profile" gives 0, so neither has an extension.
    if (dot <= 0 || name.size() - dot > 8)
        return {};
    return name.mid(dot);
}

// The text of a line shortened in the middle so that its end (and the extension) stays.
QString shortenedKeepingExtension(const QString &text, const QString &extension,
                                  const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // The wrap may have split the extension itself, leaving for example "p4" as the rest; such a
    // text is shortened as a whole below.
    if (!extension.isEmpty() && text.endsWith(extension)) {
        const int rest = width - metrics.horizontalAdvance(extension);
        const QString stem = text.left(text.size() - extension.size());
        // The stem gets what the extension leaves. With no room for even a wide letter and the
        // ellipsis, keeping the extension would leave nothing of the name.
        if (rest > metrics.horizontalAdvance(QStringLiteral("W…")))
            return metrics.elidedText(stem, Qt::ElideMiddle, rest) + extension;
    }
    return metrics.elidedText(text, Qt::ElideMiddle, width);
}

} // namespace

QStringList CaptionLines(const QString &name, const QFont &font, int width, int maxLines)
{
    // Without a usable width the name comes back unbroken, as a single line; an empty name gives
    // one empty line.
    if (name.isEmpty() || width <= 0 || maxLines <= 0)
        return {name};
    QStringList lines;
    QTextLayout layout(name, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    // The end of the name means that no rest is left over; it stays so when the name fits into
    // fewer than maxLines lines.
    qsizetype restStart = name.size();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides where the line ends, so it must be set before the line's start and
        // length are read and before the next line is created.
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            // The last line takes the whole rest, shortened when it is too wide.
            restStart = line.textStart();
            break;
        }
        // The space at a wrap belongs to the line before it and would push the centred text off
        // its middle.
        lines << name.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (restStart < name.size())
        lines << shortenedKeepingExtension(name.mid(restStart).trimmed(), extensionOf(name),
                                           QFontMetrics(font), width);
    return lines;
}

CaptionDelegate::CaptionDelegate(int itemWidth, QObject *parent)
    : QStyledItemDelegate(parent), m_itemWidth(itemWidth)
{}

namespace {

constexpr int kPictureTop = 4; // above the picture square
constexpr int kCaptionGap = 4; // between the square and the caption

// The picture square's side: the view's icon size, whatever the size of the pictures in hand.
int pictureSide(const QStyleOptionViewItem &option)
{
    if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
        if (view->iconSize().isValid())
            return view->iconSize().height();
    return option.decorationSize.height();
}

} // namespace

void CaptionDelegate::SetItemWidth(int width)
{
    // Setting the same width again must not cost the view a new layout.
    if (width == m_itemWidth)
        return;
    m_itemWidth = width;
    Q_EMIT sizeHintChanged(QModelIndex());
}

QSize CaptionDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Q_UNUSED(index);
    const QFontMetrics metrics(option.font);
    // Room for both lines is kept even for a one-line name, so the cells are equally high. With a
    // line spacing of 16 and a side of 128 the text takes 36 and the cell 4 + 128 + 4 + 36 + 4 =
    // 176.
    const int textHeight = kCaptionLines * metrics.lineSpacing() + 4;
    return QSize(m_itemWidth, kPictureTop + pictureSide(option) + kCaptionGap + textHeight + 4);
}

QRect CaptionDelegate::PictureSquare(const QRect &cell, int side)
{
    return QRect(cell.x() + (cell.width() - side) / 2, cell.y() + kPictureTop, side, side);
}

QRect CaptionDelegate::CaptionRect(const QRect &cell, int side)
{
    const int top = cell.y() + kPictureTop + side + kCaptionGap;
    // QRect's bottom is its last row, hence the + 1: in a cell 176 high with a side of 128 the
    // caption starts at 136 and is 40 high. A cell too short for a caption gives height 0, not a
    // negative one.
    return QRect(cell.x(), top, cell.width(), std::max(0, cell.bottom() + 1 - top));
}

QStringList CaptionDelegate::ItemCaptionLines(const QStyleOptionViewItem &option,
                                              const QString &name)
{
    const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    return CaptionLines(name, option.font, option.rect.width() - 2 * margin, kCaptionLines);
}

void CaptionDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Without a display text or a cell width there is nothing to wrap, and the text stays as the
    // base class set it.
    if (!(option->features & QStyleOptionViewItem::HasDisplay) || option->rect.isEmpty())
        return;
    option->text = ItemCaptionLines(*option, option->text).join(QChar::LineSeparator);
    option->textElideMode = Qt::ElideNone;
}

void CaptionDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The side comes from the view's own option, because the base initStyleOption may set
    // decorationSize in the copy to the pixmap's size.
    const int side = pictureSide(option);
    const QRectF square = PictureSquare(option.rect, side);
    const QPixmap picture = index.data(Qt::DecorationRole).value<QPixmap>();
    QRectF shown = square;
    const ScrubTile tile = m_tiles ? m_tiles(index.row()) : ScrubTile();
    painter->save();
    if (!picture.isNull()) {
        // Measured in device-independent pixels, so a high-DPI picture is not taken for a larger
        // one. A 320 x 180 picture becomes 128 x 72 in a square of 128, with 28 free above and
        // below.
        QSizeF size = picture.deviceIndependentSize();
        size.scale(square.size(), Qt::KeepAspectRatio);
        shown = QRectF(QPointF(), size);
        shown.moveCenter(square.center());
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // A tile replaces the picture, but the picture's rectangle is still worked out, since the
        // selection is drawn around it.
        if (tile.strip.isNull())
            painter->drawPixmap(shown, picture, QRectF(picture.rect()));
    }
    if (!tile.strip.isNull())
        paintTile(painter, tile, square, opt);
    if (opt.state & QStyle::State_Selected) {
        // The picture itself shows the selection: a tint over it and a frame around it.
        const QPalette::ColorGroup group =
            opt.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        QColor tint = opt.palette.color(group, QPalette::Highlight);
        // The pen takes the colour before its alpha is lowered: the frame stays solid and only the
        // fill is see-through.
        painter->setPen(QPen(tint, 2));
        tint.setAlpha(70);
        painter->setBrush(tint);
        // A pen 2 wide is centred on the outline; moving it in by 1 keeps the frame within the
        // picture.
        painter->drawRect(shown.adjusted(1, 1, -1, -1));
    }
    painter->restore();
    paintCaption(painter, opt, CaptionRect(option.rect, side));
}

void CaptionDelegate::paintTile(QPainter *painter, const ScrubTile &tile, const QRectF &square,
                                const QStyleOptionViewItem &option) const
{
    // The tile is the frame fitted into the square as the picture is: it lands in its place.
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawPixmap(square, tile.strip, QRectF(tile.source));
    const QRectF cell = option.rect;
    // The track is the cell's last two pixel rows, 2 in from either side. In a cell 160 wide it is
    // 156 long, and a tile.at of 0.25 fills 39 of it.
    const QRectF track(cell.left() + 2, cell.bottom() - 2, cell.width() - 4, 2);
    QColor mark = option.palette.color(QPalette::Active, QPalette::Highlight);
    painter->fillRect(track, QColor(mark.red(), mark.green(), mark.blue(), 60));
    painter->fillRect(QRectF(track.left(), track.top(), track.width() * tile.at, track.height()),
                      mark);
}

void CaptionDelegate::paintCaption(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QRect &area) const
{
    if (option.text.isEmpty())
        return;
    const QStringList lines = option.text.split(QChar::LineSeparator);
    const QFontMetrics metrics(option.font);
    int width = 0;
    for (const QString &line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    // The highlight hugs the widest line, up to the cell's width: lines of 100 and 60 in a cell of
    // 160 give a box 106 wide, starting 27 in.
    QRect text(0, 0, std::min(area.width(), width + 6),
               int(lines.size()) * metrics.lineSpacing() + 2);
    text.moveTop(area.top());
    text.moveLeft(area.left() + (area.width() - text.width()) / 2);
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group =
        option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    painter->save();
    painter->setFont(option.font);
    if (selected)
        painter->fillRect(text, option.palette.color(group, QPalette::Highlight));
    painter->setPen(
        option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    QRect line(area.left(), text.top() + 1, area.width(), metrics.lineSpacing());
    for (const QString &part : lines) {
        painter->drawText(line, Qt::AlignHCenter | Qt::AlignTop, part);
        line.translate(0, metrics.lineSpacing());
    }
    painter->restore();
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        // The copy also brings the whole cell's rectangle, so the caption's own is set after it.
        focus.QStyleOption::operator=(option);
        focus.rect = text;
        focus.backgroundColor =
            option.palette.color(group, selected ? QPalette::Highlight : QPalette::Window);
        const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, option.widget);
    }
}
