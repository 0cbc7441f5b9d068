#pragma once

#include <QString>

// Removes a folder with everything in it. Links inside are removed as links and never followed,
// so nothing outside the folder is touched; a link given as the folder itself is removed as a
// link. Folders without write or search permission for the owner are opened up first, and
// entries that still cannot be removed are passed over (the folder then stays). Throws AppError
// "The specified path was not found" when there is no folder at the path.
void RemoveFolderTree(const QString &path);
