/*
 * Makes a test video whose brightness encodes time, and gives the expected and the measured grey
 * by which a strip's tile can be matched to its moment.
 */
#include "tests/thumbs/scrubramp.h"

#include <QStringList>

#include "tests/thumbs/thumbsfixtures.h"

namespace ThumbsFixtures {

bool MakeRamp(const QString &path, double seconds, int slope, int keyFrameDistance)
{
    // Equal largest and smallest key frame gaps, with scene-cut detection off, keep the key frames
    // evenly spaced.
    return MakeVideoFrom(path,
                         QStringLiteral("color=c=black:s=96x64:r=10:d=%1,format=yuv420p,"
                                        "geq=lum='20+%2*T':cb=128:cr=128")
                             .arg(seconds)
                             .arg(slope),
                         {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-g"),
                          QString::number(keyFrameDistance), QStringLiteral("-keyint_min"),
                          QString::number(keyFrameDistance), QStringLiteral("-sc_threshold"),
                          QStringLiteral("0")});
}

double RampGrey(double luma)
{
    // Limited-range luma spans 16 to 235: at slope 40, second 1 has luma 60, so grey 51.2.
    return (luma - 16) * 255.0 / 219.0;
}

double TileBrightness(const QImage &strip, int tile)
{
    const int side = strip.height();
    // Only the middle third counts, away from the neighbouring tiles: in a strip 90 high, tile 2
    // is read from x = 210 to 239.
    const QImage middle = strip.copy(tile * side + side / 3, side / 3, side / 3, side / 3)
                              .convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    for (int y = 0; y < middle.height(); ++y)
        for (int x = 0; x < middle.width(); ++x)
            sum += qGray(middle.pixel(x, y));
    return sum / (middle.width() * middle.height());
}

} // namespace ThumbsFixtures
