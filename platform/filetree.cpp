#include "platform/filetree.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "core/apperror.h"
#include "core/folderlisting.h"

namespace {

// Empties the folder open as dirFd; every entry is reached relative to its folder's descriptor
// and opened with O_NOFOLLOW, so a link swapped in for a folder is never entered.
void emptyFolder(int dirFd)
{
    struct stat self = {};
    // Removing entries needs write and search permission on their folder.
    if (::fstat(dirFd, &self) == 0 && (self.st_mode & S_IRWXU) != S_IRWXU)
        ::fchmod(dirFd, (self.st_mode & 07777) | S_IRWXU);
    const int listFd = ::dup(dirFd);
    if (listFd < 0)
        return;
    DIR *dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (IsDotOrDotDot(name))
            continue;
        struct stat st = {};
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            int childFd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (childFd < 0 && errno == EACCES) {
                // A folder its owner cannot read is opened up; it was just seen as a folder
                // itself, not a link.
                ::fchmodat(dirFd, name, (st.st_mode & 07777) | S_IRWXU, 0);
                childFd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            }
            if (childFd >= 0) {
                emptyFolder(childFd);
                ::close(childFd);
            }
            ::unlinkat(dirFd, name, AT_REMOVEDIR); // passed over when it cannot go
        } else {
            ::unlinkat(dirFd, name, 0);
        }
    }
    ::closedir(dir);
}

} // namespace

void RemoveFolderTree(const QString &path)
{
    QString folder = path;
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    const QByteArray native = QFile::encodeName(folder);
    struct stat st = {};
    if (folder.isEmpty() || ::lstat(native.constData(), &st) != 0)
        throw AppError(QStringLiteral("The specified path was not found"));
    if (S_ISLNK(st.st_mode)) {
        struct stat target = {};
        if (::stat(native.constData(), &target) != 0 || !S_ISDIR(target.st_mode))
            throw AppError(QStringLiteral("The specified path was not found"));
        // Only the link goes; the folder it points to is not ours to empty.
        ::unlink(native.constData());
        return;
    }
    if (!S_ISDIR(st.st_mode))
        throw AppError(QStringLiteral("The specified path was not found"));
    int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
        ::chmod(native.constData(), (st.st_mode & 07777) | S_IRWXU);
        fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd >= 0) {
        emptyFolder(fd);
        ::close(fd);
    }
    ::rmdir(native.constData());
}
