#include "thumbs/runcommand.h"

#include <cerrno>
#include <fcntl.h>
#include <algorithm>
#include <mutex>
#include <poll.h>
#include <set>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>

#include "core/appglobals.h"
#include "core/filepath.h"
#include "thumbs/toolwatch.h"

namespace {

std::mutex childrenMutex;
std::set<pid_t> runningChildren;
bool childrenKilled = false;

// The tool's environment: the program's, with glibc asked to back the tool's large blocks with
// huge pages where the system offers them (madvise), and to keep one heap for all the tool's
// threads. Most of a capture's time goes into faulting in and zeroing the decoders' frame
// buffers, a 4 KiB page at a time; with 2 MiB pages a batch of 1080p or 4K videos takes a tenth
// of the page faults. Every input's reading thread would otherwise get a heap of its own, with
// its own huge pages to fault in. The pictures are the same: only where the memory comes from
// changes. A setting the user has given is kept; a glibc without a setting ignores it.
std::vector<QByteArray> toolEnvironment()
{
    static const QByteArray name("GLIBC_TUNABLES=");
    static const std::pair<QByteArray, QByteArray> settings[] = {
        {"glibc.malloc.hugetlb", "glibc.malloc.hugetlb=1"},
        {"glibc.malloc.arena_max", "glibc.malloc.arena_max=1"}};
    std::vector<QByteArray> environment;
    bool tuned = false;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        QByteArray variable(*entry);
        if (variable.startsWith(name)) {
            tuned = true;
            for (const auto &[key, setting] : settings)
                if (!variable.contains(key))
                    variable += (variable.size() > name.size() ? ":" : "") + setting;
        }
        environment.push_back(variable);
    }
    if (!tuned)
        environment.push_back(name + settings[0].second + ':' + settings[1].second);
    return environment;
}

// Waits until the child has ended, without reaping it: while it is unreaped its number stays
// its group's, so the group can still be killed. False when it has not ended by the deadline (a
// negative deadline means none).
bool waitForEnd(pid_t pid, int deadlineMs)
{
    siginfo_t info = {};
    if (deadlineMs < 0) {
        while (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
        }
        return true;
    }
    const int pidFd = int(::syscall(SYS_pidfd_open, pid, 0));
    QElapsedTimer clock;
    clock.start();
    bool ended = false;
    for (;;) {
        info.si_pid = 0;
        const int result = ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT | WNOHANG);
        if ((result == 0 && info.si_pid == pid) || (result < 0 && errno != EINTR)) {
            ended = true;
            break;
        }
        const qint64 left = deadlineMs - clock.elapsed();
        if (left <= 0)
            break;
        if (pidFd >= 0) {
            pollfd readable{pidFd, POLLIN, 0};
            ::poll(&readable, 1, int(left));
        } else {
            ::usleep(useconds_t(std::min<qint64>(left, 20) * 1000)); // no pidfd: look again soon
        }
    }
    if (pidFd >= 0)
        ::close(pidFd);
    return ended;
}

} // namespace

QString FindTool(const QString &name)
{
    const QString beside = QStandardPaths::findExecutable(name, {ProgramFolder()});
    if (!beside.isEmpty())
        return beside;
    return QStandardPaths::findExecutable(name);
}

