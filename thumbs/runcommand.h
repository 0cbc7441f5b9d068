#pragma once

#include <functional>

#include <QString>
#include <QStringList>

// Where a tool named without a folder is found: the program folder first, then along PATH.
// Returns the empty text when neither holds an executable file of that name.
QString FindTool(const QString &name);

// Runs a tool with an argument vector (never through a shell, so no file name can change the
// command) and returns when it has ended. The tool is looked up with FindTool; the working
// folder is the given one; standard input is /dev/null and what the tool prints is dropped, so a
// talkative tool never blocks. There is no time limit. A tool that cannot be started makes this
// return at once. The child is killed when the thread that started it, or the program, ends.
void RunCommand(const QString &tool, const QStringList &arguments, const QString &workingFolder);

// Runs a tool as RunCommand does, with time limits and a watch: while the tool runs,
// onReadable is called on this thread whenever watchFd has something to read (once more after
// the end when something is left) and says whether the tool made progress. The tool is killed
// when it still runs after deadlineMs, or after quietMs (when above 0) without progress. Returns
// true when the tool ended by itself, false when it was killed or could not be started.
bool RunCommandWatched(const QString &tool, const QStringList &arguments,
                       const QString &workingFolder, int deadlineMs, int quietMs, int watchFd,
                       const std::function<bool()> &onReadable);

// Kills (SIGKILL, which a tool stuck on a pipe or a stalled mount cannot ignore) every tool
// started by RunCommand that is still running. With refuseMore, RunCommand starts nothing from
// then on: the program is ending.
void KillChildProcesses(bool refuseMore);

// How many tools started by RunCommand are running now.
int RunningChildProcesses();
