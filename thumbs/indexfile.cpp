#include "thumbs/indexfile.h"

#include <climits>

#include <QFile>
#include <QStringList>

#include "core/filepath.h"
#include "core/textfile.h"

namespace {

// The lines of bytes that are UTF-8 but for some lines: each line is decoded on its own, and one
// that is not UTF-8 is left out.
QStringList decodeEachLine(const QByteArray &bytes)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    const auto take = [&](qsizetype end) {
        QString line;
        if (DecodeStrictly(QStringConverter::Utf8, bytes.mid(start, end - start), line))
            lines << line;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes.at(i);
        if (c != '\r' && c != '\n')
            continue;
        take(i);
        if (c == '\r' && i + 1 < n && bytes.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        take(n);
    return lines;
}

QStringList decodeLines(const QByteArray &bytes)
{
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        const QByteArray body = bytes.mid(3);
        // Its own mark says UTF-8: a line that is not is damage, the others stand.
        if (DecodeStrictly(QStringConverter::Utf8, body, text))
            return SplitTextLines(text);
        return decodeEachLine(body);
    }
    if (DecodeStrictly(QStringConverter::Utf8, bytes, text))
        return SplitTextLines(text);
    // Not UTF-8: a UTF-16 byte-order mark decides, else the single-byte code page.
    text.clear();
    if (bytes.startsWith("\xFF\xFE"))
        DecodeStrictly(QStringConverter::Utf16LE, bytes.mid(2), text);
    else if (bytes.startsWith("\xFE\xFF"))
        DecodeStrictly(QStringConverter::Utf16BE, bytes.mid(2), text);
    else
        text = QString::fromLatin1(bytes);
    return SplitTextLines(text);
}

} // namespace

int IndexLineNumber(QStringView numberPart)
{
    if (numberPart.isEmpty() || numberPart.front() == u'0')
        return 0;
    qint64 value = 0;
    for (const QChar c : numberPart) {
        if (c < u'0' || c > u'9')
            return 0;
        value = value * 10 + (c.unicode() - u'0');
        if (value > INT_MAX)
            return 0;
    }
    return int(value);
}

std::vector<QString> IndexLinesOf(const QByteArray &bytes, qsizetype longestLine)
{
    QStringList split = decodeLines(bytes);
    std::vector<QString> lines;
    lines.reserve(size_t(split.size()));
    for (QString &line : split) {
        // No path is that long: such a line would be carried along and written at every save.
        if (line.size() > longestLine)
            continue;
        const qsizetype bar = line.indexOf(u'|');
        if (bar >= 0 && IndexLineNumber(QStringView(line).mid(bar + 1)) == 0)
            continue;
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<QString> ReadIndexLines(const QString &fileName, qsizetype longestLine)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The bytes go as soon as they are split into lines: a large index is held once less.
    return IndexLinesOf(file.readAll(), longestLine);
}

namespace {

bool needsEncoding(const QString &path)
{
    return path.startsWith(kEncodedMark) || path.contains(u'|') || path.contains(u'\n') ||
           path.contains(u'\r') || HasRawBytes(path);
}

} // namespace

QString IndexPathOfKey(QStringView key)
{
    if (!key.startsWith(kEncodedMark))
        return key.toString();
    return FilePathFromBytes(QByteArray::fromPercentEncoding(key.mid(1).toUtf8()));
}

QString IndexLineKey(const QString &path)
{
    if (!needsEncoding(path))
        return path;
    return kEncodedMark + QString::fromLatin1(FilePathToBytes(path).toPercentEncoding("/ "));
}

IndexLineParts SplitIndexLine(const QString &line)
{
    const qsizetype bar = line.indexOf(u'|');
    if (bar < 0)
        return {};
    return {true, IndexPathOfKey(QStringView(line).left(bar)), line.mid(bar + 1)};
}

QStringView IndexNumberPart(const QString &line)
{
    const qsizetype bar = line.indexOf(u'|');
    return bar < 0 ? QStringView() : QStringView(line).mid(bar + 1);
}
