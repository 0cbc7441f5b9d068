#pragma once

#include <QString>

#include "thumbs/capturefailures.h" // VideoFileStamp
#include "thumbs/videoinfo.h"

// A picture records the video it was made from: its size and modification time go into the PNG
// as text chunks, the way the freedesktop thumbnail convention does ("Thumb::Size",
// "Thumb::MTime" in seconds, and the nanoseconds beside them). A video whose size or time
// differs is a cache miss, whether it was replaced by a newer file or by an older one. Pictures
// made before they carried the chunks fall back to their own modification time: a video
// modified after the picture needs a new one.

enum class CachedPicture { Missing, Stale, Current };

// The picture also keeps what the video is (VideoInfo) in a text chunk "X-Clipvane::Info", for
// the list's tooltip; a picture made before it kept one is given one later (AddInfoToPicture).

// Writes the stamp, and the info when known, into the PNG file (safely: a temporary file renamed
// over it). False when the file is no PNG or cannot be rewritten; the picture then counts by its
// own time.
bool StampPicture(const QString &pngPath, const VideoFileStamp &video, const VideoInfo &info = {});

// Judges a cached picture against the video as it is now. With `info`: what the picture keeps of
// the video, unknown when it keeps nothing.
CachedPicture CheckStampedPicture(const QString &pngPath, const VideoFileStamp &video,
                                  VideoInfo *info = nullptr);

// Adds the info to a picture that keeps none, while it is still the current picture of the video
// as it is now; the picture keeps its modification time, by which a picture without a stamp is
// judged. False when nothing was written.
bool AddInfoToPicture(const QString &pngPath, const VideoFileStamp &video, const VideoInfo &info);

// The modification time of a file in nanoseconds, or -1 when it cannot be read.
qint64 ModifiedTime(const QString &path);

// After a capture: a video dated after its new picture (a clock set wrong, a copy that kept a
// future time) dates the picture with videoTime, the video's time read before the capture, so
// that the video is not captured again at every listing.
void DatePictureNoEarlierThan(const QString &pngPath, qint64 videoTime);
