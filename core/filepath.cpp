/*
 * Converts file names between bytes and QString without loss, and builds the display, URL and stat
 * helpers on that mapping. FilePathFromBytes and FilePathToBytes each have a quick way for plain
 * UTF-8 names and go piece by piece only when escaped bytes are involved.
 */
#include "core/filepath.h"

#include <sys/stat.h>

namespace {

// Bytes below 0x80 are always valid UTF-8, so only 0x80 to 0xFF are added to this base: 0xE9
// becomes U+EFE9.
constexpr char16_t kRawByteBase = 0xEF00;

bool isRawByteChar(char16_t c)
{
    return c >= 0xEF80 && c <= 0xEFFF;
}

bool isContinuation(uchar b, uchar low = 0x80, uchar high = 0xBF)
{
    return b >= low && b <= high;
}

// The length of the valid UTF-8 sequence at p (overlong forms, surrogates and code points
// above U+10FFFF are not valid), or 0.
int validSequenceLength(const uchar *p, qsizetype left)
{
    // The narrowed second-byte ranges do the strict part: after E0 and F0 they shut out overlong
    // forms, after ED surrogates, after F4 values above U+10FFFF. The length left is checked
    // before any later byte is read.
    const uchar b = p[0];
    if (b < 0x80)
        return 1;
    if (b >= 0xC2 && b <= 0xDF)
        return left >= 2 && isContinuation(p[1]) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        const uchar low = b == 0xE0 ? 0xA0 : 0x80;
        const uchar high = b == 0xED ? 0x9F : 0xBF;
        return left >= 3 && isContinuation(p[1], low, high) && isContinuation(p[2]) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        const uchar low = b == 0xF0 ? 0x90 : 0x80;
        const uchar high = b == 0xF4 ? 0x8F : 0xBF;
        return left >= 4 && isContinuation(p[1], low, high) && isContinuation(p[2]) &&
                       isContinuation(p[3])
                   ? 4
                   : 0;
    }
    return 0;
}

// The UTF-8 of U+EF80..U+EFFF: EE BE 80 .. EE BF BF.
bool isRawByteCharSequence(const uchar *p, int length)
{
    return length == 3 && p[0] == 0xEE && (p[1] == 0xBE || p[1] == 0xBF);
}

} // namespace

QString FilePathFromBytes(QByteArrayView bytes)
{
    // Valid UTF-8 is not enough for the quick way: a name holding a real U+EF80..U+EFFF must be
    // escaped too, or it would turn into a single byte on the way back.
    if (bytes.isValidUtf8() && !bytes.contains(QByteArrayView("\xEE\xBE")) &&
        !bytes.contains(QByteArrayView("\xEE\xBF")))
        return QString::fromUtf8(bytes);
    QString path;
    path.reserve(bytes.size());
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const int length = validSequenceLength(p + i, n - i);
        if (length == 0 || isRawByteCharSequence(p + i, length)) {
            // Each byte of such a sequence is kept on its own; a stray byte is kept alone.
            const int count = length == 0 ? 1 : length;
            // A real U+EF80, bytes EE BE 80, becomes U+EFEE U+EFBE U+EF80.
            for (int k = 0; k < count; ++k)
                path += QChar(char16_t(kRawByteBase + p[i + k]));
            i += count;
            continue;
        }
        path += QString::fromUtf8(reinterpret_cast<const char *>(p + i), length);
        i += length;
    }
    return path;
}

bool HasRawBytes(QStringView path)
{
    for (QChar c : path)
        if (isRawByteChar(c.unicode()))
            return true;
    return false;
}

QByteArray FilePathToBytes(QStringView path)
{
    if (!HasRawBytes(path))
        return path.toUtf8();
    QByteArray bytes;
    bytes.reserve(path.size() * 2);
    qsizetype start = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path[i].unicode();
        if (!isRawByteChar(c))
            continue;
        // The text between two escaped bytes is encoded as one run, which keeps surrogate pairs
        // whole.
        bytes += path.mid(start, i - start).toUtf8();
        bytes += char(c - kRawByteBase);
        start = i + 1;
    }
    bytes += path.mid(start).toUtf8();
    return bytes;
}

QString ReadableFilePath(const QString &path)
{
    if (!HasRawBytes(path))
        return path;
    QString readable = path;
    for (QChar &c : readable) {
        if (!isRawByteChar(c.unicode()))
            continue;
        const char16_t byte = char16_t(c.unicode() - kRawByteBase);
        // 0x80 to 0x9F are control codes in Latin-1, so they get the replacement character; 0xE9
        // shows as "é".
        c = byte >= 0xA0 ? QChar(byte) : QChar(QChar::ReplacementCharacter);
    }
    return readable;
}

QUrl FileUrlOfPath(const QString &path)
{
    if (!HasRawBytes(path))
        return QUrl::fromLocalFile(path);
    // QUrl keeps a percent-encoded byte that is not UTF-8 as it is written.
    const QByteArray encoded = FilePathToBytes(path).toPercentEncoding("/");
    return QUrl::fromEncoded(QByteArrayLiteral("file://") + encoded, QUrl::StrictMode);
}

QString PathOfFileUrl(const QUrl &url)
{
    // The fully encoded path is pure ASCII, so toLatin1 loses nothing, and "%E9" is turned into a
    // byte before any text decoding.
    return FilePathFromBytes(
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

PathKind KindOfPath(const QString &path)
{
    const QByteArray native = FilePathToBytes(path);
    struct stat st
    {
    };
    // Any stat failure gives Missing, a folder on the way that may not be entered included.
    if (::stat(native.constData(), &st) != 0)
        return PathKind::Missing;
    return S_ISDIR(st.st_mode) ? PathKind::Folder : PathKind::Other;
}
