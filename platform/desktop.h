#pragma once

#include <QString>
#include <QStringList>

// Opens a file with the desktop's handler for it ("open").
void OpenDocumentPath(const QString &path);
// Opens a web address in the user's browser.
void OpenWebAddress(const QString &address);

// Shows the entries selected in a file manager window: one org.freedesktop.FileManager1.ShowItems
// call on the session bus carries them all (the file manager opens a window per folder, not per
// entry). When no file manager answers, each of their parent folders is opened once instead.
// Returns at once; the answer is awaited in the background. No paths: nothing happens.
void RevealInFileManager(const QStringList &paths);
// Shows the file manager's properties of the entries in one ShowItemProperties call; nothing
// happens when no file manager answers.
void ShowFileProperties(const QStringList &paths);

// Starts the program file again as a process of its own, without a shell, arguments or a new
// working folder. Returns whether it started.
bool StartProgramDetached(const QString &programFile);
// Ends this process at once: the event loop is not left in order and no window is asked to
// close, so a busy worker thread cannot hold the exit up.
[[noreturn]] void EndProgramAtOnce(int exitCode = 0);
