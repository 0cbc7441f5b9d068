#pragma once

#include <QImage>
#include <QString>

// The scrub tests' video: its brightness tells the time a frame is from.
namespace ThumbsFixtures {

// A video whose luma grows with time: 20 + `slope` per second, at 10 frames a second with a key
// frame every `keyFrameDistance` frames (half a second by default).
bool MakeRamp(const QString &path, double seconds, int slope = 40, int keyFrameDistance = 5);

// The grey a tile of the ramp shows for its luma once turned into full-range RGB.
double RampGrey(double luma);

// The mean grey of the middle of a strip's tile (its tiles are its height square).
double TileBrightness(const QImage &strip, int tile);

} // namespace ThumbsFixtures
