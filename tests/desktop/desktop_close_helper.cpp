// The program's start as main() makes it, over a test's folders: lists a folder, waits until a
// capture tool runs (its stand-in writes "pids") or, with "idle", until the thumbnails are done
// and the update check has begun, then closes the window as its close button does. Prints
// "closing at" and the monotonic clock in milliseconds just before. Run by test_desktop_close.
// Arguments: program folder, folder to list, "busy" or "idle", maker host.
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>
#include <ctime>

#include "core/appglobals.h"
#include "thumbs/exitpolicy.h"
#include "ui/appform.h"
#include "ui/appsetup.h"

static long long monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 5)
        return 2;
    SetUpApplication();
    const QString program = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const bool busy = qstrcmp(argv[3], "busy") == 0;
    SetProgramFolder(program);
    SetProgramFilePath(QStringLiteral(CLIPVANE_EXECUTABLE));
    ServerHost = QString::fromLocal8Bit(argv[4]);

    TAppForm form;
    form.Edit1->setText(folder);
    form.show();

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &form, [&] {
        const bool ready = busy ? QFile::exists(program + QStringLiteral("/pids"))
                                : form.CheckStarted && !ThumbnailWorkBusy();
        if (!ready)
            return;
        poll.stop();
        // The monotonic clock, which the test reads too: what closing took is measured there.
        std::printf("closing at %lld\n", monotonicMs());
        std::fflush(stdout);
        form.close();
    });
    poll.start(10);
    return app.exec();
}
