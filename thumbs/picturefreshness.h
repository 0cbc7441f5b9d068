#pragma once

#include <QString>

#include "thumbs/capturefailures.h" // VideoFileStamp

// A picture records the video it was made from: its size and modification time go into the PNG
// as text chunks, the way the freedesktop thumbnail convention does ("Thumb::Size",
// "Thumb::MTime" in seconds, and the nanoseconds beside them). A video whose size or time
// differs is a cache miss, whether it was replaced by a newer file or by an older one. Pictures
// made before they carried the chunks fall back to their own modification time: a video
// modified after the picture needs a new one.

enum class CachedPicture { Missing, Stale, Current };

// Writes the stamp into the PNG file (safely: a temporary file renamed over it). False when the
// file is no PNG or cannot be rewritten; the picture then counts by its own time.
bool StampPicture(const QString &pngPath, const VideoFileStamp &video);

// Judges a cached picture against the video as it is now.
CachedPicture CheckStampedPicture(const QString &pngPath, const VideoFileStamp &video);

// The modification time of a file in nanoseconds, or -1 when it cannot be read.
qint64 ModifiedTime(const QString &path);

// After a capture: a video dated after its new picture (a clock set wrong, a copy that kept a
// future time) dates the picture with videoTime, the video's time read before the capture, so
// that the video is not captured again at every listing.
void DatePictureNoEarlierThan(const QString &pngPath, qint64 videoTime);
