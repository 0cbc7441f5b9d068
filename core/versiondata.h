#pragma once

#include <array>

#include <QString>

// The twelve text fields of a version record, in the record's order.
struct TEXEVersionData
{
    QString CompanyName;
    QString FileDescription;
    QString FileVersion;
    QString InternalName;
    QString LegalCopyright;
    QString LegalTrademarks;
    QString OriginalFileName;
    QString ProductName;
    QString ProductVersion;
    QString Comments;
    QString PrivateBuild;
    QString SpecialBuild;
};

// Reads the version record from the executable file named. Throws AppError with the system's
// error code and text when the file cannot be read or carries no record.
TEXEVersionData ReadVersionData(const QString &fileName);

// The fixed file version (major, minor, release, build) of the record.
std::array<int, 4> ReadFileVersionNumbers(const QString &fileName);

// "%d.%d" of the major and minor numbers.
QString FormatAppVersion(const std::array<int, 4> &version);
