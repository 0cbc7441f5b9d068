#pragma once

#include <memory>

#include <QString>

class IniStore;

// The per-user store of the update check: an INI file in the config home whose folder path is
// "SOFTWARE/Microsoft/VS/ServiceModules/" + the digest of the application title; the values
// live in section "Settings" as strings. A file that is no valid text is replaced by an empty
// one. A store whose folder cannot be created, or whose file cannot be opened, reads defaults
// and drops writes.
class UpdateStoreFile
{
public:
    // A closed store over the digest's folder; Open opens it.
    explicit UpdateStoreFile(const QString &digest);
    ~UpdateStoreFile();
    static QString FolderPath(const QString &digest);
    // Opens the file, creating its folder when missing; a file that is no valid text starts
    // empty. Throws AppError when the folder cannot be made or the file cannot be opened; the
    // object then stays usable as a closed store.
    void Open();

    QString ReadString(const QString &name, const QString &defaultValue) const;
    // A missing or non-numeric value gives the default.
    int ReadInteger(const QString &name, int defaultValue) const;
    // Writes and saves at once. Throws AppError when the file cannot be written.
    void WriteString(const QString &name, const QString &value);

private:
    QString m_filePath;
    std::unique_ptr<IniStore> m_ini;
};
