#include "platform/trash.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QUrl>

#include "core/filepath.h"

// QFile::moveToTrash is not used: in Qt 6.4 it retries without end when the information file
// cannot be created (a name near the file system's length limit, an unwritable info folder),
// and it picks the home trash by the device of $HOME rather than of $XDG_DATA_HOME.

namespace {

constexpr int kMaxNameBytes = 255;
const QByteArray kInfoSuffix = QByteArrayLiteral(".trashinfo");

bool sameDevice(const QByteArray &a, const QByteArray &b)
{
    struct stat sa = {};
    struct stat sb = {};
    return ::stat(a.constData(), &sa) == 0 && ::stat(b.constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev;
}

// A trash folder with its files/ and info/ sub-folders, created when missing; empty when it
// cannot be had.
QString prepareTrash(const QString &trash)
{
    if (!QFileInfo(trash).isDir())
        ::mkdir(FilePathToBytes(trash).constData(), 0700);
    if (!QFileInfo(trash).isDir())
        return QString();
    ::mkdir(FilePathToBytes(trash + QStringLiteral("/files")).constData(), 0700);
    ::mkdir(FilePathToBytes(trash + QStringLiteral("/info")).constData(), 0700);
    if (!QFileInfo(trash + QStringLiteral("/files")).isDir() ||
        !QFileInfo(trash + QStringLiteral("/info")).isDir())
        return QString();
    return trash;
}

struct TrashPlace
{
    QString folder;
    QString topDir; // set for a trash at the top of a file system: Path= is relative to it
};

TrashPlace findTrash(const QString &absolutePath)
{
    const QByteArray parent = FilePathToBytes(QFileInfo(absolutePath).absolutePath());
    QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QDir().mkpath(dataHome);
    if (sameDevice(parent, FilePathToBytes(dataHome))) {
        const QString home = prepareTrash(dataHome + QStringLiteral("/Trash"));
        return home.isEmpty() ? TrashPlace{} : TrashPlace{home, QString()};
    }
    const QString top = QStorageInfo(QFileInfo(absolutePath).absolutePath()).rootPath();
    if (top.isEmpty())
        return {};
    const QString topDir = top.endsWith(u'/') ? top.chopped(1) : top;
    const QString uid = QString::number(::getuid());
    // An administrator's shared $topdir/.Trash is used only when it is a real folder with the
    // sticky bit, as the trash rules demand.
    const QString shared = topDir + QStringLiteral("/.Trash");
    struct stat st = {};
    if (::lstat(FilePathToBytes(shared).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
        (st.st_mode & S_ISVTX)) {
        const QString own = prepareTrash(shared + u'/' + uid);
        if (!own.isEmpty() && sameDevice(parent, FilePathToBytes(own)))
            return {own, topDir};
    }
    const QString own = prepareTrash(topDir + QStringLiteral("/.Trash-") + uid);
    if (!own.isEmpty() && sameDevice(parent, FilePathToBytes(own)))
        return {own, topDir};
    return {};
}

// The name without its last characters so that name + suffix fits in one directory entry.
QString fittingName(const QString &name, int reservedBytes)
{
    QString fitted = name;
    while (!fitted.isEmpty() && FilePathToBytes(fitted).size() + reservedBytes > kMaxNameBytes)
        fitted.chop(fitted.size() >= 2 && fitted.at(fitted.size() - 1).isLowSurrogate() ? 2 : 1);
    return fitted;
}

// Renames without ever replacing an entry that is already in the trash.
bool renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace flag: the exclusive information file already
    // claimed the name, so a plain rename is what the trash rules rely on there.
    struct stat existing = {};
    if (::lstat(to.constData(), &existing) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.constData(), to.constData()) == 0;
}

// The entry's real place: its folder with every link, "." and ".." and doubled "/" resolved,
// and its own name (a link itself is trashed as the link). Empty when the folder is gone.
QString realPlace(const QString &absolute)
{
    const QFileInfo entry(absolute);
    char resolved[PATH_MAX];
    if (!::realpath(FilePathToBytes(entry.absolutePath()).constData(), resolved))
        return QString();
    const QString folder = FilePathFromBytes(resolved);
    return (folder.endsWith(u'/') ? folder : folder + u'/') + entry.fileName();
}

// The information file's text. Path= is absolute for the home trash and relative to the top
// folder for a volume's trash (absolute there only when the place is somehow not below it).
QByteArray trashInfo(const QString &place, const TrashPlace &trash)
{
    const QString topPrefix = trash.topDir + u'/';
    const QString recorded = !trash.topDir.isEmpty() && place.startsWith(topPrefix)
                                 ? place.mid(topPrefix.size())
                                 : place;
    return QByteArrayLiteral("[Trash Info]\nPath=") +
           FilePathToBytes(recorded).toPercentEncoding("/") + QByteArrayLiteral("\nDeletionDate=") +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toUtf8() +
           QByteArrayLiteral("\n");
}

enum class NameTry { Trashed, NameTaken, Failed };

// Moves the entry into the trash under one name. The information file is created first and
// exclusively, so that two programs trashing the same name at once never share an entry; the
// entry then takes that name in files/.
NameTry trashUnder(const QByteArray &source, const QString &trashFolder, const QString &name,
                   const QByteArray &info, QString *trashedPath)
{
    const QByteArray target = FilePathToBytes(trashFolder + QStringLiteral("/files/") + name);
    const QByteArray infoPath =
        FilePathToBytes(trashFolder + QStringLiteral("/info/") + name) + kInfoSuffix;
    struct stat existing = {};
    if (::lstat(target.constData(), &existing) == 0)
        return NameTry::NameTaken;
    const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? NameTry::NameTaken : NameTry::Failed;
    const bool written = ::write(fd, info.constData(), size_t(info.size())) == info.size();
    const bool closed = ::close(fd) == 0;
    // rename() moves a folder whole and a link as the link; it never copies, so an entry on
    // another file system simply stays where it is.
    if (written && closed && renameNoReplace(source, target)) {
        if (trashedPath)
            *trashedPath = FilePathFromBytes(target);
        return NameTry::Trashed;
    }
    const int renameError = errno;
    ::unlink(infoPath.constData());
    // Another program put an entry of that name into files/ meanwhile: take the next name.
    return written && closed && renameError == EEXIST ? NameTry::NameTaken : NameTry::Failed;
}

} // namespace

bool SendToRecycleBin(const QString &path, QString *trashedPath)
{
    if (path.isEmpty())
        return false;
    QString absolute = QFileInfo(path).absoluteFilePath();
    while (absolute.size() > 1 && absolute.endsWith(u'/'))
        absolute.chop(1);
    const QByteArray source = FilePathToBytes(absolute);
    struct stat st = {};
    if (absolute == QStringLiteral("/") || ::lstat(source.constData(), &st) != 0)
        return false;

    // The record names where the entry really is, whatever path led to it, so that restoring
    // puts it back there.
    const QString place = realPlace(absolute);
    if (place.isEmpty())
        return false;
    const TrashPlace trash = findTrash(place);
    if (trash.folder.isEmpty())
        return false;

    // Room for "-NNNN" and ".trashinfo" behind the stored name.
    const QString baseName =
        fittingName(QFileInfo(absolute).fileName(), 5 + int(kInfoSuffix.size()));
    if (baseName.isEmpty())
        return false;
    const QByteArray info = trashInfo(place, trash);
    for (int counter = 0; counter < 10000; ++counter) {
        const QString name =
            counter == 0 ? baseName
                         : baseName + QStringLiteral("-%1").arg(counter, 4, 10, QLatin1Char('0'));
        const NameTry tried = trashUnder(source, trash.folder, name, info, trashedPath);
        if (tried != NameTry::NameTaken)
            return tried == NameTry::Trashed;
    }
    return false;
}
