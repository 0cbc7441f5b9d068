#pragma once

#include <atomic>
#include <functional>

#include <QString>
#include <QStringList>

// Where a tool named without a folder is found: the program folder first, then along PATH.
// Returns the empty text when neither holds an executable file of that name.
QString FindTool(const QString &name);

enum class CommandEnd { Ended, TimedOut, NotStarted };

// Runs a tool with an argument vector (never through a shell, so no file name can change the
// command) and returns when it has ended. The tool is looked up with FindTool; the working
// folder is the given one; standard input is /dev/null and what the tool prints is dropped, so a
// talkative tool never blocks. A tool that cannot be started makes this return at once.
// The tool runs in a process group of its own: when it ends, when it has not ended after
// deadlineMs (a negative deadline means none), and when the program ends, the whole group is
// killed, so processes the tool started never outlive it. The tool itself is also killed when
// the thread that started it ends.
CommandEnd RunCommand(const QString &tool, const QStringList &arguments,
                      const QString &workingFolder, int deadlineMs = -1);

// Runs a tool as RunCommand does (in a process group of its own, killed as a whole when the tool
// ends, is killed or the program ends), with time limits and a watch: while the tool runs,
// onReadable is called on this thread whenever watchFd has something to read (once more after
// the end when something is left) and says whether the tool made progress. The tool is killed
// when it still runs after deadlineMs, or after quietMs (when above 0) without progress, or after
// idleMs (when above 0) without progress while it and every process it started stood still: no
// CPU time, page faults, reads or writes (a tool blocked on a dead mount or a pipe). Returns
// true when the tool ended by itself, false when it was killed or could not be started.
//
// With `inputs`, the tool also makes progress while it reads on through one of these files (the
// read position of a file it holds open changes): a slow input is not taken for a stalled tool.
//
// With `result`, how the tool ended: whether it started, its exit status, and the first 256 KiB
// of what it wrote to its standard error (which then goes to a memory file instead of
// /dev/null). With `stop`, the tool is also killed within 50 ms of it being set.
struct CommandResult
{
    bool started = false;
    bool endedByItself = false;
    bool endedIdle = false; // ended by the idle limit
    bool stopped = false;   // ended because `stop` was set
    int exitStatus = -1; // the exit code of a tool that ended by itself; -1 after a signal
    QByteArray errorOutput;
    // While the tool runs (from onReadable): what it has written to its standard error so far,
    // kept as errorOutput keeps it.
    QByteArray ErrorOutputSoFar() const;
    int errorFd = -1; // the memory file, while the tool runs
};
bool RunCommandWatched(const QString &tool, const QStringList &arguments,
                       const QString &workingFolder, int deadlineMs, int quietMs, int idleMs,
                       int watchFd, const std::function<bool()> &onReadable,
                       CommandResult *result = nullptr, const std::atomic<bool> *stop = nullptr,
                       const QStringList &inputs = {});

// Kills (SIGKILL, which a tool stuck on a pipe or a stalled mount cannot ignore) the process
// group of every tool started by RunCommand that is still running. With refuseMore,
// RunCommand starts nothing from then on: the program is ending.
void KillChildProcesses(bool refuseMore);

// How many tools started by RunCommand are running now.
int RunningChildProcesses();
