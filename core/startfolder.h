#pragma once

#include <QString>
#include <QStringList>

// The folder a run starts in: the folder named by the first argument when it is one (a path,
// relative to the working folder, or a file:// address); otherwise the user's videos folder
// when it exists; otherwise the home folder. "/" stays the place where going up ends.
QString StartFolder(const QStringList &arguments);
// The folder the first argument names when it names one; empty otherwise.
QString FolderNamedOnCommandLine(const QStringList &arguments);

// The folder an argument or a dropped address names, when it names an existing folder; empty
// otherwise. A file:// address counts as its local path.
QString FolderOfArgument(const QString &argument);

// What the command line asks for before any window is made.
enum class CommandLineRequest { Run, Help, Version };
// --help (-h) and --version (-v) win over everything else; "--" ends the options.
CommandLineRequest ReadCommandLineRequest(const QStringList &arguments);
// The lines that --help and --version print.
QString HelpText(const QString &programName);
QString VersionText();
