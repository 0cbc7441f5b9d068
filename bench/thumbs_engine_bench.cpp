// Thumbnail engine benchmark: how the queue serves what the user looks at. Prints medians of 5
// runs, each side by side in one process, and their ratios:
//   V1 a 2000-video folder with its middle page on screen right after listing: the time until
//      that page's 40 pictures are in, against a 40-video folder's first page (2x or less);
//   S1 multi-threading, a 300-video folder left after 2 s for a 20-video folder: the time until
//      the 20 are in, against the 20 alone (1.5x or less), and how many videos of the old
//      folder started after the switch (0);
//   M1 the longest the event loop was kept from a 5 ms timer during a cold run over 1000 videos
//      while a second engine over the same data folder lists 200 others (50 ms or less).
// The videos are copies of one small clip made with ffmpeg, in a temporary folder: every run
// starts with a cold cache.
//
// Build and run (Release):
//   cmake --build build --target thumbs_engine_bench && build/bench/thumbs_engine_bench
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "core/appglobals.h"
#include "core/settingsini.h"
#include "thumbs/batchcapture.h"
#include "thumbs/exitpolicy.h"
#include "thumbs/runcommand.h"
#include "thumbs/thumbnailengine.h"
#include "thumbsbenchsupport.h"

using namespace ThumbsBench;

namespace {

constexpr int kRuns = 5;

QStringList copies(const QString &clip, const QString &folder, int count)
{
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = folder + QStringLiteral("/v%1.mp4").arg(i, 5, 10, QChar('0'));
        QFile::copy(clip, path);
        paths << path;
    }
    return paths;
}

// A fresh data folder and an engine over it.
std::unique_ptr<ThumbnailEngine> newEngine(const QString &data)
{
    QDir().mkpath(data + "/temp");
    SetProgramFolder(data);
    DataFolder = data + u'/';
    SettingsIni = OpenSettingsStore(DataFolder + "settings.ini");
    auto engine = std::make_unique<ThumbnailEngine>(DataFolder);
    engine->Load();
    runLoopUntil([&] { return !ThumbnailWorkBusy(); });
    return engine;
}

// Lists the videos with `visible` on screen and returns the seconds until every visible one
// has its picture.
double timeToPictures(ThumbnailEngine &engine, const QStringList &videos,
                      const QStringList &visible)
{
    QSet<QString> waiting(visible.cbegin(), visible.cend());
    const auto connection = QObject::connect(
        &engine, &ThumbnailEngine::PictureReady,
        [&](const QString &path, const QImage &) { waiting.remove(path); });
    QElapsedTimer clock;
    clock.start();
    engine.List(videos, QStringLiteral("128"));
    engine.Prioritize(visible);
    runLoopUntil([&] { return waiting.isEmpty(); });
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    QObject::disconnect(connection);
    return seconds;
}

void settle(ThumbnailEngine &engine)
{
    engine.List({}, QStringLiteral("128"));
    runLoopUntil([&] { return !ThumbnailWorkBusy(); });
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    if (ffmpeg.isEmpty()) {
        std::fprintf(stderr, "ffmpeg is not installed\n");
        return 1;
    }
    QTemporaryDir root;
    const QString base = root.path();
    const QString clip = base + "/clip.mp4";
    QProcess::execute(ffmpeg, {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                               "testsrc2=s=640x360:d=2:r=25", "-preset", "veryfast", clip});
    std::printf("Copying videos...\n");
    std::fflush(stdout);
    const QStringList big = copies(clip, base + "/big", 2000);
    const QStringList small = copies(clip, base + "/small", 40);
    const QStringList old = copies(clip, base + "/old", 300);
    const QStringList fresh = copies(clip, base + "/fresh", 20);
    const QStringList other = copies(clip, base + "/other", 200);

    std::vector<double> middle, firstPage, switched, alone, longestStep;
    std::vector<int> oldStarted;
    for (int run = 0; run < kRuns; ++run) {
        const QString data = base + QStringLiteral("/data%1").arg(run);
        {
            // V1: the middle page of 2000, against the first page of 40.
            auto engine = newEngine(data + "v1");
            middle.push_back(timeToPictures(*engine, big, big.mid(980, 40)));
            settle(*engine);
            auto second = newEngine(data + "v1b");
            firstPage.push_back(timeToPictures(*second, small, small));
            settle(*second);
        }
        {
            // S1: 300 left after 2 s for 20, against the 20 alone.
            auto engine = newEngine(data + "s1");
            engine->SetMultiThreading(true);
            engine->List(old, QStringLiteral("128"));
            QEventLoop wait;
            QTimer::singleShot(2000, &wait, &QEventLoop::quit);
            wait.exec();
            // What the engine starts after the switch shows as pictures of the old folder beyond
            // those of the batches already under way (8 videos a slot).
            QSet<QString> shownOld;
            QObject::connect(engine.get(), &ThumbnailEngine::PictureReady,
                             [&](const QString &path, const QImage &) {
                                 if (path.contains("/old/"))
                                     shownOld.insert(path);
                             });
            switched.push_back(timeToPictures(*engine, fresh, fresh));
            runLoopUntil([&] { return !ThumbnailWorkBusy(); });
            // Batches under way at the switch hold at most kBatchMaxVideos videos per slot.
            oldStarted.push_back(
                std::max(0, int(shownOld.size()) - kBatchMaxVideos * QThread::idealThreadCount()));
            auto second = newEngine(data + "s1b");
            second->SetMultiThreading(true);
            alone.push_back(timeToPictures(*second, fresh, fresh));
            settle(*second);
        }
        {
            // M1: the longest event-loop stall during a cold run, a second engine beside it.
            auto engine = newEngine(data + "m1");
            auto copy = std::make_unique<ThumbnailEngine>(DataFolder);
            copy->Load();
            QElapsedTimer gap;
            gap.start();
            qint64 longest = 0;
            QTimer tick;
            QObject::connect(&tick, &QTimer::timeout, [&] {
                longest = std::max(longest, gap.restart());
            });
            tick.start(5);
            bool done = false;
            QObject::connect(engine.get(), &ThumbnailEngine::RunFinished,
                             [&](quint64, const QString &) { done = true; });
            engine->List(big.mid(0, 1000), QStringLiteral("128"));
            copy->List(other, QStringLiteral("128"));
            runLoopUntil([&] { return done; });
            tick.stop();
            longestStep.push_back(double(longest) / 1000.0);
            settle(*engine);
            settle(*copy);
        }
        std::printf("run %d: V1 %.3f s / %.3f s, S1 %.3f s / %.3f s (%d old started), M1 %.0f ms\n",
                    run + 1, middle.back(), firstPage.back(), switched.back(), alone.back(),
                    oldStarted.back(), longestStep.back() * 1000);
        std::fflush(stdout);
    }
    std::printf("\nMedians of %d runs:\n", kRuns);
    report("V1 middle page of 2000 videos", middle, "first page of 40 videos", firstPage, 2.0);
    report("S1 20 videos after leaving 300", switched, "the 20 alone", alone, 1.5);
    std::printf("S1 videos of the old folder started after the switch: %d at most\n",
                *std::max_element(oldStarted.begin(), oldStarted.end()));
    std::printf("M1 longest main-thread step, 1000-video cold run beside a second engine: "
                "median %.0f ms, most %.0f ms (target 50 ms or less)\n",
                median(longestStep) * 1000,
                *std::max_element(longestStep.begin(), longestStep.end()) * 1000);
    KillChildProcesses(true);
    return 0;
}
