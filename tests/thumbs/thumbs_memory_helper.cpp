// Runs the thumbnail engine under an address-space limit that leaves no room for a new thread's
// stack, the way a low `ulimit -v` does. Run by test_thumbs_pool.
// Arguments: "pool" (a task pool asked for a thread), "folder" FOLDER (a folder listed), or
// "engine" DATA_FOLDER VIDEO (one listing of the thumbnail engine). Prints what it sees, one line
// each; exit code 0 when the work ended.
#include <cstdio>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include "core/appglobals.h"
#include "core/folderlisting.h"
#include "core/settingsini.h"
#include "thumbs/exitpolicy.h"
#include "thumbs/taskpool.h"
#include "thumbs/thumbnailengine.h"

namespace {

void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Room for this thread's small allocations, none for a new thread's stack (8 MB by default).
bool limitAddressSpace()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return false;
    const qint64 pages = statm.readAll().split(' ').value(0).toLongLong();
    const rlim_t limit = rlim_t(pages * 4096 + 4 * 1024 * 1024);
    const rlimit rl{limit, limit};
    return pages > 0 && ::setrlimit(RLIMIT_AS, &rl) == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    if (qstrcmp(argv[1], "pool") == 0) {
        TaskPool pool(2);
        if (!limitAddressSpace())
            return 3;
        say(pool.Start([] {}) ? QStringLiteral("started") : QStringLiteral("refused"));
        return 0;
    }
    if (argc < 3)
        return 2;
    if (qstrcmp(argv[1], "folder") == 0) {
        const QString folder = QString::fromLocal8Bit(argv[2]);
        if (!limitAddressSpace())
            return 3;
        say(QString::number(ListFolderEntries(folder, true).size()));
        return 0;
    }
    if (argc < 4)
        return 2;
    const QString data = QString::fromLocal8Bit(argv[2]);
    SetProgramFolder(data);
    DataFolder = data;
    SettingsIni = OpenSettingsStore(data + QStringLiteral("settings.ini"));
    ThumbnailEngine engine(data);
    QObject::connect(&engine, &ThumbnailEngine::RunFailed, &app,
                     [](quint64, const QString &text) { say(QStringLiteral("failed: ") + text); });
    QTimer poll;
    QObject::connect(&engine, &ThumbnailEngine::RunFinished, &app, [&] {
        say(QStringLiteral("finished"));
        poll.start(10);
    });
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (!ThumbnailWorkBusy())
            app.quit();
    });
    if (!limitAddressSpace())
        return 3;
    engine.Load();
    engine.List({QString::fromLocal8Bit(argv[3])}, QStringLiteral("64"));
    return app.exec();
}
