#pragma once

#include <utility>
#include <vector>

#include <QString>

// An INI store kept whole in memory over one file. Reads and writes go to memory; the file is
// rewritten as a whole only when UpdateFile is called. Section and key names match without
// regard to case; keys keep the order in which they were first loaded or set.
class IniStore
{
public:
    // Loads fileName when it exists. Throws AppError when it cannot be read or is not UTF-8.
    explicit IniStore(QString fileName);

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
    };
    const Entry *find(const QString &section, const QString &key) const;

    QString m_fileName;
    std::vector<Section> m_sections;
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
