#include "core/versiondata.h"

#include <cerrno>
#include <cstring>

#include <QFile>
#include <QHash>
#include <QStringList>

#include "core/apperror.h"

namespace {

const char kSectionName[] = ".clipvane_version";
const char kMagic[] = "CLIPVANE-VERSION-RECORD\n";

// Never returns, which is why readRecordSection can end with a call to it instead of a return.
[[noreturn]] void failWithSystemError(int code)
{
    throw AppError(QStringLiteral("System Error.  Code: %1.\n%2")
                       .arg(code)
                       .arg(QString::fromLocal8Bit(std::strerror(code))));
}

template <typename T> T readAt(const QByteArray &bytes, qint64 offset)
{
    if (offset < 0 || offset + qint64(sizeof(T)) > bytes.size())
        failWithSystemError(ENODATA);
    // Byte by byte, little-endian as the file is: no copy out of a buffer the compiler cannot
    // prove long enough.
    T value = 0;
    for (qint64 i = qint64(sizeof(T)) - 1; i >= 0; --i)
        value = T((value << 8) | T(quint8(bytes.at(offset + i))));
    return value;
}

// Finds the record's section in a 64-bit little-endian ELF file and returns its bytes.
QByteArray readRecordSection(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        errno = 0;
        // The code comes from whether the file exists, not from the failed open itself.
        const int code = QFile::exists(fileName) ? EACCES : ENOENT;
        failWithSystemError(code);
    }
    const QByteArray header = file.read(64);
    if (header.size() < 64 ||
        !header.startsWith("\x7f"
                           "ELF") ||
        header[4] != 2 /* ELFCLASS64 */ || header[5] != 1 /* little endian */)
        failWithSystemError(ENODATA);

    // Fields of the ELF64 header: where the section table starts, the size of one entry, the
    // number of entries, and which entry holds the section names.
    const auto shoff = readAt<quint64>(header, 0x28);
    const auto shentsize = readAt<quint16>(header, 0x3A);
    const auto shnum = readAt<quint16>(header, 0x3C);
    const auto shstrndx = readAt<quint16>(header, 0x3E);
    // An ELF64 section entry takes 64 bytes. A larger size is accepted and serves as the step
    // between entries; a smaller one would make the field reads below run into the next entry.
    if (shentsize < 64 || shnum == 0 || shstrndx >= shnum || !file.seek(qint64(shoff)))
        failWithSystemError(ENODATA);
    const QByteArray sections = file.read(qint64(shentsize) * shnum);
    if (sections.size() != qint64(shentsize) * shnum)
        failWithSystemError(ENODATA);

    // File offset and size of a section's contents, at 0x18 and 0x20 in its entry. With 64-byte
    // entries, section 2 starts at 128, so they are read at 152 and 160.
    auto sectionRange = [&](int index) {
        const qint64 base = qint64(index) * shentsize;
        return std::pair<quint64, quint64>(readAt<quint64>(sections, base + 0x18),
                                           readAt<quint64>(sections, base + 0x20));
    };
    const auto [namesOffset, namesSize] = sectionRange(shstrndx);
    // The limit keeps a damaged size field from asking for a huge read.
    if (namesSize > 16 * 1024 * 1024 || !file.seek(qint64(namesOffset)))
        failWithSystemError(ENODATA);
    const QByteArray names = file.read(qint64(namesSize));

    for (int i = 0; i < shnum; ++i) {
        const auto nameIndex = readAt<quint32>(sections, qint64(i) * shentsize);
        // An entry whose name lies outside the table is passed over. QByteArray keeps a zero byte
        // after its data, so strcmp stops even at a name that is cut off.
        if (nameIndex >= quint32(names.size()))
            continue;
        if (std::strcmp(names.constData() + nameIndex, kSectionName) != 0)
            continue;
        const auto [offset, size] = sectionRange(i);
        if (size > 1024 * 1024 || !file.seek(qint64(offset)))
            failWithSystemError(ENODATA);
        const QByteArray data = file.read(qint64(size));
        // The first section with the right name decides: a wrong start is an error, and the search
        // does not go on.
        if (!data.startsWith(kMagic))
            failWithSystemError(ENODATA);
        return data;
    }
    failWithSystemError(ENODATA);
}

QHash<QString, QString> readRecordValues(const QString &fileName)
{
    QByteArray data = readRecordSection(fileName);
    // Text ends at the first zero byte; anything after it in the section is ignored.
    const qsizetype end = data.indexOf('\0');
    if (end >= 0)
        data.truncate(end);
    QHash<QString, QString> values;
    const QStringList lines = QString::fromUtf8(data).split(u'\n');
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        // Lines without "=" or without a key are skipped, the magic line among them. The first of
        // equal keys wins, and a value may itself contain "=".
        if (eq > 0 && !values.contains(line.left(eq)))
            values.insert(line.left(eq), line.mid(eq + 1));
    }
    return values;
}

} // namespace

TEXEVersionData ReadVersionData(const QString &fileName)
{
    const QHash<QString, QString> values = readRecordValues(fileName);
    // Only the first translation entry is used; its language and code page name the strings.
    const QString translation = values.value(QStringLiteral("Translation")).section(u',', 0, 0);
    if (translation.isEmpty())
        failWithSystemError(ENODATA);
    // "ABCD,EF01" gives the prefix "abcd\", so FileVersion is looked up as "abcd\FileVersion". The
    // hash is case-sensitive: the record has to hold the prefix in lower case.
    const QString prefix = translation.toLower() + u'\\';
    auto field = [&](const char *name) { return values.value(prefix + QLatin1String(name)); };

    TEXEVersionData data;
    data.CompanyName = field("CompanyName");
    data.FileDescription = field("FileDescription");
    data.FileVersion = field("FileVersion");
    data.InternalName = field("InternalName");
    data.LegalCopyright = field("LegalCopyright");
    data.LegalTrademarks = field("LegalTrademarks");
    data.OriginalFileName = field("OriginalFileName");
    data.ProductName = field("ProductName");
    data.ProductVersion = field("ProductVersion");
    data.Comments = field("Comments");
    data.PrivateBuild = field("PrivateBuild");
    data.SpecialBuild = field("SpecialBuild");
    return data;
}

std::array<int, 4> ReadFileVersionNumbers(const QString &fileName)
{
    const QStringList parts =
        readRecordValues(fileName).value(QStringLiteral("FileVersion4")).split(u'.');
    std::array<int, 4> numbers{0, 0, 0, 0};
    // Each part is cut to 16 bits, so 65537 becomes 1. Missing or non-numeric parts stay 0: "1.2"
    // gives {1, 2, 0, 0}.
    for (int i = 0; i < 4 && i < parts.size(); ++i)
        numbers[i] = parts[i].toInt() & 0xFFFF;
    return numbers;
}

QString FormatAppVersion(const std::array<int, 4> &version)
{
    // Only the first two numbers show: {1, 2, 3, 4} becomes "1.2".
    return QStringLiteral("%1.%2").arg(version[0]).arg(version[1]);
}
