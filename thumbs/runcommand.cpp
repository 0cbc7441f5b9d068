#include "thumbs/runcommand.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <QFile>
#include <QStandardPaths>

#include "core/appglobals.h"
#include "core/filepath.h"

namespace {

std::mutex childrenMutex;
std::set<pid_t> runningChildren;
bool childrenKilled = false;

} // namespace

QString FindTool(const QString &name)
{
    const QString beside = QStandardPaths::findExecutable(name, {ProgramFolder()});
    if (!beside.isEmpty())
        return beside;
    return QStandardPaths::findExecutable(name);
}

void RunCommand(const QString &tool, const QStringList &arguments, const QString &workingFolder)
{
    const QString path = FindTool(tool);
    if (path.isEmpty())
        return;

    // Everything the child needs is prepared before the fork: between vfork and exec only
    // system calls are made.
    const QByteArray program = QFile::encodeName(path);
    std::vector<QByteArray> encoded;
    encoded.reserve(size_t(arguments.size()) + 1);
    encoded.push_back(program);
    for (const QString &argument : arguments)
        encoded.push_back(FilePathToBytes(argument)); // a file name keeps its real bytes
    std::vector<char *> argv;
    argv.reserve(encoded.size() + 1);
    for (QByteArray &a : encoded)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const QByteArray folder = QFile::encodeName(workingFolder);

    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0)
        return;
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
                ::dup2(devNull, STDIN_FILENO);
                ::dup2(devNull, STDOUT_FILENO);
                ::dup2(devNull, STDERR_FILENO);
                if (!folder.isEmpty() && ::chdir(folder.constData()) != 0)
                    ::_exit(127);
                ::execv(program.constData(), argv.data());
                ::_exit(127);
            }
            if (pid > 0)
                runningChildren.insert(pid);
        }
    }
    ::close(devNull);
    if (pid <= 0)
        return;

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::lock_guard lock(childrenMutex);
    runningChildren.erase(pid);
}

void KillChildProcesses(bool refuseMore)
{
    std::lock_guard lock(childrenMutex);
    childrenKilled = childrenKilled || refuseMore;
    for (pid_t pid : runningChildren)
        ::kill(pid, SIGKILL);
}

int RunningChildProcesses()
{
    std::lock_guard lock(childrenMutex);
    return int(runningChildren.size());
}
