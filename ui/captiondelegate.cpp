#include "ui/captiondelegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

namespace {

// The extension that a shortened caption keeps: from the last dot on, when the dot is not the
// first character and the ending is short enough to be an extension.
QString extensionOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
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
    if (!extension.isEmpty() && text.endsWith(extension)) {
        const int rest = width - metrics.horizontalAdvance(extension);
        const QString stem = text.left(text.size() - extension.size());
        if (rest > metrics.horizontalAdvance(QStringLiteral("W…")))
            return metrics.elidedText(stem, Qt::ElideMiddle, rest) + extension;
    }
    return metrics.elidedText(text, Qt::ElideMiddle, width);
}

} // namespace

QStringList CaptionLines(const QString &name, const QFont &font, int width, int maxLines)
{
    if (name.isEmpty() || width <= 0 || maxLines <= 0)
        return {name};
    QStringList lines;
    QTextLayout layout(name, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qsizetype restStart = name.size();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            // The last line takes the whole rest, shortened when it is too wide.
            restStart = line.textStart();
            break;
        }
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

QSize CaptionDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    QStyledItemDelegate::initStyleOption(&opt, index);
    const QFontMetrics metrics(opt.font);
    const int textHeight = kCaptionLines * metrics.lineSpacing() + 4;
    return QSize(m_itemWidth, opt.decorationSize.height() + textHeight + 8);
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
    if (!(option->features & QStyleOptionViewItem::HasDisplay) || option->rect.isEmpty())
        return;
    // The lines are made here; the style only draws them, centred, without shortening again.
    option->text = ItemCaptionLines(*option, option->text).join(QChar::LineSeparator);
    option->textElideMode = Qt::ElideNone;
}

void CaptionDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const
{
    const QPixmap picture = index.data(Qt::DecorationRole).value<QPixmap>();
    if (picture.isNull()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.icon = QIcon(); // the style lays out the cell and draws the rest; the picture is ours
    const QWidget *widget = option.widget;
    const QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    const QRectF cell = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, widget);
    QSizeF shown = picture.size();
    shown.scale(cell.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(), shown);
    target.moveCenter(cell.center());
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawPixmap(target, picture, QRectF(picture.rect()));
    painter->restore();
}
