// Draws the program's base pictures and small icons. Run once by hand when a picture changes:
//   drawpictures <output folder>
// The PNG files it writes are committed under resources/pictures.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QLinearGradient>

namespace {

// A new QImage holds arbitrary pixel values until it is filled, so without the clear the parts a
// drawing leaves alone would show garbage.
QImage canvas(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void drawFolder(QPainter &p, double s)
{
    // An open yellow folder: back with its tab, then the front flap tilted open.
    QPainterPath back;
    back.moveTo(8 * s, 26 * s);
    back.lineTo(46 * s, 26 * s);
    back.lineTo(54 * s, 34 * s);
    back.lineTo(120 * s, 34 * s);
    back.lineTo(120 * s, 108 * s);
    back.lineTo(8 * s, 108 * s);
    back.closeSubpath();
    QLinearGradient backFill(0, 26 * s, 0, 108 * s);
    backFill.setColorAt(0, QColor(0xE8, 0xB0, 0x2A));
    backFill.setColorAt(1, QColor(0xC8, 0x8E, 0x12));
    p.setPen(QPen(QColor(0x9A, 0x6A, 0x08), 2 * s));
    p.setBrush(backFill);
    p.drawPath(back);
    // The sheet of paper has no outline and is slightly see-through. It spans 40 to 90, but the
    // flap painted next starts at 52, so only its top strip stays fully in view.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawRect(QRectF(18 * s, 40 * s, 92 * s, 50 * s));
    QPainterPath front;
    front.moveTo(20 * s, 52 * s);
    front.lineTo(126 * s, 52 * s);
    front.lineTo(114 * s, 108 * s);
    front.lineTo(8 * s, 108 * s);
    front.closeSubpath();
    QLinearGradient frontFill(0, 52 * s, 0, 108 * s);
    frontFill.setColorAt(0, QColor(0xFF, 0xD6, 0x5A));
    frontFill.setColorAt(1, QColor(0xF2, 0xB8, 0x2C));
    p.setPen(QPen(QColor(0x9A, 0x6A, 0x08), 2 * s));
    p.setBrush(frontFill);
    p.drawPath(front);
}

QImage folder(int size)
{
    QImage image = canvas(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The divisor must be a floating-point number: 32 / 128 in integers is 0, which would collapse
    // the whole drawing into one point.
    drawFolder(p, size / 128.0);
    return image;
}

QImage video()
{
    // A strip of film with a play sign.
    QImage image = canvas(128);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x26, 0x2B, 0x33));
    p.drawRoundedRect(QRectF(10, 22, 108, 84), 8, 8);
    p.setBrush(QColor(0xE9, 0xEC, 0xF0));
    // Holes start 14.5 apart, so the seventh runs from 103 to 111 and ends inside the strip, whose
    // right edge is 118. The rows at 27 to 34 and 94 to 101 leave the screen between 40 and 88
    // clear.
    for (int i = 0; i < 7; ++i) {
        p.drawRoundedRect(QRectF(16 + i * 14.5, 27, 8, 7), 1.5, 1.5);
        p.drawRoundedRect(QRectF(16 + i * 14.5, 94, 8, 7), 1.5, 1.5);
    }
    QLinearGradient screen(0, 40, 0, 88);
    screen.setColorAt(0, QColor(0x4A, 0x90, 0xD9));
    screen.setColorAt(1, QColor(0x2C, 0x5E, 0xA8));
    p.setBrush(screen);
    p.drawRect(QRectF(16, 40, 96, 48));
    QPainterPath play;
    play.moveTo(54, 49);
    play.lineTo(80, 64);
    play.lineTo(54, 79);
    play.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(play);
    return image;
}

QImage emptyPage()
{
    // A blank grey page with a folded corner.
    QImage image = canvas(128);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath page;
    page.moveTo(26, 8);
    page.lineTo(80, 8);
    page.lineTo(104, 32);
    page.lineTo(104, 120);
    page.lineTo(26, 120);
    page.closeSubpath();
    p.setPen(QPen(QColor(0x8A, 0x8F, 0x96), 2));
    p.setBrush(QColor(0xEE, 0xEF, 0xF1));
    p.drawPath(page);
    // The fold shares the points (80, 8) and (104, 32) with the page's cut corner and keeps the
    // same pen, so both must change together or a gap shows.
    QPainterPath fold;
    fold.moveTo(80, 8);
    fold.lineTo(80, 32);
    fold.lineTo(104, 32);
    fold.closeSubpath();
    p.setBrush(QColor(0xC9, 0xCC, 0xD1));
    p.drawPath(fold);
    return image;
}

QImage upArrow()
{
    QImage image = canvas(16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2E, 0x6C, 0xC4));
    QPainterPath arrow;
    // The outline mirrors about x = 8: the head reaches from 1.5 to 14.5 and the shaft from 5.5 to
    // 10.5.
    arrow.moveTo(8, 1.5);
    arrow.lineTo(14.5, 8.5);
    arrow.lineTo(10.5, 8.5);
    arrow.lineTo(10.5, 14.5);
    arrow.lineTo(5.5, 14.5);
    arrow.lineTo(5.5, 8.5);
    arrow.lineTo(1.5, 8.5);
    arrow.closeSubpath();
    p.drawPath(arrow);
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    // The folder must exist already, because QImage::save creates no directories and returns
    // false. The &= below does not short-circuit, so one failed picture does not stop the later
    // ones, yet the exit code still becomes 1.
    bool ok = folder(128).save(out + "/folder128.png");
    ok &= video().save(out + "/video128.png");
    ok &= emptyPage().save(out + "/empty.png");
    ok &= upArrow().save(out + "/up-arrow.png");
    ok &= folder(32).save(out + "/folder32.png");
    return ok ? 0 : 1;
}
