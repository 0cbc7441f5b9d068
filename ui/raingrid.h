#pragma once

#include <functional>
#include <vector>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QSize>
#include <QString>

class QPainter;

// One stream of characters in one column of the about box's backdrop.
struct TRainDrop
{
    int Column = 0;     // grid column, fixed for the drop's life
    int Row = 0;        // grid row of the stream's head
    int Speed = 1;      // 1 to 3: the head moves one row every Speed steps
    int Brightness = 0; // 0 to 99
    QChar Char;         // the character drawn at the head in the latest step
};

// The falling characters behind the about box's panels. The grid and the drops live here, apart
// from the window, so that a test can step them; every step is drawn into Surface(), which the
// window shows in its paint event, so the picture survives repaints.
class RainGrid
{
public:
    // Returns a number from 0 to bound - 1, every value equally likely.
    using RandomSource = std::function<int(int bound)>;

    static constexpr int kMaxDrops = 5000;
    static constexpr int kTailLength = 40;

    // Without a source the global generator is used; tests hand in a seeded one.
    explicit RainGrid(RandomSource random = {});

    QString RainText = QStringLiteral("meridale");

    // Starts the backdrop for a window whose outer size is given: the grid keeps that size for
    // the window's whole life.
    void StartRain(QSize outerSize);
    // Clears the surface to the given outer size and restarts the drops on the grid taken at start.
    void SetupMatrix(QSize currentOuterSize);
    void RebuildDrops();
    void AddDrop();
    // One step of the animation: every drop is redrawn, heads move by their speed.
    void RainStep();
    void DrawDropCell(TRainDrop &drop, QChar c);

    static QColor HeadColour(int brightness);
    static QColor TrailColour(int brightness);

    bool started() const { return m_started; }
    const QImage &Surface() const { return m_surface; }
    QImage &Surface() { return m_surface; }
    void SetRandomSource(RandomSource random) { m_random = std::move(random); }
    const std::vector<TRainDrop> &Drops() const { return RainDrops; }
    TRainDrop &Drop(int index) { return RainDrops[index]; }

    int matrixWidth = 0;
    int matrixHeight = 0;
    int charWidth = 8;
    int charHeight = 12;
    int bitmapWidth = 0;
    int bitmapHeight = 0;
    int DropCount = 0;
    int FrameCounter = 0;

private:
    int random(int bound);
    void writeChar(int x, int y, QChar c, const QColor &colour);

    RandomSource m_random;
    std::vector<TRainDrop> RainDrops;
    QImage m_surface;
    QFont m_font;
    QPainter *m_painter = nullptr; // open while a step draws
    bool m_started = false;
};
