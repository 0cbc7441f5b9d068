#pragma once

#include <QString>

// True when a new file can be created in the folder: "chk.tmp" is created exclusively and
// removed at once, so a leftover chk.tmp makes the answer false.
bool IsFolderWritable(const QString &folder);

// The program folder when writable, else <XDG data home>/<company>/<product>/; both folders are
// created. The result always ends in "/".
QString ChooseDataFolder(const QString &programFolder, const QString &company,
                         const QString &product);
