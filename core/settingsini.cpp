/*
 * Keeps settings as sections of key and value in memory, reads them from an INI text and writes
 * them back whole. Sections and entries stay in vectors in file order, with hashes from
 * case-folded names to positions, so lookups ignore case while the first spelling is kept. Values
 * that plain text would not preserve are quoted and escaped on writing and restored in parsing.
 * Saving goes through a merge: the file is read again under a lock, the given keys are set on top
 * and the result replaces both the file and the store, so keys written by another copy survive.
 */
#include "core/settingsini.h"

#include <algorithm>
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>

#include "core/apperror.h"
#include "core/datafolderlock.h"
#include "core/settingskeys.h"
#include "core/textfile.h"

namespace {

QString folded(const QString &name)
{
    return name.toCaseFolded();
}

// Characters that end a line here or in another reader (a text editor, an older copy of the
// program), or that no one can see.
bool mustBeEscaped(char16_t c)
{
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Half of a surrogate pair has no UTF-8 form, so toUtf8 would lose it unless it is escaped first.
bool isLoneSurrogate(const QString &text, qsizetype i)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate())
        return i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate();
    if (c.isLowSurrogate())
        return i == 0 || !text.at(i - 1).isHighSurrogate();
    return false;
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool isQuoted(QStringView value)
{
    return value.size() >= 2 && value.front() == u'"' && value.back() == u'"';
}

bool needsQuotes(const QString &value)
{
    if (value.isEmpty())
        return false;
    // The parser trims blanks and strips outer quotes, so a value that has either of its own needs
    // a pair of quotes around it: "a" in quotes is written as ""a"" and comes back with its own
    // quotes.
    if (value.front().isSpace() || value.back().isSpace() || isQuoted(value))
        return true;
    for (qsizetype i = 0; i < value.size(); ++i)
        if (mustBeEscaped(value.at(i).unicode()) || isLoneSurrogate(value, i))
            return true;
    return false;
}

QString quoted(const QString &value)
{
    QString out;
    out.reserve(value.size() + 2);
    out += u'"';
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = value.at(i).unicode();
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (mustBeEscaped(c) || isLoneSurrogate(value, i))
            out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QChar(u'0'));
        else
            out += QChar(c);
    }
    out += u'"';
    return out;
}

// The text between the quotes with its escapes undone; an escape that is not one of ours
// stays as it stands.
QString unquoted(QStringView value)
{
    const QStringView inner = value.mid(1, value.size() - 2);
    QString out;
    out.reserve(inner.size());
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar c = inner.at(i);
        // A backslash at the very end has nothing to escape and is kept as text.
        if (c != u'\\' || i + 1 == inner.size()) {
            out += c;
            continue;
        }
        const char16_t next = inner.at(i + 1).unicode();
        if (next == u'u') {
            const QStringView digits = inner.mid(i + 2, 4);
            const bool hex =
                digits.size() == 4 &&
                std::all_of(digits.begin(), digits.end(), [](QChar d) { return isHexDigit(d); });
            if (hex) {
                out += QChar(char16_t(digits.toUInt(nullptr, 16)));
                // Skips the "u" and four digits; the loop's own step passes the backslash, six
                // characters in all.
                i += 5;
            } else {
                out += c;
            }
            continue;
        }
        const char16_t plain = next == u'n'    ? u'\n'
                               : next == u'r'  ? u'\r'
                               : next == u't'  ? u'\t'
                               : next == u'\\' ? u'\\'
                               : next == u'"'  ? u'"'
                                               : u'\0';
        if (plain == u'\0') {
            // Just the backslash is taken; the character after it is read as ordinary text in the
            // next round.
            out += c;
            continue;
        }
        out += QChar(plain);
        ++i;
    }
    return out;
}

} // namespace

IniStore::FileStamp IniStore::stampOf(int fd, const QString &fileName)
{
    // By name only through stat: opening a FIFO put there would block.
    struct stat info = {};
    const int result =
        fd >= 0 ? ::fstat(fd, &info) : ::stat(QFile::encodeName(fileName).constData(), &info);
    if (result != 0)
        return {};
    // Device and inode tell a replaced file from the same one, and the two times, in nanoseconds,
    // tell an edit that kept the size.
    return {qint64(info.st_dev), qint64(info.st_ino), qint64(info.st_size),
            qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
            qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
}

IniStore::IniStore(QString fileName) : m_fileName(std::move(fileName))
{
    QFile file(m_fileName);
    // A missing file is no error: the store starts empty.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(m_fileName, file.errorString()));
    // No copy of the program writes a file this large; one of megabytes of junk would cost the
    // start seconds and every write as long again. It counts as a file that cannot be read.
    if (file.size() > kLargestFile)
        throw AppError(QStringLiteral("The file \"%1\" is too large.").arg(m_fileName));
    // The stamp is taken before the content is read. If the file changes in between, the stamp is
    // the older one and a later comparison sees a difference, so the change is not missed.
    const FileStamp stamp = stampOf(file.handle(), m_fileName);
    parse(DecodeUtf8Text(file.readAll()));
    m_seen = stamp;
}

void IniStore::parse(QStringView text)
{
    Section *current = nullptr;
    // Running up to and including text.size() lets a last line without a line break be read; at
    // the end, start becomes size + 1 and the loop stops.
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        QStringView line = text.mid(start, end - start);
        start = end + 1;
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u';'))
            continue;
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            // This pointer goes into m_sections, which may move when a section is added. That is
            // harmless here because it is set anew by each call that can add one.
            current = &section(trimmed.mid(1, trimmed.size() - 2).trimmed().toString());
            continue;
        }
        // Lines ahead of the first section header belong nowhere and are dropped.
        if (!current)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // A line without "=" is kept as a key with an empty value.
        const QString key = (eq < 0 ? line : line.left(eq)).trimmed().toString();
        // "ThumbnailSize = 200" written by hand means 200: blanks around a value are not part
        // of it.
        const QStringView value = eq < 0 ? QStringView() : line.mid(eq + 1).trimmed();
        const QString foldedKey = folded(key);
        if (current->byKey.contains(foldedKey))
            continue; // the first of two lines with one key holds
        current->byKey.insert(foldedKey, qsizetype(current->entries.size()));
        current->entries.push_back(
            Entry{key, isQuoted(value) ? unquoted(value) : value.toString()});
    }
}

