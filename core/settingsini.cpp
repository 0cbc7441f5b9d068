/*
 * Parses an INI file into sections of key and value pairs, answers lookups from memory and writes
 * the whole text back. The constructor fills the sections, reads go through find, and changes stay
 * in memory until UpdateFile. UpdateSettingsKeys is the path for a file shared between processes:
 * it loads a second store from disk under a lock, changes the given keys there, writes it and then
 * takes it over.
 */
#include "core/settingsini.h"

#include <QFile>
#include <QFileInfo>

#include "core/apperror.h"
#include "core/datafolderlock.h"
#include "core/settingskeys.h"
#include "core/textfile.h"

namespace {
bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

IniStore::IniStore(QString fileName) : m_fileName(std::move(fileName))
{
    QFile file(m_fileName);
    // A missing file is no error: the store stays empty and UpdateFile creates the file later.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(m_fileName, file.errorString()));
    const QString text = DecodeUtf8Text(file.readAll());

    Section *current = nullptr;
    const QStringList lines = text.split(QStringLiteral("\n"));
    for (QString line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        // Blank and ";" lines are not stored, so Serialize does not write them back.
        if (trimmed.isEmpty() || trimmed.startsWith(u';'))
            continue;
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            const QString name = trimmed.mid(1, trimmed.size() - 2).trimmed();
            current = nullptr;
            // A section header that appears twice continues the first section. The pointer is
            // looked up anew at each header because push_back may move the sections in memory.
            for (Section &s : m_sections)
                if (sameName(s.name, name))
                    current = &s;
            if (!current) {
                m_sections.push_back(Section{name, {}});
                current = &m_sections.back();
            }
            continue;
        }
        // Lines before the first section header belong nowhere and are dropped.
        if (!current)
            continue;
        // The first "=" splits the line: "a=b=c" is key "a" with value "b=c". A line without one
        // becomes a key with an empty value.
        const qsizetype eq = line.indexOf(u'=');
        const QString key = (eq < 0 ? line : line.left(eq)).trimmed();
        // "ThumbnailSize = 200" written by hand means 200: blanks around a value are not part
        // of it.
        const QString value = eq < 0 ? QString() : line.mid(eq + 1).trimmed();
        // The first of two equal keys wins; later ones are dropped.
        bool seen = false;
        for (const Entry &e : current->entries)
            seen = seen || sameName(e.key, key);
        if (!seen)
            current->entries.push_back(Entry{key, value});
    }
}

// The pointer leads into the vectors, so it holds only until the store is next changed.
const IniStore::Entry *IniStore::find(const QString &section, const QString &key) const
{
    for (const Section &s : m_sections) {
        if (!sameName(s.name, section))
            continue;
        for (const Entry &e : s.entries)
            if (sameName(e.key, key))
                return &e;
    }
    return nullptr;
}

QString IniStore::ReadString(const QString &section, const QString &key,
                             const QString &defaultValue) const
{
    const Entry *e = find(section, key);
    // A key that is present with an empty value gives the empty text, not the default.
    return e ? e->value : defaultValue;
}

int IniStore::ReadInteger(const QString &section, const QString &key, int defaultValue) const
{
    const Entry *e = find(section, key);
    if (!e)
        return defaultValue;
    bool ok = false;
    const int value = e->value.trimmed().toInt(&ok);
    // Text that is not wholly a number, such as "12px", or one too large for an int gives the
    // default.
    return ok ? value : defaultValue;
}

void IniStore::WriteString(const QString &section, const QString &key, const QString &value)
{
    for (Section &s : m_sections) {
        if (!sameName(s.name, section))
            continue;
        for (Entry &e : s.entries) {
            if (sameName(e.key, key)) {
                // Only the value changes; the key keeps its place and the spelling it was first
                // stored with.
                e.value = value;
                return;
            }
        }
        s.entries.push_back(Entry{key, value});
        return;
    }
    m_sections.push_back(Section{section, {Entry{key, value}}});
}

void IniStore::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

QByteArray IniStore::Serialize() const
{
    QString text;
    for (const Section &s : m_sections) {
        text += u'[' + s.name + QStringLiteral("]\r\n");
        for (const Entry &e : s.entries)
            text += e.key + u'=' + e.value + QStringLiteral("\r\n");
        text += QStringLiteral("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

void IniStore::UpdateFile() const
{
    WriteFileSafely(m_fileName, Serialize());
}

// The caller owns the returned store. The second constructor normally finds no file and starts
// empty; if the removal failed, it may throw again.
IniStore *OpenSettingsStore(const QString &fileName)
{
    try {
        return new IniStore(fileName);
    } catch (const AppError &) {
        QFile::remove(fileName);
        return new IniStore(fileName);
    }
}

void UpdateSettingsKeys(IniStore &store, const SettingsValues &values)
{
    // Held until the function returns, so that the read, the change and the rename form one step
    // for other holders of the lock.
    DataFolderLock lock(QFileInfo(store.fileName()).absolutePath() + u'/');
    IniStore current = store; // a file that cannot be read: this copy's keys stand in for it
    try {
        // If loading throws, the assignment never happens and the copy made above stays in use.
        current = IniStore(store.fileName());
    } catch (const AppError &) {
    }
    // The values go into both stores: store has them even if UpdateFile throws, and current adds
    // them to what the disk holds. If another process saved Zoom=150 while store has 100, changing
    // SortBy leaves 150 in the file and, after the move, in store.
    for (const auto &[key, value] : values) {
        store.WriteString(SettingsKeys::Section, key, value);
        current.WriteString(SettingsKeys::Section, key, value);
    }
    current.UpdateFile();
    store = std::move(current);
}
