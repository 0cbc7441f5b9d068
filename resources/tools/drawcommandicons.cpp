// Draws the small menu icons of the file and help commands. Run once by hand when one changes:
//   drawcommandicons <output folder>
// It writes each icon at 16 pixels and at 32 pixels ("@2x"); the PNG files are committed under
// resources/commands.
#include <functional>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

using Drawing = std::function<void(QPainter &)>;

// Every icon is drawn on a 16 by 16 grid and scaled, so both sizes show the same picture.
QImage render(int size, const Drawing &draw)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(size / 16.0, size / 16.0);
    draw(p);
    return image;
}

void exitIcon(QPainter &p)
{
    // An open door with an arrow leading out of it.
    p.setPen(QPen(QColor(0x6B, 0x4A, 0x2B), 1));
    p.setBrush(QColor(0xB9, 0x84, 0x4F));
    p.drawRect(QRectF(2.5, 1.5, 7, 13));
    p.setBrush(QColor(0xE8, 0xD6, 0xB8));
    QPainterPath door;
    door.moveTo(2.5, 1.5);
    door.lineTo(6.5, 3);
    door.lineTo(6.5, 15.5);
    door.lineTo(2.5, 14.5);
    door.closeSubpath();
    p.drawPath(door);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xC6, 0x28, 0x28));
    QPainterPath arrow;
    arrow.moveTo(8, 6.5);
    arrow.lineTo(11.5, 6.5);
    arrow.lineTo(11.5, 4);
    arrow.lineTo(15.5, 8);
    arrow.lineTo(11.5, 12);
    arrow.lineTo(11.5, 9.5);
    arrow.lineTo(8, 9.5);
    arrow.closeSubpath();
    p.drawPath(arrow);
}

void roundSign(QPainter &p, const QColor &fill, const QString &sign)
{
    p.setPen(QPen(fill.darker(140), 1));
    p.setBrush(fill);
    p.drawEllipse(QRectF(1, 1, 14, 14));
    QFont font(QStringLiteral("sans-serif"));
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(1, 1, 14, 14), Qt::AlignCenter, sign);
}

void helpIcon(QPainter &p)
{
    roundSign(p, QColor(0x2E, 0x6C, 0xC4), QStringLiteral("?"));
}

void aboutIcon(QPainter &p)
{
    // The letter i drawn, so that it does not depend on a font's shape.
    p.setPen(QPen(QColor(0x1F, 0x5B, 0x9E), 1));
    p.setBrush(QColor(0x3C, 0x8D, 0xDE));
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(7, 3.5, 2, 2));
    p.drawRoundedRect(QRectF(7, 6.5, 2, 6), 0.6, 0.6);
}

void feedbackIcon(QPainter &p)
{
    // A speech bubble with three dots.
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(1.5, 2.5, 13, 9), 2.5, 2.5);
    QPainterPath tail;
    tail.moveTo(4, 10.5);
    tail.lineTo(4, 14.5);
    tail.lineTo(8, 10.5);
    tail.closeSubpath();
    p.setPen(QPen(QColor(0x2F, 0x7D, 0x32), 1));
    p.setBrush(QColor(0x66, 0xBB, 0x6A));
    p.drawPath(bubble.united(tail));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QRectF(4.5 + i * 3, 6, 1.6, 1.6));
}

void flagIcon(QPainter &p)
{
    // A waving flag on a pole.
    p.setPen(QPen(QColor(0x55, 0x55, 0x55), 1.2));
    p.drawLine(QPointF(2.5, 1.5), QPointF(2.5, 15));
    QPainterPath cloth;
    cloth.moveTo(3, 2);
    cloth.cubicTo(6, 0.5, 9, 3.5, 14.5, 2);
    cloth.lineTo(14.5, 9);
    cloth.cubicTo(9, 10.5, 6, 7.5, 3, 9);
    cloth.closeSubpath();
    p.setPen(QPen(QColor(0xA3, 0x1F, 0x1F), 0.8));
    p.setBrush(QColor(0xE5, 0x39, 0x35));
    p.drawPath(cloth);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const std::pair<const char *, Drawing> icons[] = {{"exit", exitIcon},
                                                      {"help", helpIcon},
                                                      {"feedback", feedbackIcon},
                                                      {"flag", flagIcon},
                                                      {"about", aboutIcon}};
    bool ok = true;
    for (const auto &[name, draw] : icons) {
        ok &= render(16, draw).save(out + u'/' + QLatin1String(name) + QStringLiteral(".png"));
        ok &= render(32, draw).save(out + u'/' + QLatin1String(name) + QStringLiteral("@2x.png"));
    }
    return ok ? 0 : 1;
}