namespace {

// The texts as execve takes them: pointers into their bytes, then a null pointer. The texts must
// outlive the pointers and stay unchanged.
std::vector<char *> nullTerminated(std::vector<QByteArray> &texts)
{
    std::vector<char *> pointers;
    pointers.reserve(texts.size() + 1);
    for (QByteArray &text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Starts the tool as RunCommand describes, in a process group of its own, and records it among
// the running children. Returns its process id, or -1 when it could not be started.
pid_t startChild(const QString &tool, const QStringList &arguments, const QString &workingFolder,
                 int errorFd = -1)
{
    const QString path = FindTool(tool);
    if (path.isEmpty())
        return -1;

    // Everything the child needs is prepared before the fork: between vfork and exec only
    // system calls are made.
    const QByteArray program = QFile::encodeName(path);
    std::vector<QByteArray> encoded;
    encoded.reserve(size_t(arguments.size()) + 1);
    encoded.push_back(program);
    for (const QString &argument : arguments)
        encoded.push_back(FilePathToBytes(argument)); // a file name keeps its real bytes
    const std::vector<char *> argv = nullTerminated(encoded);
    const QByteArray folder = QFile::encodeName(workingFolder);
    std::vector<QByteArray> environment = toolEnvironment();
    const std::vector<char *> envp = nullTerminated(environment);

    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0)
        return -1;
    const pid_t parent = ::getpid();

    pid_t pid = -1;
    {
        // Holding the lock across the fork means KillChildProcesses never misses a child that
        // has been started but not yet recorded.
        std::lock_guard lock(childrenMutex);
        if (!childrenKilled) {
            pid = ::vfork();
            if (pid == 0) {
                // The tool dies with the thread that waits for it, and so with the program.
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() != parent)
                    ::_exit(127);
                // Its own process group, which ends with it: see endChild().
                ::setpgid(0, 0);
                ::dup2(devNull, STDIN_FILENO);
                ::dup2(devNull, STDOUT_FILENO);
                ::dup2(errorFd >= 0 ? errorFd : devNull, STDERR_FILENO);
                if (!folder.isEmpty() && ::chdir(folder.constData()) != 0)
                    ::_exit(127);
                ::execve(program.constData(), argv.data(), envp.data());
                ::_exit(127);
            }
            if (pid > 0)
                runningChildren.insert(pid);
        }
    }
    ::close(devNull);
    return pid > 0 ? pid : -1;
}

// Kills the child's whole group (a tool past its deadline, and whatever a wrapper of the tool
// left running), then reaps the child, which frees its number. The child must not have been
// reaped before: while it is unreaped its number stays its group's.
// Returns the child's exit code, or -1 when a signal ended it.
int endChild(pid_t pid)
{
    ::kill(-pid, SIGKILL);
    {
        std::lock_guard lock(childrenMutex);
        runningChildren.erase(pid);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

QByteArray readErrorOutput(int fd)
{
    constexpr qsizetype kMax = 256 * 1024;
    QByteArray text;
    if (fd < 0)
        return text;
    text.resize(kMax);
    const ssize_t length = ::pread(fd, text.data(), size_t(kMax), 0);
    text.resize(length > 0 ? qsizetype(length) : 0);
    return text;
}

// Whether the child has ended, without reaping it (it stays a zombie until endChild, so its
// process id cannot be reused meanwhile).
bool childEnded(pid_t pid)
{
    siginfo_t info{};
    return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

enum class WatchEnd { ByItself, Stopped, Limit };

// Waits for the tool to end, to be stopped or to reach a limit, telling onReadable of output.
WatchEnd watchUntilEnd(ToolWatch &watch, pid_t pid, int pidFd, int watchFd,
                       const std::function<bool()> &onReadable, const std::atomic<bool> *stop)
{
    for (;;) {
        if (childEnded(pid))
            return WatchEnd::ByItself;
        if (stop && stop->load())
            return WatchEnd::Stopped;
        watch.look();
        const quint64 left = watch.timeLeft();
        if (left == 0)
            return WatchEnd::Limit;
        pollfd fds[2] = {{watchFd, POLLIN, 0}, {pidFd, POLLIN, 0}};
        const quint64 step = watch.pollStep(stop != nullptr, pidFd >= 0);
        const int ready = ::poll(fds, pidFd >= 0 ? 2 : 1, int(std::min<quint64>(left, step)));
        if (ready > 0 && watchFd >= 0 && (fds[0].revents & POLLIN) && onReadable && onReadable())
            watch.progressed();
    }
}

void fillResult(CommandResult &result, WatchEnd end, bool idleExpired, int exitStatus, int errorFd)
{
    const bool endedByItself = end == WatchEnd::ByItself;
    result.errorFd = -1;
    result.started = true;
    result.endedByItself = endedByItself;
    result.endedIdle = end == WatchEnd::Limit && idleExpired;
    result.stopped = end == WatchEnd::Stopped;
    result.exitStatus = endedByItself ? exitStatus : -1;
    result.errorOutput = readErrorOutput(errorFd);
}

} // namespace

CommandEnd RunCommand(const QString &tool, const QStringList &arguments,
                      const QString &workingFolder, int deadlineMs)
{
    const pid_t pid = startChild(tool, arguments, workingFolder);
    if (pid <= 0)
        return CommandEnd::NotStarted;
    const bool inTime = waitForEnd(pid, deadlineMs);
    endChild(pid);
    return inTime ? CommandEnd::Ended : CommandEnd::TimedOut;
}

bool RunCommandWatched(const QString &tool, const QStringList &arguments,
                       const QString &workingFolder, int deadlineMs, int quietMs, int idleMs,
                       int watchFd, const std::function<bool()> &onReadable, CommandResult *result,
                       const std::atomic<bool> *stop, const QStringList &inputs)
{
    // What the tool says on its standard error goes to a memory file, read after its end: a
    // pipe could fill up and block a talkative tool.
    const int errorFd = result ? ::memfd_create("clipvane-tool-errors", MFD_CLOEXEC) : -1;
    const pid_t pid = startChild(tool, arguments, workingFolder, errorFd);
    if (pid <= 0) {
        if (errorFd >= 0)
            ::close(errorFd);
        return false;
    }
    // A pidfd turns the child's end into something poll waits for; kernels without it are
    // polled every 50 ms instead.
    const int pidFd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (result)
        result->errorFd = errorFd;
    ToolWatch watch(pid, deadlineMs, quietMs, idleMs, inputs);
    const WatchEnd end = watchUntilEnd(watch, pid, pidFd, watchFd, onReadable, stop);
    const int exitStatus = endChild(pid);
    if (pidFd >= 0)
        ::close(pidFd);
    if (result)
        fillResult(*result, end, watch.idleExpired(), exitStatus, errorFd);
    if (errorFd >= 0)
        ::close(errorFd);
    // What the tool wrote last may still wait to be read.
    if (watchFd >= 0 && onReadable) {
        pollfd last{watchFd, POLLIN, 0};
        if (::poll(&last, 1, 0) > 0 && (last.revents & POLLIN))
            onReadable();
    }
    return end == WatchEnd::ByItself;
}

QByteArray CommandResult::ErrorOutputSoFar() const
{
    return readErrorOutput(errorFd);
}

void KillChildProcesses(bool refuseMore)
{
    std::lock_guard lock(childrenMutex);
    childrenKilled = childrenKilled || refuseMore;
    for (pid_t pid : runningChildren) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
    }
}

int RunningChildProcesses()
{
    std::lock_guard lock(childrenMutex);
    return int(runningChildren.size());
}