// Finds the section or appends an empty one. A repeated header leads back to the first section of
// that name, so their entries merge. The reference holds only until another section is added.
IniStore::Section &IniStore::section(const QString &name)
{
    const QString key = folded(name);
    const auto found = m_sectionByName.constFind(key);
    if (found != m_sectionByName.constEnd())
        return m_sections[size_t(*found)];
    m_sectionByName.insert(key, qsizetype(m_sections.size()));
    m_sections.push_back(Section{name, {}, {}});
    return m_sections.back();
}

// The pointer goes into the entries' vector, so adding an entry to that section can leave it
// dangling.
const IniStore::Entry *IniStore::find(const QString &section, const QString &key) const
{
    const auto s = m_sectionByName.constFind(folded(section));
    if (s == m_sectionByName.constEnd())
        return nullptr;
    const Section &found = m_sections[size_t(*s)];
    const auto e = found.byKey.constFind(folded(key));
    return e == found.byKey.constEnd() ? nullptr : &found.entries[size_t(*e)];
}

QString IniStore::ReadString(const QString &section, const QString &key,
                             const QString &defaultValue) const
{
    const Entry *e = find(section, key);
    return e ? e->value : defaultValue;
}

int IniStore::ReadInteger(const QString &section, const QString &key, int defaultValue) const
{
    const Entry *e = find(section, key);
    if (!e)
        return defaultValue;
    bool ok = false;
    const int value = e->value.trimmed().toInt(&ok);
    // Text that is not a whole number, or is too large for an int, gives the default.
    return ok ? value : defaultValue;
}

void IniStore::WriteString(const QString &sectionName, const QString &key, const QString &value)
{
    Section &s = section(sectionName);
    const QString foldedKey = folded(key);
    const auto found = s.byKey.constFind(foldedKey);
    // An existing entry keeps its place and its spelling of the key; only the value changes.
    if (found != s.byKey.constEnd()) {
        s.entries[size_t(*found)].value = value;
        return;
    }
    s.byKey.insert(foldedKey, qsizetype(s.entries.size()));
    s.entries.push_back(Entry{key, value});
}

void IniStore::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

// Writes just what the store holds, so comment lines and repeated keys that parsing skipped are
// gone from the file after a save.
QByteArray IniStore::Serialize() const
{
    QString text;
    for (const Section &s : m_sections) {
        text += u'[' + s.name + QStringLiteral("]\r\n");
        for (const Entry &e : s.entries)
            text += e.key + u'=' + (needsQuotes(e.value) ? quoted(e.value) : e.value) +
                    QStringLiteral("\r\n");
        text += QStringLiteral("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

void IniStore::UpdateFile() const
{
    WriteFileSafely(m_fileName, Serialize());
    // Stamped by name after the write, so that the store's own save does not count as a change by
    // someone else.
    m_seen = stampOf(-1, m_fileName);
}

bool IniStore::FileUnchangedSinceLastSeen() const
{
    // Below kLargeFile the answer is always no, which makes the caller read the file again.
    if (m_seen.size < kLargeFile)
        return false;
    return stampOf(-1, m_fileName) == m_seen;
}

IniStore *OpenSettingsStore(const QString &fileName)
{
    try {
        return new IniStore(fileName);
    } catch (const AppError &) {
        // A file that cannot be read is deleted, and the second try then starts with an empty
        // store. If that try throws too, the error goes to the caller. The caller owns the
        // returned store.
        QFile::remove(fileName);
        return new IniStore(fileName);
    }
}

void UpdateSettingsKeys(IniStore &store, const SettingsValues &values)
{
    // The lock object lives until the function returns, so reading, merging and writing all happen
    // under it.
    DataFolderLock lock(QFileInfo(store.fileName()).absolutePath() + u'/');
    // A large file that no one replaced since this store read or wrote it is not read again.
    if (store.FileUnchangedSinceLastSeen()) {
        for (const auto &[key, value] : values)
            store.WriteString(SettingsKeys::Section, key, value);
        store.UpdateFile();
        return;
    }
    IniStore current = store; // a file that cannot be read: this copy's keys stand in for it
    try {
        current = IniStore(store.fileName());
    } catch (const AppError &) {
    }
    // The store gets the values as well, because it must hold them even if UpdateFile throws
    // before the assignment at the end.
    for (const auto &[key, value] : values) {
        store.WriteString(SettingsKeys::Section, key, value);
        current.WriteString(SettingsKeys::Section, key, value);
    }
    current.UpdateFile();
    // From here the store also has the keys other copies wrote, along with the stamp of the file
    // just saved.
    store = std::move(current);
}
