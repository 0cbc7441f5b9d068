#pragma once

#include <QString>

class QFile;

// The largest side of a picture the cache holds: no thumbnail size or cell the program captures
// at is larger. A cached PNG whose header claims more is no picture of ours and is not decoded.
constexpr int kLargestPictureSide = 4096;

// Opens a file of the thumbnail cache for reading. Anyone may put anything into temp/: only a
// regular file is read, never through a symbolic link, and never in a way that can wait (a
// FIFO, socket or device in a picture's place would hold a reading thread for good). False for
// anything else, and the file stays closed.
bool OpenCacheFile(const QString &path, QFile &file);
