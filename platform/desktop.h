#pragma once

#include <QString>

// Opens a file with the desktop's handler for it ("open").
void OpenDocumentPath(const QString &path);
// Opens a web address in the user's browser.
void OpenWebAddress(const QString &address);

// Shows the entry selected in a file manager window: org.freedesktop.FileManager1.ShowItems on
// the session bus, one call per entry. When no file manager answers, the entry's parent folder
// is opened instead. Returns at once; the answer is awaited in the background.
void RevealInFileManager(const QString &path);
// Shows the file manager's properties window for the entry (ShowItemProperties); nothing
// happens when no file manager answers.
void ShowFileProperties(const QString &path);

// Starts the program file again as a process of its own, without a shell, arguments or a new
// working folder. Returns whether it started.
bool StartProgramDetached(const QString &programFile);
// Ends this process at once: the event loop is not left in order and no window is asked to
// close, so a busy worker thread cannot hold the exit up.
[[noreturn]] void EndProgramAtOnce(int exitCode = 0);
