#include "thumbs/cachefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "core/filepath.h"

bool OpenCacheFile(const QString &path, QFile &file)
{
    const QByteArray name = FilePathToBytes(path);
    // A look at the entry first: a device or FIFO is never opened at all.
    struct stat entry = {};
    if (::lstat(name.constData(), &entry) != 0 || !S_ISREG(entry.st_mode))
        return false;
    // Replaced between the two calls: no link is followed, no FIFO waits for a writer, and the
    // opened file itself must be a regular one.
    const int fd =
        ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat opened = {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}
