#pragma once

#include <QString>

// The cached PNG's own modification time is the time its picture was taken: a video modified
// after it needs a new picture. No entry of the index records a time.

enum class CachedPicture { Missing, Stale, Current };

// Missing when there is no file at pngPath; Stale when the video was modified after the
// picture was written; Current otherwise (also when the video cannot be read: what to do
// then is decided elsewhere).
CachedPicture CheckCachedPicture(const QString &videoPath, const QString &pngPath);

// The modification time of a file in nanoseconds, or -1 when it cannot be read.
qint64 ModifiedTime(const QString &path);

// After a capture: a video dated after its new picture (a clock set wrong, a copy that kept a
// future time) dates the picture with videoTime, the video's time read before the capture, so
// that the video is not captured again at every listing.
void DatePictureNoEarlierThan(const QString &pngPath, qint64 videoTime);
