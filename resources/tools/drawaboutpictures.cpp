// Draws the about box's pictures and the language chooser's flags. Run by hand when one changes:
//   drawaboutpictures <about folder> <flags folder>
// The PNG files it writes are committed under resources/about and resources/flags.
#include <cmath>
#include <functional>

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

// Gives each picture its blank start. A new QImage holds uninitialised memory, so the fill is
// needed even for a transparent background. Premultiplied ARGB is the alpha format QPainter
// handles best.
QImage canvas(int w, int h, QColor fill = Qt::transparent)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

// Builds a closed five-pointed star from ten corners 36 degrees apart, even ones on the outer
// radius and odd ones on the inner. Angles are in degrees and y grows downwards, so the default
// rotation of -90 puts the first tip straight above the centre: with outer 10 it lies at (0, -10)
// from it. An inner radius of about 0.38 of the outer gives the regular star with straight edges
// running from tip to tip; a larger share gives a fatter one.
QPainterPath starPath(QPointF centre, double outer, double inner, double rotation = -90)
{
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const double r = (i % 2) ? inner : outer;
        const double a = (rotation + i * 36) * M_PI / 180;
        const QPointF p(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

// ---- about box

QImage logo()
{
    // Black and opaque, unlike the other pictures, which start out transparent.
    QImage image = canvas(688, 210, Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The mark: three rising bars in a ring.
    QLinearGradient green(0, 30, 0, 180);
    green.setColorAt(0, QColor(0x7C, 0xFF, 0x6A));
    green.setColorAt(1, QColor(0x10, 0x8A, 0x3A));
    // Gradient coordinates are picture coordinates, not relative to a shape, so the ring and the
    // bars share one run of colour: parts at the same height have the same green. The pen is
    // centred on the radius of 72, so the ring covers radii 67 to 77.
    p.setPen(QPen(QBrush(green), 10));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(110, 105), 72, 72);
    p.setPen(Qt::NoPen);
    p.setBrush(green);
    // The bars stand on a common base line at y 150 (110 + 40, 85 + 65, 60 + 90) and are 28 apart,
    // which leaves gaps of 10. To change a height, move the top by the same amount or the base
    // line breaks.
    p.drawRoundedRect(QRectF(72, 110, 18, 40), 4, 4);
    p.drawRoundedRect(QRectF(100, 85, 18, 65), 4, 4);
    p.drawRoundedRect(QRectF(128, 60, 18, 90), 4, 4);
    // The name.
    QFont font(QStringLiteral("Sans Serif"));
    // Sizes are in pixels rather than points, so the text does not depend on the screen's
    // resolution. The glyphs still come from whatever font the system supplies for this family, so
    // the result can differ between machines.
    font.setPixelSize(80);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    p.setFont(font);
    QLinearGradient white(0, 50, 0, 150);
    white.setColorAt(0, Qt::white);
    white.setColorAt(1, QColor(0xB8, 0xC4, 0xCC));
    // Text is painted with the pen's brush, so a gradient pen shades the letters from top to
    // bottom.
    p.setPen(QPen(QBrush(white), 1));
    p.drawText(QRectF(205, 20, 470, 130), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("meridale"));
    // A copy keeps the family; size, weight and spacing are then all set anew, since the large
    // font's values would otherwise carry over.
    QFont small = font;
    small.setPixelSize(22);
    small.setBold(false);
    small.setLetterSpacing(QFont::AbsoluteSpacing, 9);
    p.setFont(small);
    p.setPen(QColor(0x7C, 0xFF, 0x6A));
    p.drawText(QRectF(210, 140, 470, 40), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("SOFTWARE"));
    return image;
}

// Paints from back to front, each shape covering part of those before it: room, tail, body, paws,
// ears, head, then the face. The order is what hides the joints, so a shape moved to another place
// in the sequence shows edges that are now covered. The head, ears and eyes are laid out
// symmetrically about x 160.
QImage cat()
{
    QImage image = canvas(320, 214);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A soft room behind the cat.
    QLinearGradient wall(0, 0, 0, 214);
    wall.setColorAt(0, QColor(0xE9, 0xE1, 0xD4));
    wall.setColorAt(0.7, QColor(0xCF, 0xC3, 0xB0));
    // Two stops this close together make an edge instead of a blend: at a height of 214 the wall
    // ends at about y 150 and the floor colour starts at about y 152.
    wall.setColorAt(0.71, QColor(0x8C, 0x6A, 0x4B));
    wall.setColorAt(1, QColor(0x6E, 0x50, 0x36));
    p.fillRect(image.rect(), wall);
    const QColor fur(0x80, 0x84, 0x8A), dark(0x55, 0x58, 0x5E), light(0xB4, 0xB8, 0xBD);
    // Tail.
    QPainterPath tail;
    // The tail starts inside the body's ellipse, so the body drawn next hides where it is
    // attached.
    tail.moveTo(200, 185);
    tail.cubicTo(270, 195, 290, 150, 262, 120);
    p.setPen(QPen(fur, 16, Qt::SolidLine, Qt::RoundCap));
    // Without this a brush would fill the area between the curve and the line joining its ends;
    // the tail is meant to be a stroke only.
    p.setBrush(Qt::NoBrush);
    p.drawPath(tail);
    p.setPen(Qt::NoPen);
    // Body.
    QRadialGradient body(QPointF(160, 150), 80);
    body.setColorAt(0, light);
    body.setColorAt(1, fur);
    p.setBrush(body);
    p.drawEllipse(QRectF(95, 105, 130, 95));
    // Front paws.
    p.setBrush(light);
    p.drawEllipse(QRectF(122, 186, 30, 18));
    p.drawEllipse(QRectF(168, 186, 30, 18));
    // Ears.
    p.setBrush(fur);
    // Both ears are subpaths of one path. Filling closes each subpath by itself, so the third side
    // needs no line. The right ear mirrors the left about x 160: 112 becomes 208, 118 becomes 202,
    // 150 becomes 170.
    QPainterPath ears;
    ears.moveTo(112, 62);
    ears.lineTo(118, 12);
    ears.lineTo(150, 44);
    ears.moveTo(208, 62);
    ears.lineTo(202, 12);
    ears.lineTo(170, 44);
    p.drawPath(ears);
    p.setBrush(QColor(0xD8, 0xA0, 0xA4));
    QPainterPath inner;
    inner.moveTo(120, 52);
    inner.lineTo(123, 24);
    inner.lineTo(142, 44);
    inner.moveTo(200, 52);
    inner.lineTo(197, 24);
    inner.lineTo(178, 44);
    p.drawPath(inner);
    // Head.
    QRadialGradient head(QPointF(160, 80), 60);
    head.setColorAt(0, light);
    head.setColorAt(1, fur);
    p.setBrush(head);
    // The lower corners of both ears lie inside this ellipse, so the head must come after them to
    // cover their bases.
    p.drawEllipse(QRectF(105, 32, 110, 96));
    // Stripes.
    p.setPen(QPen(dark, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(160, 38), QPointF(160, 56));
    p.drawLine(QPointF(148, 40), QPointF(151, 55));
    p.drawLine(QPointF(172, 40), QPointF(169, 55));
    // The last two stripes are on the flanks: they start at y 140, below the head's lower edge at
    // 128.
    p.drawLine(QPointF(110, 140), QPointF(125, 146));
    p.drawLine(QPointF(210, 140), QPointF(195, 146));
    // Eyes.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x9C, 0xC8, 0x4A));
    p.drawEllipse(QRectF(130, 66, 20, 16));
    p.drawEllipse(QRectF(170, 66, 20, 16));
    p.setBrush(Qt::black);
    // Each pupil shares its eye's centre, (140, 74) on the left and (180, 74) on the right; move
    // them together.
    p.drawEllipse(QRectF(137, 67, 6, 14));
    p.drawEllipse(QRectF(177, 67, 6, 14));
    p.setBrush(Qt::white);
    // The highlights are not mirrored: both sit 2 to the right of their pupil's left edge, as if
    // lit from one side.
    p.drawEllipse(QRectF(139, 69, 2.5, 2.5));
    p.drawEllipse(QRectF(179, 69, 2.5, 2.5));
    // Nose and mouth.
    p.setBrush(QColor(0xC8, 0x7A, 0x80));
    QPainterPath nose;
    nose.moveTo(154, 92);
    nose.lineTo(166, 92);
    nose.lineTo(160, 99);
    nose.closeSubpath();
    p.drawPath(nose);
    p.setPen(QPen(dark, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(160, 99), QPointF(160, 105));
    // Arc angles are in sixteenths of a degree, counted counter-clockwise from three o'clock.
    // Starting at 180 and spanning 180 draws the lower half, and the two halves meet at x 160
    // under the nose.
    p.drawArc(QRectF(150, 99, 10, 10), 180 * 16, 180 * 16);
    p.drawArc(QRectF(160, 99, 10, 10), 180 * 16, 180 * 16);
    // Whiskers.
    p.setPen(QPen(QColor(0xF4, 0xF4, 0xF4), 1.2));
    // Three whiskers a side, fanning outwards: the inner ends are 4 apart and the outer ends 10.
    // For i = -1 the line runs from y 96 to 84, for i = 1 it stays level at 104.
    for (int i = -1; i <= 1; ++i) {
        p.drawLine(QPointF(145, 100 + i * 4), QPointF(92, 94 + i * 10));
        p.drawLine(QPointF(175, 100 + i * 4), QPointF(228, 94 + i * 10));
    }
    return image;
}

// A small light grey triangle pointing down, centred on x 8, with the rest of the picture
// transparent.
QImage arrow()
{
    QImage image = canvas(16, 16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE0, 0xE0, 0xE0));
    QPainterPath triangle;
    triangle.moveTo(3, 5.5);
    triangle.lineTo(13, 5.5);
    triangle.lineTo(8, 11);
    triangle.closeSubpath();
    p.drawPath(triangle);
    return image;
}

QImage appIcon()
{
    // A small wall of thumbnails: the program's own picture.
    QImage image = canvas(32, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x26, 0x2B, 0x33));
    p.drawRoundedRect(QRectF(1, 3, 30, 26), 4, 4);
    const QColor tiles[] = {QColor(0x4A, 0x90, 0xD9), QColor(0x5C, 0xB8, 0x5C),
                            QColor(0xF0, 0xAD, 0x4E), QColor(0xD9, 0x53, 0x4F)};
    // The index gives the column as i % 2 and the row as i / 2. Steps of 13 and 11 are the tile
    // size of 11 by 9 plus a gap of 2, so the last tile starts at (17, 17) and ends at (28, 26),
    // inside the dark frame.
    for (int i = 0; i < 4; ++i) {
        p.setBrush(tiles[i]);
        p.drawRoundedRect(QRectF(4 + (i % 2) * 13, 6 + (i / 2) * 11, 11, 9), 1.5, 1.5);
    }
    p.setBrush(Qt::white);
    QPainterPath play;
    // The play triangle lies on the first tile, which spans (4, 6) to (15, 15), and is centred on
    // its middle height of 10.5.
    play.moveTo(8, 8);
    play.lineTo(13, 10.5);
    play.lineTo(8, 13);
    play.closeSubpath();
    p.drawPath(play);
    return image;
}

// ---- flags, drawn on a 48 by 32 field in the middle of a 48 by 48 picture

using FlagDraw = std::function<void(QPainter &, const QRectF &)>;

// Frames one flag: it clips to the field, lets the given function paint there, then draws the
// outline on top. The functions therefore may paint past the field's edge, and each starts from a
// fresh painter with no brush and antialiasing on.
QImage flag(const FlagDraw &draw)
{
    QImage image = canvas(48, 48);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // One transparent column stays free on each side and 8 rows above and below. Many of the flag
    // functions use fixed pixel offsets that fit this size, so changing it means checking each of
    // them.
    const QRectF field(1, 8, 46, 32);
    p.save();
    p.setClipRect(field);
    draw(p, field);
    // Drops the clip together with any pen, brush or transform the flag function left behind, so
    // none of it reaches the outline.
    p.restore();
    p.setPen(QPen(QColor(0, 0, 0, 90), 1));
    p.setBrush(Qt::NoBrush);
    // A pen 1 wide is centred on its line, so moving the line in by half a pixel makes it cover
    // whole pixels instead of blurring over two. The translucent black keeps flags with white
    // edges visible on a white background.
    p.drawRect(field.adjusted(0.5, 0.5, -0.5, -0.5));
    return image;
}

// Splits the field into equal stripes, top to bottom or, when vertical, left to right, in the
// order of the list. An empty list paints nothing, and the division by n is then never reached.
void stripes(QPainter &p, const QRectF &f, std::initializer_list<QColor> colours, bool vertical)
{
    const int n = int(colours.size());
    int i = 0;
    for (const QColor &c : colours) {
        QRectF part = vertical
                          ? QRectF(f.x() + f.width() * i / n, f.y(), f.width() / n, f.height())
                          : QRectF(f.x(), f.y() + f.height() * i / n, f.width(), f.height() / n);
        // Three stripes in a height of 32 meet at 10.67 and 21.33, between pixels, where
        // antialiasing would let the background show through. Each stripe therefore runs 0.6 too
        // far and the next one paints over the excess; that of the last stripe is left to the
        // caller's clip.
        p.fillRect(part.adjusted(0, 0, 0.6, 0.6), c);
        ++i;
    }
}

// Paints a cross whose upright stands left of the middle, at 36 percent of the width. The bar
// width is in pixels and does not scale with the field. In a field from x 1 and 46 wide, the
// upright is centred on 17.56, so a width of 7 covers 14.06 to 21.06.
void nordicCross(QPainter &p, const QRectF &f, QColor field, QColor cross, double width)
{
    p.fillRect(f, field);
    const double x = f.x() + f.width() * 0.36;
    p.fillRect(QRectF(x - width / 2, f.y(), width, f.height()), cross);
    p.fillRect(QRectF(f.x(), f.center().y() - width / 2, f.width(), width), cross);
}

// Works out all positions from the rectangle, because it is used both for the full field and for
// the much smaller half of the combined flag.
void usFlag(QPainter &p, const QRectF &f)
{
    // Even stripes are red, so with thirteen the first and the last are both red. The extra 0.3 of
    // height closes the antialiased seams.
    for (int i = 0; i < 13; ++i)
        p.fillRect(QRectF(f.x(), f.y() + f.height() * i / 13, f.width(), f.height() / 13 + 0.3),
                   i % 2 ? Qt::white : QColor(0xB2, 0x22, 0x34));
    // The canton is seven stripes high, so its lower edge falls on a stripe boundary.
    const QRectF canton(f.x(), f.y(), f.width() * 0.4, f.height() * 7 / 13);
    p.fillRect(canton, QColor(0x3C, 0x3B, 0x6E));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // Keeps the dots from fading away on a small flag: a height of 32 gives a radius of about
    // 0.78, while a height of 12 would give 0.29 and is raised to 0.35.
    const double r = std::max(0.35, canton.height() / 22);
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 6; ++col) {
            // Odd rows shift by half a step. Dividing by 6.5 leaves room for that: the last dot of
            // an odd row sits at 6 of 6.5 steps, as far from the right edge as the first dot of an
            // even row is from the left.
            const double x = canton.x() + canton.width() * (col + 0.5 + (row % 2) * 0.5) / 6.5;
            const double y = canton.y() + canton.height() * (row + 0.5) / 5;
            p.drawEllipse(QPointF(x, y), r, r);
        }
}

// Layers the crosses, so the order matters: white diagonals, red diagonals, then the white upright
// cross over both, and the red one last. All widths are in thirtieths of the height; at a height
// of 12 the unit is 0.4, the upright white bars are 4 wide and the red ones 2.4. The diagonals'
// pen ends reach beyond the corners and rely on the caller's clip.
void ukFlag(QPainter &p, const QRectF &f)
{
    p.fillRect(f, QColor(0x01, 0x21, 0x69));
    const double u = f.height() / 30;
    p.setPen(QPen(Qt::white, 6 * u));
    p.drawLine(f.topLeft(), f.bottomRight());
    p.drawLine(f.bottomLeft(), f.topRight());
    p.setPen(QPen(QColor(0xC8, 0x10, 0x2E), 2 * u));
    p.drawLine(f.topLeft(), f.bottomRight());
    p.drawLine(f.bottomLeft(), f.topRight());
    p.setPen(Qt::NoPen);
    p.fillRect(QRectF(f.center().x() - 5 * u, f.y(), 10 * u, f.height()), Qt::white);
    p.fillRect(QRectF(f.x(), f.center().y() - 5 * u, f.width(), 10 * u), Qt::white);
    p.fillRect(QRectF(f.center().x() - 3 * u, f.y(), 6 * u, f.height()), QColor(0xC8, 0x10, 0x2E));
    p.fillRect(QRectF(f.x(), f.center().y() - 3 * u, f.width(), 6 * u), QColor(0xC8, 0x10, 0x2E));
}

const QColor red(0xD0, 0x10, 0x20), white(Qt::white), blue(0x00, 0x38, 0xA8),
    green(0x00, 0x8C, 0x45), yellow(0xFF, 0xCE, 0x00), black(Qt::black);

// The two triangles share the diagonal from top right to bottom left. Each flag is painted over
// the whole field and the clip keeps only its own half, so both keep their full proportions.
QImage combinedFlag()
{
    // English: the United States and the United Kingdom, split on the diagonal.
    QImage image = canvas(16, 16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF field(0, 2, 16, 12);
    QPainterPath upper;
    upper.moveTo(field.topLeft());
    upper.lineTo(field.topRight());
    upper.lineTo(field.bottomLeft());
    upper.closeSubpath();
    QPainterPath lower;
    lower.moveTo(field.topRight());
    lower.lineTo(field.bottomRight());
    lower.lineTo(field.bottomLeft());
    lower.closeSubpath();
    p.save();
    p.setClipPath(upper);
    usFlag(p, field);
    p.restore();
    p.save();
    p.setClipPath(lower);
    ukFlag(p, field);
    // The outline depends on this restore. It lifts the triangular clip, and together with the
    // restore after the first half it brings back the empty brush; the white brush set for the
    // stars would otherwise make drawRect fill the whole field.
    p.restore();
    p.setPen(QPen(QColor(0, 0, 0, 90), 1));
    p.drawRect(field.adjusted(0.5, 0.5, -0.5, -0.5));
    return image;
}

// Pairs a flag's file name, without its extension, with the function that paints it. The name is a
// bare pointer, so it must outlive the entry, as the string literals used here do.
struct NamedFlag
{
    const char *name;
    FlagDraw draw;
};

// Adding an entry here is enough to get another picture, since main writes one file per entry.
// Names must be unique, or the later flag overwrites the earlier one's file, and "flag" is already
// taken by the combined picture. Each function gets the field's rectangle and must offset from it,
// as the field does not start at (0, 0).
std::vector<NamedFlag> flags()
{
    std::vector<NamedFlag> list;
    list.push_back({"xx", [](QPainter &p, const QRectF &f) {
                        p.fillRect(f, Qt::white);
                        p.setPen(QPen(QColor(0xC8, 0xC8, 0xC8), 1.5));
                        p.drawLine(f.topLeft(), f.bottomRight());
                        p.drawLine(f.bottomLeft(), f.topRight());
                    }});
    list.push_back({"de", [](QPainter &p, const QRectF &f) {
                        stripes(p, f, {black, QColor(0xDD, 0x00, 0x00), yellow}, false);
                    }});
    list.push_back(
        {"fr", [](QPainter &p, const QRectF &f) {
             stripes(p, f, {QColor(0x00, 0x23, 0x95), white, QColor(0xED, 0x29, 0x39)}, true);
         }});
    list.push_back({"tr", [](QPainter &p, const QRectF &f) {
                        p.fillRect(f, QColor(0xE3, 0x0A, 0x17));
                        p.setPen(Qt::NoPen);
                        QPainterPath moon;
                        // The crescent is a disc with a smaller one cut out. The cut is shifted 2
                        // to the right and ends at 25.4, beyond the disc's own edge at 25, so the
                        // crescent opens to the right and is 3.6 thick on the left.
                        moon.addEllipse(QPointF(f.x() + 17, f.center().y()), 8, 8);
                        QPainterPath bite;
                        bite.addEllipse(QPointF(f.x() + 19, f.center().y()), 6.4, 6.4);
                        p.setBrush(Qt::white);
                        p.drawPath(moon.subtracted(bite));
                        // A rotation of 180 turns the first tip to the left, towards the crescent,
                        // where it ends at 23.5.
                        p.drawPath(starPath(QPointF(f.x() + 27.5, f.center().y()), 4, 1.6, 180));
                    }});
    list.push_back({"al", [](QPainter &p, const QRectF &f) {
                        p.fillRect(f, QColor(0xE4, 0x1E, 0x20));
                        // The black double-headed eagle, simplified.
                        p.setPen(Qt::NoPen);
                        p.setBrush(black);
                        const QPointF c = f.center();
                        QPainterPath eagle;
                        // The outline runs from the top down the right side and back up the left,
                        // each left point mirroring a right one about the centre; change them in
                        // pairs. The two heads are separate discs over the upper edge.
                        eagle.moveTo(c.x(), c.y() - 9);
                        eagle.lineTo(c.x() + 3, c.y() - 5);
                        eagle.lineTo(c.x() + 12, c.y() - 9);
                        eagle.lineTo(c.x() + 8, c.y() + 1);
                        eagle.lineTo(c.x() + 3, c.y() + 3);
                        eagle.lineTo(c.x() + 2, c.y() + 11);
                        eagle.lineTo(c.x(), c.y() + 8);
                        eagle.lineTo(c.x() - 2, c.y() + 11);
                        eagle.lineTo(c.x() - 3, c.y() + 3);
                        eagle.lineTo(c.x() - 8, c.y() + 1);
                        eagle.lineTo(c.x() - 12, c.y() - 9);
                        eagle.lineTo(c.x() - 3, c.y() - 5);
                        eagle.closeSubpath();
                        p.drawPath(eagle);
                        p.drawEllipse(QPointF(c.x() - 4, c.y() - 9), 2.2, 2.2);
                        p.drawEllipse(QPointF(c.x() + 4, c.y() - 9), 2.2, 2.2);
                    }});
    list.push_back(
        {"sa", [](QPainter &p, const QRectF &f) {
             p.fillRect(f, QColor(0x00, 0x6C, 0x35));
             // The creed as a white script line, the sword beneath it.
             p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
             QPainterPath script;
             script.moveTo(f.x() + 10, f.y() + 13);
             for (int i = 0; i < 7; ++i) {
                 const double x = f.x() + 10 + i * 4;
                 // Each piece is 4 wide and starts where the last one ended. The control points
                 // pull up to 8 and then down to 16, which makes the wave, and i % 3 lets the ends
                 // step through heights 12, 11 and 10 so that it looks less regular. No brush is
                 // set, so only the line shows.
                 script.cubicTo(x + 1, f.y() + 8, x + 2, f.y() + 16, x + 4, f.y() + 12 - (i % 3));
             }
             p.drawPath(script);
             p.drawLine(QPointF(f.x() + 11, f.y() + 22), QPointF(f.x() + 37, f.y() + 22));
             p.drawLine(QPointF(f.x() + 14, f.y() + 20), QPointF(f.x() + 14, f.y() + 24));
         }});
    list.push_back(
        {"bg", [](QPainter &p, const QRectF &f) {
             stripes(p, f, {white, QColor(0x00, 0x96, 0x6E), QColor(0xD6, 0x26, 0x12)}, false);
         }});
    list.push_back({"cn", [](QPainter &p, const QRectF &f) {
                        p.fillRect(f, QColor(0xEE, 0x1C, 0x25));
                        p.setPen(Qt::NoPen);
                        p.setBrush(QColor(0xFF, 0xFF, 0x00));
                        // The layout uses units of a twentieth of the height, 1.6 pixels for a
                        // height of 32. The large star's centre is then 8 pixels from the left and
                        // top edges.
                        const double u = f.height() / 20;
                        p.drawPath(
                            starPath(QPointF(f.x() + 5 * u, f.y() + 5 * u), 3 * u, 1.15 * u));
                        // Centres of the small stars, in the same units from the field's top left
                        // corner. Their height also sets the tilt: rows 2, 4, 7 and 9 give
                        // rotations of -66, -42, -6 and 18 degrees, so no two look alike.
                        const QPointF small[] = {{10, 2}, {12, 4}, {12, 7}, {10, 9}};
                        for (const QPointF &s : small)
                            p.drawPath(starPath(QPointF(f.x() + s.x() * u, f.y() + s.y() * u),
                                                1 * u, 0.4 * u, -90 + s.y() * 12));
                    }});
    list.push_back({"tw", [](QPainter &p, const QRectF &f) {
                        p.fillRect(f, QColor(0xFE, 0x00, 0x00));
                        const QRectF canton(f.x(), f.y(), f.width() / 2, f.height() / 2);
                        p.fillRect(canton, QColor(0x00, 0x00, 0x95));
                        p.setPen(Qt::NoPen);
                        p.setBrush(Qt::white);
                        // Two five-pointed stars, one turned by 36 degrees, together give ten
                        // evenly spaced rays. The union makes them a single shape.
                        p.drawPath(starPath(canton.center(), 6, 3.4, -90)
                                       .united(starPath(canton.center(), 6, 3.4, -54)));
                        p.setBrush(QColor(0x00, 0x00, 0x95));
                        // A blue disc with a smaller white one on top leaves a ring 0.6 wide. Its
                        // radius stays below the stars' inner radius of 3.4, so the ring lies
                        // wholly on white.
                        p.drawEllipse(canton.center(), 3.2, 3.2);
                        p.setBrush(Qt::white);
                        p.drawEllipse(canton.center(), 2.6, 2.6);
                    }});
    list.push_back({"cz", [](QPainter &p, const QRectF &f) {
                        stripes(p, f, {white, QColor(0xD7, 0x14, 0x1A)}, false);
                        QPainterPath wedge;
                        // The wedge goes over the finished stripes, with its tip in the centre of
                        // the field where they meet.
                        wedge.moveTo(f.topLeft());
                        wedge.lineTo(f.x() + f.width() / 2, f.center().y());
                        wedge.lineTo(f.bottomLeft());
                        wedge.closeSubpath();
                        p.fillPath(wedge, QColor(0x11, 0x45, 0x7E));
                    }});
    list.push_back(
        {"nl", [](QPainter &p, const QRectF &f) {
             stripes(p, f, {QColor(0xAE, 0x1C, 0x28), white, QColor(0x21, 0x46, 0x8B)}, false);
         }});
    list.push_back({"fi", [](QPainter &p, const QRectF &f) {
                        nordicCross(p, f, white, QColor(0x00, 0x35, 0x80), 7);
                    }});
    list.push_back(
        {"gr", [](QPainter &p, const QRectF &f) {
             const QColor gblue(0x0D, 0x5E, 0xAF);
             // Nine stripes, blue on even numbers, so both outer ones are blue; each runs 0.3 over
             // to hide the seam.
             for (int i = 0; i < 9; ++i)
                 p.fillRect(
                     QRectF(f.x(), f.y() + f.height() * i / 9, f.width(), f.height() / 9 + 0.3),
                     i % 2 ? white : gblue);
             // Both sides come from the height, which makes the canton a square five stripes high.
             // The arms of its cross are one stripe wide.
             const QRectF canton(f.x(), f.y(), f.height() * 5 / 9, f.height() * 5 / 9);
             p.fillRect(canton, gblue);
             const double w = f.height() / 9;
             p.fillRect(QRectF(canton.center().x() - w / 2, canton.y(), w, canton.height()), white);
             p.fillRect(QRectF(canton.x(), canton.center().y() - w / 2, canton.width(), w), white);
         }});
    list.push_back({"il", [](QPainter &p, const QRectF &f) {
                        const QColor iblue(0x00, 0x38, 0xB8);
                        p.fillRect(f, white);
                        p.fillRect(QRectF(f.x(), f.y() + 3, f.width(), 4), iblue);
                        // Mirrors the upper stripe: both are 4 high and leave 3 free towards the
                        // edge.
                        p.fillRect(QRectF(f.x(), f.bottom() - 7, f.width(), 4), iblue);
                        p.setPen(QPen(iblue, 1.3));
                        p.setBrush(Qt::NoBrush);
                        const QPointF c = f.center();
                        const double r = 6;
                        // One triangle points up (corners at -90, 30 and 150 degrees) and the
                        // other is turned by 180. They are outlined without a brush, so that the
                        // second does not cover the lines of the first.
                        for (int k = 0; k < 2; ++k) {
                            QPolygonF t;
                            for (int i = 0; i < 3; ++i) {
                                const double a = (-90 + k * 180 + i * 120) * M_PI / 180;
                                t << QPointF(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
                            }
                            p.drawPolygon(t);
                        }
                    }});
    list.push_back(
        {"hu", [](QPainter &p, const QRectF &f) {
             stripes(p, f, {QColor(0xCE, 0x29, 0x39), white, QColor(0x47, 0x70, 0x50)}, false);
         }});
    list.push_back(
        {"it", [](QPainter &p, const QRectF &f) {
             stripes(p, f, {QColor(0x00, 0x92, 0x46), white, QColor(0xCE, 0x2B, 0x37)}, true);
         }});
    list.push_back({"jp", [](QPainter &p, const QRectF &f) {
                        p.fillRect(f, white);
                        p.setPen(Qt::NoPen);
                        p.setBrush(QColor(0xBC, 0x00, 0x2D));
                        p.drawEllipse(f.center(), f.height() * 0.3, f.height() * 0.3);
                    }});
    list.push_back({"kr", [](QPainter &p, const QRectF &f) {
                        p.fillRect(f, white);
                        const QPointF c = f.center();
                        const double r = 7;
                        p.setPen(Qt::NoPen);
                        // The taegeuk: red above, blue below, with the two small swirls.
                        p.setBrush(QColor(0x00, 0x47, 0xA0));
                        p.drawEllipse(c, r, r);
                        p.setBrush(QColor(0xCD, 0x2E, 0x3A));
                        // The pie runs counter-clockwise from three o'clock through 180 degrees
                        // and so covers the upper half of the blue disc.
                        p.drawPie(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 0, 180 * 16);
                        // Two discs of half the radius turn the straight border into an S: the red
                        // one on the left bulges into the lower half, the blue one on the right
                        // into the upper half. They must come after the pie.
                        p.drawEllipse(QPointF(c.x() - r / 2, c.y()), r / 2, r / 2);
                        p.setBrush(QColor(0x00, 0x47, 0xA0));
                        p.drawEllipse(QPointF(c.x() + r / 2, c.y()), r / 2, r / 2);
                        // The four trigrams at the corners.
                        p.setPen(QPen(black, 1.4));
                        const QPointF corners[] = {{-14, -9}, {14, -9}, {-14, 9}, {14, 9}};
                        for (const QPointF &o : corners) {
                            // Moving the origin to the corner lets the same three bars, at -2.2, 0
                            // and 2.2, serve all four places. Without the save and restore the
                            // shifts and turns would add up from one corner to the next.
                            p.save();
                            p.translate(c + o);
                            p.rotate((o.x() * o.y() > 0) ? 56 : -56);
                            for (int i = -1; i <= 1; ++i)
                                p.drawLine(QPointF(-3, i * 2.2), QPointF(3, i * 2.2));
                            p.restore();
                        }
                    }});
    list.push_back(
        {"ir", [](QPainter &p, const QRectF &f) {
             stripes(p, f, {QColor(0x23, 0x9F, 0x40), white, QColor(0xDA, 0x00, 0x00)}, false);
             p.setPen(QPen(QColor(0xDA, 0x00, 0x00), 1.2));
             p.setBrush(Qt::NoBrush);
             const QPointF c = f.center();
             // From 200 degrees through 140 more, the arc passes the bottom and ends at 340, which
             // leaves it open at the top around the upright line.
             p.drawArc(QRectF(c.x() - 4, c.y() - 4, 8, 8), 200 * 16, 140 * 16);
             p.drawLine(QPointF(c.x(), c.y() - 4), QPointF(c.x(), c.y() + 4));
         }});
    list.push_back({"pl", [](QPainter &p, const QRectF &f) {
                        stripes(p, f, {white, QColor(0xDC, 0x14, 0x3C)}, false);
                    }});
    list.push_back(
        {"br", [](QPainter &p, const QRectF &f) {
             p.fillRect(f, QColor(0x00, 0x9C, 0x3B));
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(0xFF, 0xDF, 0x00));
             QPolygonF diamond;
             diamond << QPointF(f.center().x(), f.y() + 3) << QPointF(f.right() - 4, f.center().y())
                     << QPointF(f.center().x(), f.bottom() - 3)
                     << QPointF(f.x() + 4, f.center().y());
             p.drawPolygon(diamond);
             p.setBrush(QColor(0x00, 0x27, 0x76));
             p.drawEllipse(f.center(), 7, 7);
             p.setPen(QPen(Qt::white, 1.2));
             p.setBrush(Qt::NoBrush);
             // The arc is the top of an ellipse centred 4 below the disc's centre. Running from 50
             // to 130 degrees it is symmetrical, and its ends, about 6.4 to each side and 2.1
             // above the centre, lie just within the disc's radius of 7.
             p.drawArc(QRectF(f.center().x() - 10, f.center().y() - 4, 20, 16), 50 * 16, 80 * 16);
         }});
    list.push_back({"pt", [](QPainter &p, const QRectF &f) {
                        // The border stands at 40 percent of the width. The ring and the shield
                        // are centred on it, so they move along when it changes.
                        const double split = f.x() + f.width() * 0.4;
                        p.fillRect(QRectF(f.x(), f.y(), split - f.x(), f.height()),
                                   QColor(0x04, 0x6A, 0x38));
                        p.fillRect(QRectF(split, f.y(), f.right() - split, f.height()),
                                   QColor(0xDA, 0x29, 0x1C));
                        const QPointF c(split, f.center().y());
                        p.setPen(QPen(QColor(0xFF, 0xE9, 0x00), 1.4));
                        p.setBrush(Qt::NoBrush);
                        p.drawEllipse(c, 6, 6);
                        p.setPen(Qt::NoPen);
                        p.setBrush(white);
                        p.drawRoundedRect(QRectF(c.x() - 3, c.y() - 3.5, 6, 7), 2, 2);
                        p.setBrush(QColor(0xDA, 0x29, 0x1C));
                        p.drawRoundedRect(QRectF(c.x() - 2, c.y() - 2.5, 4, 5), 1.5, 1.5);
                    }});
    list.push_back(
        {"ru", [](QPainter &p, const QRectF &f) {
             stripes(p, f, {white, QColor(0x00, 0x39, 0xA6), QColor(0xD5, 0x2B, 0x1E)}, false);
         }});
    list.push_back(
        {"si", [](QPainter &p, const QRectF &f) {
             stripes(p, f, {white, QColor(0x00, 0x00, 0xFF), QColor(0xFF, 0x00, 0x00)}, false);
             // The shield: blue with white mountain, red edge.
             const QRectF s(f.x() + 9, f.y() + 4, 8, 10);
             QPainterPath shield;
             shield.moveTo(s.topLeft());
             shield.lineTo(s.topRight());
             shield.lineTo(s.right(), s.y() + 6);
             // The sides are straight for the first 6 of 10 pixels; then two curves, each pulled
             // towards a lower corner, meet at the middle of the bottom edge.
             shield.quadTo(s.right(), s.bottom(), s.center().x(), s.bottom());
             shield.quadTo(s.x(), s.bottom(), s.x(), s.y() + 6);
             shield.closeSubpath();
             p.setPen(QPen(QColor(0xFF, 0x00, 0x00), 0.9));
             p.setBrush(QColor(0x00, 0x00, 0xFF));
             p.drawPath(shield);
             p.setPen(Qt::NoPen);
             p.setBrush(white);
             QPolygonF mountain;
             mountain << QPointF(s.x() + 1, s.y() + 8) << QPointF(s.center().x(), s.y() + 4)
                      << QPointF(s.right() - 1, s.y() + 8);
             p.drawPolygon(mountain);
             p.setBrush(QColor(0xFF, 0xDD, 0x00));
             p.drawEllipse(QPointF(s.center().x(), s.y() + 2), 0.8, 0.8);
         }});
    list.push_back({"es", [](QPainter &p, const QRectF &f) {
                        const QColor esRed(0xAA, 0x15, 0x1B);
                        p.fillRect(f, esRed);
                        // The middle band takes half the height and each outer one a quarter: 8,
                        // 16 and 8 pixels in a height of 32.
                        p.fillRect(QRectF(f.x(), f.y() + f.height() / 4, f.width(), f.height() / 2),
                                   QColor(0xF1, 0xBF, 0x00));
                        p.setPen(Qt::NoPen);
                        p.setBrush(esRed);
                        p.drawRoundedRect(QRectF(f.x() + 11, f.center().y() - 4, 6, 8), 2, 2);
                        // A darker shade of the band's own yellow, as the bar would vanish against
                        // it otherwise. The bar ends exactly where the red shape below it begins.
                        p.setBrush(QColor(0xF1, 0xBF, 0x00).darker(130));
                        p.drawRect(QRectF(f.x() + 12, f.center().y() - 6, 4, 2));
                    }});
    list.push_back({"se", [](QPainter &p, const QRectF &f) {
                        nordicCross(p, f, QColor(0x00, 0x6A, 0xA7), QColor(0xFE, 0xCC, 0x00), 6);
                    }});
    list.push_back({"ua", [](QPainter &p, const QRectF &f) {
                        stripes(p, f, {QColor(0x00, 0x57, 0xB7), QColor(0xFF, 0xD7, 0x00)}, false);
                    }});
    list.push_back({"vi", [](QPainter &p, const QRectF &f) {
                        p.fillRect(f, QColor(0xDA, 0x25, 0x1D));
                        p.setPen(Qt::NoPen);
                        p.setBrush(QColor(0xFF, 0xFF, 0x00));
                        // The default rotation puts one tip straight up.
                        p.drawPath(starPath(f.center(), 10, 3.9));
                    }});
    list.push_back({"us", [](QPainter &p, const QRectF &f) { usFlag(p, f); }});
    return list;
}

} // namespace

// Writes all pictures and returns 0 only when every one was saved. Both folders must already
// exist, because saving does not create them. Without arguments everything goes to the current
// folder, and with one argument the flags join the about pictures.
int main(int argc, char **argv)
{
    // Must come before any drawing, since fonts are not available without it. It also takes Qt's
    // own options out of argc and argv, so the folders are read afterwards.
    QGuiApplication app(argc, argv);
    const QString about = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const QString flagFolder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : about;
    bool ok = logo().save(about + "/meridale-logo-big-ai-black.png");
    // The &= does not stop at a failure as && would: the remaining pictures are still written and
    // the failure shows in the exit code.
    ok &= cat().save(about + "/cat.png");
    ok &= arrow().save(about + "/arrow.png");
    ok &= appIcon().save(about + "/appicon.png");
    ok &= combinedFlag().save(flagFolder + "/flag.png");
    for (const NamedFlag &f : flags())
        ok &= flag(f.draw).save(flagFolder + "/" + QLatin1String(f.name) + ".png");
    return ok ? 0 : 1;
}
