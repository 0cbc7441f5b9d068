#pragma once

#include <QStringList>

class QClipboard;
class QMimeData;

// The file list as Linux file managers paste it: text/uri-list and x-special/gnome-copied-files
// ("copy" and one file:// address per line), paths in the order given.
QMimeData *FileListMimeData(const QStringList &paths);

// Replaces the clipboard's content by the file list. Throws AppError "Cannot open clipboard: %s"
// when there is no clipboard, and "Could not complete clipboard operation." when the clipboard
// does not take the list.
void FileListToClipboard(const QStringList &paths);
// The same on a given clipboard (none: the clipboard cannot be opened).
void FileListToClipboard(QClipboard *clipboard, const QStringList &paths);
