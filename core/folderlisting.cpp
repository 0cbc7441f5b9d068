#include "core/folderlisting.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include <QFile>
#include <QLocale>

#include "core/apperror.h"
#include "core/filepath.h"
#include "core/naturalorder.h"

bool IsVideoFile(const QString &fileName)
{
    const qsizetype slash = fileName.lastIndexOf(u'/');
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A dot before the last slash belongs to a folder: "/a.b/film" has no extension.
    if (dot < 0 || dot < slash)
        return false;
    const QString ext = fileName.mid(dot);
    static const char *const kVideoExtensions[] = {
        ".mp4",  ".mkv", ".mov", ".avi",  ".mpg", ".mpeg", ".wmv", ".flv",  // the classic eight
        ".webm", ".m4v", ".ts",  ".m2ts", ".mts", ".3gp",  ".ogv", ".vob"}; // met daily today
    for (const char *candidate : kVideoExtensions) {
        const QLatin1StringView wanted(candidate);
        if (ext.size() != wanted.size())
            continue;
        bool same = true;
        for (qsizetype i = 0; i < ext.size() && same; ++i) {
            char16_t c = ext[i].unicode();
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c + 32); // ASCII letters only; other letters keep their case
            same = c == char16_t(wanted[i].unicode());
        }
        if (same)
            return true;
    }
    return false;
}

QString FormatFileSize(qint64 n)
{
    double value = double(n);
    const char *unit = " bytes";
    // The comparisons are strict, so exactly 1024 stays "1024 bytes" while 1536 becomes 1.50 and
    // then "1.5 KB".
    if (n > 1073741824) {
        value = double(n) / 1073741824.0;
        unit = " GB";
    } else if (n > 1048576) {
        value = double(n) / 1048576.0;
        unit = " MB";
    } else if (n > 1024) {
        value = double(n) / 1024.0;
        unit = " KB";
    }
    QString text = QString::number(value, 'f', 2);
    // There are always two decimals here, so the loop stops at the point at the latest: "100.00"
    // gives "100." and then "100".
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    text.replace(u'.', QLocale().decimalPoint());
    return text + QLatin1String(unit);
}

qint64 FileSizeOfPath(const QString &path)
{
    const QByteArray native = FilePathToBytes(path);
    struct stat st
    {
    };
    // The size of what the entry names; a link whose target is gone still has an entry.
    if (::stat(native.constData(), &st) != 0 && ::lstat(native.constData(), &st) != 0)
        return -1;
    if (S_ISDIR(st.st_mode))
        return 0;
    return qint64(st.st_size);
}

bool IsDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

namespace {

// The folder opened for reading, or null when it may not be read (its listing is empty).
// Throws the errors of a folder that cannot be listed at all.
DIR *openFolderOrThrow(const QString &folder)
{
    if (folder.contains(QChar(0)))
        throw AppError(QStringLiteral("Invalid characters in path"));
    if (!folder.startsWith(u'/'))
        throw AppError(QStringLiteral("The path format is not supported"));
    const QByteArray native = FilePathToBytes(folder);
    if (native.size() >= PATH_MAX)
        throw AppError(QStringLiteral("The specified path is too long"));

    DIR *dir = ::opendir(native.constData());
    if (!dir) {
        switch (errno) {
        case EACCES:
        case EPERM:
            return nullptr;
        case ENAMETOOLONG:
            throw AppError(QStringLiteral("The specified path is too long"));
        default:
            throw AppError(QStringLiteral("The specified path was not found"));
        }
    }
    return dir;
}

} // namespace

void CheckFolderListable(const QString &folder)
{
    if (DIR *dir = openFolderOrThrow(folder))
        ::closedir(dir);
}

std::vector<FolderEntry> ListFolderEntries(const QString &folder, bool withFacts)
{
    DIR *dir = openFolderOrThrow(folder);
    if (!dir)
        return {};

    // The names first; what each entry is (and its size and time when asked for) after, over
    // a few threads for a large folder: a stat per entry is most of a 100k listing's time.
    struct RawEntry
    {
        QByteArray name;
        unsigned char type = DT_UNKNOWN;
        FolderEntry facts;
    };
    std::vector<RawEntry> raw;
    const int dirFd = ::dirfd(dir);
    while (dirent *entry = ::readdir(dir)) {
        if (!IsDotOrDotDot(entry->d_name))
            raw.push_back(RawEntry{QByteArray(entry->d_name), entry->d_type, {}});
    }
    auto examine = [dirFd, withFacts](RawEntry &entry) {
        entry.facts.isFolder = entry.type == DT_DIR;
        if (!withFacts && entry.type != DT_LNK && entry.type != DT_UNKNOWN)
            return;
        // A link to a folder is listed as a folder, as the file manager shows it; a link whose
        // target is gone is a file of its own.
        struct stat st
        {
        };
        const char *name = entry.name.constData();
        if (::fstatat(dirFd, name, &st, 0) != 0 &&
            ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            entry.facts.isFolder = false;
            return;
        }
        entry.facts.isFolder = S_ISDIR(st.st_mode);
        if (withFacts) {
            entry.facts.size = entry.facts.isFolder ? 0 : qint64(st.st_size);
            entry.facts.modifiedMs =
                qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        }
    };
    const size_t threads =
        raw.size() < 4096 ? 1 : std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    const auto examineStripe = [&raw, &examine, threads](size_t stripe) {
        for (size_t i = stripe; i < raw.size(); i += threads)
            examine(raw[i]);
    };
    std::vector<std::thread> helpers;
    size_t stripes = 1; // stripes that have a thread of their own, this one's first
    try {
        helpers.reserve(threads);
        for (; stripes < threads; ++stripes)
            helpers.emplace_back(examineStripe, stripes);
    } catch (const std::exception &) {
        // No thread (a memory or thread limit): this thread takes the stripes left.
    }
    for (size_t t = stripes; t < threads; ++t)
        examineStripe(t);
    examineStripe(0);
    for (std::thread &helper : helpers)
        helper.join();
    ::closedir(dir);

    std::vector<QString> folders, files;
    std::vector<FolderEntry> folderFacts, fileFacts;
    for (RawEntry &entry : raw) {
        const bool isFolder = entry.facts.isFolder;
        (isFolder ? folders : files).push_back(FilePathFromBytes(entry.name));
        (isFolder ? folderFacts : fileFacts).push_back(entry.facts);
    }
    raw.clear();

    // The file system yields names in hash order; people look for them by name.
    std::vector<FolderEntry> entries;
    entries.reserve(folders.size() + files.size());
    auto add = [&](std::vector<QString> &names, std::vector<FolderEntry> &facts) {
        for (qsizetype i : NaturalOrderOf(names)) {
            FolderEntry entry = facts[size_t(i)];
            entry.name = std::move(names[size_t(i)]);
            entries.push_back(std::move(entry));
        }
    };
    add(folders, folderFacts);
    add(files, fileFacts);
    return entries;
}

QString WithTrailingDelimiter(const QString &text)
{
    return text.endsWith(u'/') ? text : text + u'/';
}

QString ParentFolderText(const QString &text)
{
    QString path = text;
    if (path.endsWith(u'/'))
        path.chop(1);
    // "/a/b/" is cut to "/a/b" and then to "/a/". The root becomes empty, has no slash left, and
    // gets "/" back from WithTrailingDelimiter.
    const qsizetype slash = path.lastIndexOf(u'/');
    return WithTrailingDelimiter(slash < 0 ? QString() : path.left(slash + 1));
}
