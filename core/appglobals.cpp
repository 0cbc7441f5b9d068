/*
 * Holds the process-wide values and answers where the program lies. ProgramFolder takes the folder
 * override first and otherwise the folder of ProgramFilePath, so an overridden file path moves the
 * folder too unless a folder is set. Setting an empty text brings the real location back.
 */
#include "core/appglobals.h"

#include <QCoreApplication>
#include <QFileInfo>

QString CompanyName;
QString ProductName;
QString AppVersion;
QString AppTitle;
QString DataFolder;
IniStore *SettingsIni = nullptr;
bool AppRunning = true;
QString ServerHost = QStringLiteral(CLIPVANE_MAKER_SITE);

namespace {
QString programFolderOverride;
QString programFileOverride;
} // namespace

QString MakerHomePage()
{
    return QStringLiteral("http://") + ServerHost + QStringLiteral("/");
}

QString ProgramFilePath()
{
    if (!programFileOverride.isEmpty())
        return programFileOverride;
    // applicationFilePath follows /proc/self/exe, so a link in bin/ leads to the real folder.
    return QCoreApplication::applicationFilePath();
}

void SetProgramFilePath(const QString &path)
{
    programFileOverride = path;
}

QString ProgramFolder()
{
    if (!programFolderOverride.isEmpty())
        return programFolderOverride;
    return QFileInfo(ProgramFilePath()).absolutePath();
}

void SetProgramFolder(const QString &folder)
{
    programFolderOverride = folder;
    // "/tmp/x//" becomes "/tmp/x"; the size check keeps "/" from becoming empty, which would count
    // as no override.
    while (programFolderOverride.size() > 1 && programFolderOverride.endsWith(u'/'))
        programFolderOverride.chop(1);
}
