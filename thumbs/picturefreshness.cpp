#include "thumbs/picturefreshness.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "core/filepath.h"

qint64 ModifiedTime(const QString &path)
{
    struct stat st
    {
    };
    if (::stat(FilePathToBytes(path).constData(), &st) != 0)
        return -1;
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

CachedPicture CheckCachedPicture(const QString &videoPath, const QString &pngPath)
{
    const qint64 picture = ModifiedTime(pngPath);
    if (picture < 0)
        return CachedPicture::Missing;
    return ModifiedTime(videoPath) > picture ? CachedPicture::Stale : CachedPicture::Current;
}

void DatePictureNoEarlierThan(const QString &pngPath, qint64 videoTime)
{
    if (videoTime < 0 || ModifiedTime(pngPath) >= videoTime)
        return;
    const timespec when{time_t(videoTime / 1000000000), long(videoTime % 1000000000)};
    const timespec times[2] = {{0, UTIME_OMIT}, when};
    ::utimensat(AT_FDCWD, FilePathToBytes(pngPath).constData(), times, 0); // best effort
}
