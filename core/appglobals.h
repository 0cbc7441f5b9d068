#pragma once

#include <QString>

class IniStore;

// Program-wide values, set while the main window is created and read everywhere after.
extern QString CompanyName;
extern QString ProductName;
extern QString AppVersion; // "%d.%d" of the file version
extern QString AppTitle;   // CompanyName + " - " + ProductName
extern QString DataFolder; // always ends in "/"
extern IniStore *SettingsIni;
extern bool AppRunning;

// Host (and optional ":port") of the maker's web site; every address of the maker is formed
// from it. Tests point it at a server on 127.0.0.1.
extern QString ServerHost;
QString MakerHomePage(); // "http://" + ServerHost + "/"

// The folder that holds the executable, without a trailing "/". What ships with the program
// (Languages, license.txt, a bundled ffmpeg) lies there. Tests point it at a temporary folder.
QString ProgramFolder();
void SetProgramFolder(const QString &folder);
QString ProgramFilePath();
void SetProgramFilePath(const QString &path);
