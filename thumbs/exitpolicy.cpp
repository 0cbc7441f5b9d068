#include "thumbs/exitpolicy.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

#include <QCoreApplication>

#include "thumbs/runcommand.h"

namespace {
std::atomic<int> busyWork{0};
} // namespace

void MarkThumbnailWorkStarted()
{
    busyWork.fetch_add(1);
}

void MarkThumbnailWorkEnded()
{
    busyWork.fetch_sub(1);
}

bool ThumbnailWorkBusy()
{
    return busyWork.load() > 0 || RunningChildProcesses() > 0;
}

void EndProgramIfThumbnailsBusy()
{
    if (!ThumbnailWorkBusy())
        return;
    KillChildProcesses(true);
    std::fflush(nullptr);
    // Workers may be waiting for a main-thread step that will never run again; tearing Qt down
    // under them could hang or crash. Nothing of theirs is saved when the window closes.
    ::_exit(0);
}

void EndProgramOnQuit()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] {
        KillChildProcesses(true);
        std::fflush(nullptr);
        ::_exit(0);
    });
}

void EndProgramOnQuitIfThumbnailsBusy()
{
    static bool connected = false;
    QCoreApplication *app = QCoreApplication::instance();
    if (connected || !app)
        return;
    connected = true;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app,
                     [] { EndProgramIfThumbnailsBusy(); });
}
