// Live folder benchmark: 50,000 files created in the folder on screen while the window runs,
// once in name order and once scattered: the longest the main thread kept a 10 ms timer
// waiting, the time until the list held every file, and the inotify watches the process held,
// against the program's own listing of the same folder (F5) in the same run; then what one look
// of the live folder at the full folder costs (it runs on its own thread, on a period ten times
// its length, at least every 500 ms).
//
//   cmake --build build --target bench_livefolder
//   QT_QPA_PLATFORM=offscreen build/bench/bench_livefolder [work folder]
#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include "benchlisting.h"
#include "core/appglobals.h"
#include "core/folderchanges.h"
#include "thumbs/exitpolicy.h"
#include "ui/appform.h"
#include "ui/folderitemsmodel.h"

namespace {

constexpr int kFiles = 50000;

int inotifyWatches()
{
    int watches = 0;
    const QDir fds(QStringLiteral("/proc/self/fdinfo"));
    for (const QString &fd : fds.entryList(QDir::Files)) {
        QFile info(fds.filePath(fd));
        if (info.open(QIODevice::ReadOnly))
            watches += int(info.readAll().count("inotify wd:"));
    }
    return watches;
}

void waitForThumbnailWork()
{
    while (ThumbnailWorkBusy())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

struct Storm
{
    double longestStepMs = 0;
    double fullAfterMs = 0;
    int watchesAdded = 0;
    double listingMs = 0;
    double lookMs = 0; // the live folder's look at the full folder, when nothing changed
};

Storm runStorm(TAppForm &form, const QString &folder, bool scattered)
{
    QDir().mkpath(folder);
    form.Edit1->setText(folder);
    ListShown(form);
    waitForThumbnailWork();
    const int watchesBefore = inotifyWatches();

    const QByteArray base = QFile::encodeName(folder);
    std::thread writer([base, scattered] {
        for (int i = 0; i < kFiles; ++i) {
            const int n = scattered ? int((qint64(i) * 7919) % kFiles) : i;
            const QByteArray name = base + "/file" + QByteArray::number(n).rightJustified(6, '0');
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0)
                ::close(fd);
        }
    });
    Storm storm;
    QElapsedTimer total;
    total.start();
    QElapsedTimer gap;
    gap.start();
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        storm.longestStepMs = std::max(storm.longestStepMs, double(gap.nsecsElapsed()) / 1e6);
        gap.start();
        if (form.Items->count() == kFiles || total.elapsed() > 120000)
            loop.quit();
    });
    tick.start();
    loop.exec();
    storm.fullAfterMs = double(total.nsecsElapsed()) / 1e6;
    writer.join();
    storm.watchesAdded = inotifyWatches() - watchesBefore;
    waitForThumbnailWork();

    QElapsedTimer listing;
    listing.start();
    ListShown(form); // F5
    form.ListView1->doItemsLayout();
    storm.listingMs = double(listing.nsecsElapsed()) / 1e6;
    waitForThumbnailWork();

    const FolderStamps stamps = CompareFolder(folder, {}, 0).stamps;
    std::vector<double> looks;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer look;
        look.start();
        CompareFolder(folder, stamps, 0);
        looks.push_back(double(look.nsecsElapsed()) / 1e6);
    }
    std::sort(looks.begin(), looks.end());
    storm.lookMs = looks[looks.size() / 2];
    return storm;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir scratch(argc > 1
                              ? QString::fromLocal8Bit(argv[1]) + QStringLiteral("/bench-XXXXXX")
                              : QDir::tempPath() + QStringLiteral("/bench-XXXXXX"));
    const QString root = scratch.path();
    QDir().mkpath(root + QStringLiteral("/program"));
    SetProgramFolder(root + QStringLiteral("/program"));
    ServerHost = QStringLiteral("127.0.0.1:9"); // never reach out from a benchmark

    TAppForm form;
    form.resize(800, 600);
    form.show();
    QCoreApplication::processEvents();

    std::printf("%d files created in the folder on screen\n", kFiles);
    for (const bool scattered : {false, true}) {
        const Storm s =
            runStorm(form, root + (scattered ? "/scattered/" : "/in order/"), scattered);
        std::printf("  %-10s longest main-thread step %7.1f ms, list full after %7.1f ms, "
                    "watches added %d; F5 of the same folder %7.1f ms; longest step / F5 %.2f\n",
                    scattered ? "scattered" : "in order", s.longestStepMs, s.fullAfterMs,
                    s.watchesAdded, s.listingMs, s.longestStepMs / s.listingMs);
        std::printf("  %-10s a look for writes in place, off the main thread: %.1f ms (median "
                    "of 5), %.2f of F5\n",
                    "", s.lookMs, s.lookMs / s.listingMs);
    }
    return 0;
}
