#pragma once

#include <QString>

// Opens a file with the desktop's handler for it ("open").
void OpenDocumentPath(const QString &path);
// Opens a web address in the user's browser.
void OpenWebAddress(const QString &address);
