#include "core/textfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QStringDecoder>

#include "core/apperror.h"

bool DecodeStrictly(QStringConverter::Encoding encoding, const QByteArray &bytes, QString &text)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    text = decoder.decode(bytes);
    return !decoder.hasError();
}

QString DecodeUtf8Text(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QString text;
    if (!DecodeStrictly(QStringConverter::Utf8, bytes, text))
        throw AppError(QStringLiteral("No mapping for the Unicode character exists in the "
                                      "target multi-byte code page"));
    return text;
}

namespace {

[[noreturn]] void failToCreate(const QString &fileName, int error)
{
    throw AppError(QStringLiteral("Cannot create file \"%1\". %2")
                       .arg(fileName, QString::fromLocal8Bit(std::strerror(error))));
}

bool writeWhole(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

} // namespace

void WriteFileSafely(const QString &fileName, const QByteArray &bytes)
{
    // QSaveFile is not used: on a full disk it renamed an empty or cut-off file over the good
    // one and reported success. Here every write and the close are checked before the rename,
    // and any failure leaves the old file as it was. There is no fsync: the file systems in use
    // refuse a write they have no room for at once, and one costs up to a tenth of a second,
    // paid for every thumbnail number taken.
    const QByteArray target = QFile::encodeName(fileName);
    QByteArray temporary = target + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        failToCreate(fileName, errno);
    struct stat old = {};
    const mode_t mode = ::stat(target.constData(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    bool ok = ::fchmod(fd, mode) == 0 || errno == EPERM;
    ok = ok && writeWhole(fd, bytes);
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temporary.constData(), target.constData()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary.constData());
        failToCreate(fileName, error);
    }
}

QStringList SplitTextLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines << text.mid(start, i - start);
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
}
