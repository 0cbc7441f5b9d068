#pragma once

#include <utility>
#include <vector>

#include <QHash>
#include <QString>

// An INI store kept whole in memory over one file. Reads and writes go to memory; the file is
// rewritten as a whole only when UpdateFile is called. Section and key names match without
// regard to case; keys keep the order in which they were first loaded or set. Reading takes time
// in step with the file's size, however many lines it holds.
//
// A value is written as it is unless it could not be read back the same from one line: one
// holding a line break or another control character, or starting or ending with a blank that
// the reader trims, or standing in double quotes itself. Such a value is written in double
// quotes, with \\, \n, \r, \t and \uXXXX (any other control character, a Unicode line or
// paragraph separator, a lone surrogate) inside. On reading, only a value that both starts and
// ends with a double quote is taken apart this way; any other is read as it stands.
class IniStore
{
public:
    // Loads fileName when it exists. Throws AppError when it cannot be read, is not UTF-8 or is
    // larger than kLargestFile (the program's own keys take a few hundred bytes).
    explicit IniStore(QString fileName);
    static constexpr qint64 kLargestFile = 4 * 1024 * 1024;

    const QString &fileName() const { return m_fileName; }

    QString ReadString(const QString &section, const QString &key,
                       const QString &defaultValue) const;
    int ReadInteger(const QString &section, const QString &key, int defaultValue) const;
    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);

    // The bytes UpdateFile writes: UTF-8 with BOM, "[Section]" lines, "key=value" lines, an
    // empty line after each section, CR LF after every line.
    QByteArray Serialize() const;
    // Replaces the file atomically (temporary file and rename). Throws AppError on failure.
    void UpdateFile() const;

    // Whether the file is still the one this store last read or wrote (same file, size and
    // time). Only tells for files of at least kLargeFile bytes; a smaller one always counts as
    // changed, since reading it again costs nothing.
    bool FileUnchangedSinceLastSeen() const;
    static constexpr qint64 kLargeFile = 256 * 1024;

private:
    struct Entry
    {
        QString key;
        QString value;
    };
    struct Section
    {
        QString name;
        std::vector<Entry> entries;
        QHash<QString, qsizetype> byKey; // case-folded key -> position in entries
    };
    struct FileStamp
    {
        qint64 device = -1, inode = -1, size = -1, modifiedNs = -1, changedNs = -1;
        bool operator==(const FileStamp &) const = default;
    };
    static FileStamp stampOf(int fd, const QString &fileName); // fd < 0: by name
    void parse(QStringView text);
    Section &section(const QString &name);
    const Entry *find(const QString &section, const QString &key) const;

    QString m_fileName;
    std::vector<Section> m_sections;
    QHash<QString, qsizetype> m_sectionByName; // case-folded name -> position in m_sections
    mutable FileStamp m_seen;                  // the file as last read or written
};

// Opens the store over fileName; a file that cannot be loaded is deleted and the store starts
// empty. A failure of that second opening is not caught.
IniStore *OpenSettingsStore(const QString &fileName);

// Keys and their new values, in the section "Settings".
using SettingsValues = std::vector<std::pair<QString, QString>>;

// Writes the values into the store and its file without losing what other copies of the program
// sharing the data folder wrote: under the data folder's lock the file is read again, only these
// keys are changed, and the file is replaced through the safe write; the store then holds what
// the file holds. A file that cannot be read is replaced by the store's own keys. Throws AppError
// "Cannot create file ..." when the file cannot be written (the store keeps the new values).
void UpdateSettingsKeys(IniStore &store, const SettingsValues &values);
