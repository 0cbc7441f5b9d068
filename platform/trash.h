#pragma once

#include <QString>

// Moves a file or folder (with everything in it) into the freedesktop trash: the home trash
// $XDG_DATA_HOME/Trash when the entry lies on the same file system, otherwise the trash at the
// top of the entry's own file system. The entry is only ever renamed into the trash, never
// copied and deleted, so a failure leaves it where it was. Returns true when it was moved;
// trashedPath then names it inside the trash.
bool SendToRecycleBin(const QString &path, QString *trashedPath = nullptr);
