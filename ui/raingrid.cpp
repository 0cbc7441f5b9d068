/*
 * Animates columns of falling characters on an off-screen image. StartRain fixes the grid from the
 * window's size, then SetupMatrix clears the image and refills the drops; RainStep must come after
 * that. Each step draws every drop at its present row and then moves the heads that are due. The
 * image carries the picture from step to step, so a step paints only the cells it changes.
 */
#include "ui/raingrid.h"

#include <QPainter>
#include <QRandomGenerator>

RainGrid::RainGrid(RandomSource random) : m_random(std::move(random))
{
    RainDrops.reserve(kMaxDrops);
    m_font.setPixelSize(12);
}

int RainGrid::random(int bound)
{
    // Also covers a grid with no rows, where the bound is 0 and no number could be drawn.
    if (bound <= 1)
        return 0;
    if (m_random)
        return m_random(bound);
    return static_cast<int>(QRandomGenerator::global()->bounded(bound));
}

void RainGrid::StartRain(QSize outerSize)
{
    FrameCounter = 0;
    bitmapWidth = outerSize.width();
    bitmapHeight = outerSize.height();
    m_started = true;
    SetupMatrix(outerSize);
}

void RainGrid::SetupMatrix(QSize currentOuterSize)
{
    // At least one pixel each way, because a painter cannot open on a null image.
    m_surface = QImage(currentOuterSize.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    m_surface.fill(Qt::black);
    charWidth = 8;
    charHeight = 12;
    // The grid comes from the size stored by StartRain, not from the argument: 400 x 300 gives 50
    // columns and 25 rows.
    matrixWidth = bitmapWidth / charWidth;
    matrixHeight = bitmapHeight / charHeight;
    RebuildDrops();
}

void RainGrid::RebuildDrops()
{
    DropCount = 0;
    RainDrops.clear();
    const int wanted = matrixWidth * 2;
    for (int i = 0; i < wanted; ++i)
        AddDrop();
}

void RainGrid::AddDrop()
{
    if (DropCount >= kMaxDrops || matrixWidth < 1)
        return;
    TRainDrop drop;
    // Drops are dealt out column by column: with 50 columns, drops 0 and 50 both fall in column 0.
    drop.Column = DropCount % matrixWidth;
    drop.Row = random(matrixHeight);
    drop.Speed = random(3) + 1;
    drop.Brightness = random(100);
    RainDrops.push_back(drop);
    ++DropCount;
}

void RainGrid::RainStep()
{
    QPainter painter(&m_surface);
    painter.setFont(m_font);
    // Shared with DrawDropCell for the whole step, since an image takes only one painter at a
    // time. It is reset below before the local painter goes away.
    m_painter = &painter;
    for (int i = 0; i < DropCount; ++i) {
        TRainDrop &drop = RainDrops[i];
        const QChar c = RainText.isEmpty() ? QChar(u' ') : RainText.at(random(RainText.size()));
        DrawDropCell(drop, c);
        // A higher Speed is slower: 3 moves the head on frames 0, 3, 6 and so on. With 25 rows the
        // head runs on to row 26, then restarts at 0 in the same column.
        if (FrameCounter % drop.Speed == 0) {
            ++drop.Row;
            if (drop.Row > matrixHeight + 1) {
                drop.Row = 0;
                drop.Speed = random(3) + 1;
                drop.Brightness = random(100);
            }
        }
    }
    m_painter = nullptr;
    ++FrameCounter;
}

void RainGrid::DrawDropCell(TRainDrop &drop, QChar c)
{
    if (!m_painter) {
        // A single cell drawn outside a step, as a test does.
        QPainter painter(&m_surface);
        painter.setFont(m_font);
        m_painter = &painter;
        DrawDropCell(drop, c);
        m_painter = nullptr;
        return;
    }
    drop.Char = c;
    const int x = drop.Column * charWidth;
    // Streams are at most kTailLength rows long: the cell that far above the head turns black,
    // wrapping round the grid's rows.
    int erase = drop.Row - kTailLength;
    // A short grid may need several turns: with 25 rows and the head at 5, -35 becomes -9 and then
    // 17.
    while (erase < 0)
        erase += matrixHeight + 1;
    m_painter->fillRect(QRect(x, erase * charHeight, charWidth, charHeight), Qt::black);
    if (drop.Row > 0)
        writeChar(x, (drop.Row - 1) * charHeight, c, TrailColour(drop.Brightness));
    // The head's character is also written one row above, in the dimmer colour, replacing the
    // bright one left there.
    writeChar(x, drop.Row * charHeight, c, HeadColour(drop.Brightness));
}

void RainGrid::writeChar(int x, int y, QChar c, const QColor &colour)
{
    // Characters are written on an opaque black cell, so the previous one disappears.
    const QFontMetrics metrics(m_font);
    const QString text(c);
    const int width = std::max(charWidth, metrics.horizontalAdvance(text));
    const QRect cell(x, y, width, charHeight);
    m_painter->fillRect(cell, Qt::black);
    m_painter->setPen(colour);
    m_painter->drawText(cell, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
}

namespace {
QColor shade(int b)
{
    return QColor(b * 150 / 255, b, b * 100 / 255);
}
} // namespace

QColor RainGrid::HeadColour(int brightness)
{
    // Brightness 99 gives 252 and the colour (148, 252, 98); the trail takes a third, 84, giving
    // (49, 84, 32).
    return shade(brightness * 255 / 100);
}

QColor RainGrid::TrailColour(int brightness)
{
    return shade(brightness * 255 / 100 / 3);
}
