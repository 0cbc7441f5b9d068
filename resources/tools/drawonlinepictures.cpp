// Draws the pictures of the online windows (new-version notice, feedback form). Run by hand
// when a picture changes:
//   drawonlinepictures <output folder>
// The PNG files it writes are committed under resources/online.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

QImage canvas(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A dark cross on a transparent ground: the close button of the notice.
QImage drawClose()
{
    QImage image = canvas(16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 4), QPointF(12, 12));
    p.drawLine(QPointF(12, 4), QPointF(4, 12));
    return image;
}

// A round yellow face; smiling draws the mouth curving up, otherwise down.
QImage drawFace(bool smiling)
{
    QImage image = canvas(32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient fill(QPointF(12, 11), 20);
    fill.setColorAt(0, smiling ? QColor(0xFF, 0xE8, 0x6A) : QColor(0xCF, 0xE0, 0xF5));
    fill.setColorAt(1, smiling ? QColor(0xF2, 0xB8, 0x1C) : QColor(0x7E, 0xA2, 0xCF));
    p.setPen(QPen(smiling ? QColor(0xA8, 0x70, 0x00) : QColor(0x35, 0x55, 0x85), 1.5));
    p.setBrush(fill);
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x30, 0x25, 0x10));
    p.drawEllipse(QRectF(10, 10, 3.5, 5));
    p.drawEllipse(QRectF(18.5, 10, 3.5, 5));
    p.setPen(QPen(QColor(0x30, 0x25, 0x10), 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath mouth;
    if (smiling) {
        mouth.moveTo(9, 19);
        mouth.quadTo(16, 26, 23, 19);
    } else {
        mouth.moveTo(10, 24);
        mouth.quadTo(16, 18, 22, 24);
    }
    p.drawPath(mouth);
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    bool ok = drawClose().save(folder + QStringLiteral("/newver-close.png"));
    ok = drawFace(true).save(folder + QStringLiteral("/face-smile.png")) && ok;
    ok = drawFace(false).save(folder + QStringLiteral("/face-sad.png")) && ok;
    return ok ? 0 : 1;
}
