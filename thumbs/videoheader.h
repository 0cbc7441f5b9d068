#pragma once

#include <QSize>
#include <QString>

// The picture size a video's container states in its header, read without the tool: a few
// small reads. A batch is sized by it before the tool has seen the video (the tool keeps every
// input's decoder, with its frame buffers, until its run ends).
//
// Known: MP4 and QuickTime (the largest track header), Matroska and WebM (the first video
// track), AVI (the main header). Any other file, and a damaged or cut header, gives an invalid
// size.
QSize ReadPictureSizeFromHeader(const QString &videoPath);
