#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <semaphore.h>

#include <QApplication>
#include <QLineEdit>

#include "core/startfolder.h"
#include "ui/appform.h"
#include "ui/appsetup.h"

namespace {

// Whether a window can be shown at all: an X11 or Wayland session, or a platform chosen by hand.
bool haveDisplay()
{
    auto set = [](const char *name) {
        const char *value = std::getenv(name);
        return value && *value;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char *argv[])
{
    // --help and --version answer on the terminal, with or without a desktop session.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    switch (ReadCommandLineRequest(arguments)) {
    case CommandLineRequest::Help:
        std::fputs(HelpText(QStringLiteral("clipvane")).toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLineRequest::Version:
        std::fputs(VersionText().toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLineRequest::Run:
        break;
    }

    if (!haveDisplay()) {
        std::fprintf(stderr,
                     "Clipvane is a desktop program and needs a desktop session (no DISPLAY or "
                     "WAYLAND_DISPLAY is set).\n"
                     "To try it without one, run it under a virtual display:\n"
                     "  xvfb-run -a %s\n",
                     argc > 0 ? argv[0] : "clipvane");
        return 1;
    }

    // The named lock marks a running copy; nothing tests it, so a second copy runs as well.
    sem_t *lock = sem_open("/MERIDALE_Clipvane", O_CREAT, 0600, 1);
    (void)lock;

    QApplication app(argc, argv);
    SetUpApplication();

    TAppForm form;
    // The application has taken its own options (-platform and the like) out of the list. The
    // window starts in the folder it was last in, or the videos folder; a folder named on the
    // command line wins over both.
    const QString given = FolderNamedOnCommandLine(QCoreApplication::arguments().mid(1));
    if (!given.isEmpty())
        form.Edit1->setText(given);
    form.show();
    return app.exec();
}
