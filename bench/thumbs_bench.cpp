// Thumbnail benchmark: prints medians of 5 runs, measured side by side in one process, and
// their ratios:
//   1. the program's sequential run over 40 uncached clips against a bare loop of the same
//      ffmpeg arguments (target 1.05x or less);
//   2. the parallel run against the sequential one (0.60x or less);
//   3. the parallel run against a sequential ffmpegthumbnailer loop at size 128 (0.9x or less);
//   4. a capture at 5:00 of a 10-minute 720p video against one at 0:00 (2x or less);
//   5. a warm run over 1000 cached videos against a bare decode of their 1000 PNGs (1.5x or
//      less).
// And the figures of batch capture, from the same runs where they can be:
//   B1 the sequential run against the ffmpegthumbnailer loop (0.5x or less);
//   B2 the sequential run against the bare ffmpeg loop (0.35x or less);
//   B3 the parallel run against the sequential one (0.7x or less);
//   B4 40 clips of which 3 are broken and 1 hangs the tool: the time until the 36 good ones
//      have their pictures, against B1's sequential run;
//   B5 the program's peak resident memory during a sequential run, and ffmpeg's and the
//      program's over one batch of 8 4K HEVC clips;
//   B6 1000 broken videos listed again: tool runs (0) and time against the same folder with
//      no videos.
//   and, per set of real-sized videos (thumbs_bench_corpus.cpp), the sequential and
//   multi-threading runs against tumbler, ffmpegthumbnailer, the in-process decoder's floor and
//   bare ffmpeg loops, with the peak memory of each.
// "thumbs_bench --corpus" runs only the real corpus, "thumbs_bench --clips" only the rest;
// THUMBS_BENCH_CORPUS=folder keeps the corpus there for the next run ("--make-corpus" only
// makes it), THUMBS_BENCH_SETS=h264-1080p,... runs only the sets of those folder names.
// The clips are generated with ffmpeg (testsrc2, 5 s, 640x360, h264) into a temporary folder,
// so every run starts with a cold thumbnail cache. ffmpegthumbnailer (Debian package
// ffmpegthumbnailer) is needed for figures 3 and B1; tumbler (tumbler, tumbler-plugins-extra)
// and floor_decoder (built with -DCLIPVANE_BENCH_FLOOR=ON) for their corpus figures only.
//
// Build and run:
//   cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build --target
//   thumbs_bench build/bench/thumbs_bench            (runs on the offscreen platform; takes a few
//   minutes; with --capture only B1 to B4)
#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "benchlisting.h"
#include "thumbsbenchsupport.h"
#include "core/appglobals.h"
#include "thumbs/captureframe.h"
#include "thumbs/exitpolicy.h"
#include "thumbs/thumbnailengine.h"
#include "ui/appform.h"

using namespace ThumbsBench;

namespace ThumbsBench {
void BenchFaultyFolder(const QString &base, const QString &empty, const QStringList &clipPaths,
                       const std::vector<double> &sequential);
void BenchMemory(const QString &base, const QString &empty, const QString &clips);
void BenchBrokenFolder(const QString &base, const QString &empty, int runs);
void BenchRealCorpus(const QString &base, const QString &empty, int runs);
} // namespace ThumbsBench

namespace {

constexpr int kRuns = 5;
constexpr int kClips = 40;
constexpr int kCached = 1000;

// The picture the first sequential run made of the clip, found by its line in that run's index.
QString cachedPicture(const QString &base, const QString &clip)
{
    const QString folder = base + QStringLiteral("/run0/seq");
    QFile file(folder + QStringLiteral("/thumbnails.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line).remove(QChar(0xFEFF)).trimmed();
        const qsizetype bar = text.lastIndexOf(u'|');
        if (bar > 0 && text.left(bar) == clip) {
            const QString png = folder + QStringLiteral("/temp/%1.png").arg(text.mid(bar + 1));
            return QFile::exists(png) ? png : QString();
        }
    }
    return {};
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ServerHost = QStringLiteral("127.0.0.1:9"); // nothing here talks to the maker's site

    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    const QString thumbnailer = QStandardPaths::findExecutable("ffmpegthumbnailer");
    if (ffmpeg.isEmpty()) {
        std::fprintf(stderr, "ffmpeg is not installed\n");
        return 1;
    }
    QTemporaryDir root;
    const QString base = root.path();
    const QString clips = base + "/clips/";
    const QString empty = base + "/empty/";
    QDir().mkpath(clips);
    QDir().mkpath(empty);
    const QStringList options = app.arguments();
    if (options.contains("--make-corpus")) { // into THUMBS_BENCH_CORPUS, for later runs
        BenchRealCorpus(base, empty, 0);
        return 0;
    }
    if (options.contains("--corpus")) {
        BenchRealCorpus(base, empty, kRuns);
        return 0;
    }

    std::printf("Generating %d clips (5 s, 640x360, h264)...\n", kClips);
    std::fflush(stdout);
    QStringList clipPaths;
    for (int i = 0; i < kClips; ++i) {
        const QString path = clips + QStringLiteral("clip%1.mp4").arg(i, 2, 10, QLatin1Char('0'));
        if (!makeVideo(path, QStringLiteral("testsrc2=s=640x360:d=5:r=25,hue=h=%1").arg(i * 9),
                       {"-preset", "veryfast"}))
            return 1;
        clipPaths << path;
    }

    // 1-3: uncached runs, each repetition side by side.
    std::vector<double> sequential, parallel, bare, ffmpegThumbnailer;
    for (int run = 0; run < kRuns; ++run) {
        const QString runFolder = base + QStringLiteral("/run%1").arg(run);
        QDir().mkpath(runFolder + "/bare");
        std::vector<std::function<void()>> contenders{
            [&] { sequential.push_back(programRun(runFolder + "/seq", empty, clips, false)); },
            [&] { parallel.push_back(programRun(runFolder + "/par", empty, clips, true)); },
            [&] {
                bare.push_back(seconds([&] {
                    for (int i = 0; i < kClips; ++i)
                        spawnAndWait(ffmpeg, CaptureFrameArguments(
                                                 clipPaths[i],
                                                 runFolder + QStringLiteral("/bare/%1.png").arg(i),
                                                 "0", "128"));
                }));
            },
            [&] {
                if (thumbnailer.isEmpty())
                    return;
                ffmpegThumbnailer.push_back(seconds([&] {
                    for (int i = 0; i < kClips; ++i)
                        spawnAndWait(thumbnailer,
                                     {"-i", clipPaths[i], "-o",
                                      runFolder + QStringLiteral("/bare/t%1.png").arg(i), "-s",
                                      "128"});
                }));
            }};
        // Odd runs go in the opposite order, so that a drift in the machine's load favours none.
        if (run % 2 == 1)
            std::reverse(contenders.begin(), contenders.end());
        for (const auto &contender : contenders)
            contender();
        std::printf("run %d: sequential %.3f s, parallel %.3f s, bare ffmpeg loop %.3f s%s\n",
                    run + 1, sequential.back(), parallel.back(), bare.back(),
                    ffmpegThumbnailer.empty()
                        ? ""
                        : qPrintable(QStringLiteral(", ffmpegthumbnailer loop %1 s")
                                         .arg(ffmpegThumbnailer.back(), 0, 'f', 3)));
        std::fflush(stdout);
    }

    // "--capture": only the uncached runs and the faulty folder (B1 to B4), for a quick look.
    if (app.arguments().contains(QStringLiteral("--capture"))) {
        std::printf("\nMedians of %d runs:\n", kRuns);
        if (!ffmpegThumbnailer.empty())
            report("B1 program, sequential (40 clips)", sequential,
                   "ffmpegthumbnailer -s 128 loop", ffmpegThumbnailer, 0.5);
        report("B2 program, sequential (40 clips)", sequential, "bare ffmpeg loop", bare, 0.35);
        report("B3 program, parallel (40 clips)", parallel, "program, sequential", sequential,
               0.7);
        BenchFaultyFolder(base, empty, clipPaths, sequential);
        return 0;
    }

    // 4: seeking into a long video.
    std::printf("Generating a 10-minute 720p video...\n");
    std::fflush(stdout);
    const QString longVideo = base + "/long.mp4";
    if (!makeVideo(longVideo, "testsrc2=s=1280x720:d=600:r=25", {"-preset", "ultrafast"}))
        return 1;
    SetProgramFolder(base);
    std::vector<double> atStart, atFiveMinutes;
    for (int run = 0; run < kRuns; ++run) {
        atStart.push_back(seconds([&] { CaptureFrame(longVideo, base + "/s0.png", "0", "128"); }));
        atFiveMinutes.push_back(
            seconds([&] { CaptureFrame(longVideo, base + "/s300.png", "300", "128"); }));
    }

    // 5: a warm run over 1000 cached videos.
    const QString cachedVideos = base + "/cached/";
    const QString warmProgram = base + "/warm";
    QDir().mkpath(cachedVideos);
    QDir().mkpath(warmProgram + "/temp");
    QByteArray index("\xEF\xBB\xBF");
    QStringList pngs;
    bool warmMade = true;
    for (int i = 1; i <= kCached; ++i) {
        // Each clip stands for 25 videos as hard links: they keep its size and modification
        // time, which the pictures of the first sequential run carry, so they count as cached.
        const int clip = (i - 1) % kClips;
        const QString video = cachedVideos + QStringLiteral("video%1.mp4").arg(i);
        if (::link(QFile::encodeName(clipPaths[clip]).constData(),
                   QFile::encodeName(video).constData()) != 0)
            warmMade = false;
        const QString png = warmProgram + QStringLiteral("/temp/%1.png").arg(i);
        const QString made = cachedPicture(base, clipPaths[clip]);
        if (made.isEmpty() || !QFile::copy(made, png))
            warmMade = false;
        pngs << png;
        index += (video + QStringLiteral("|%1\r\n").arg(i)).toUtf8();
    }
    {
        QFile file(warmProgram + "/thumbnails.txt");
        file.open(QIODevice::WriteOnly);
        file.write(index);
    }
    std::vector<double> warm, decode;
    auto form = newWindow(warmProgram, empty);
    for (int run = 0; warmMade && run < kRuns; ++run) {
        warm.push_back(seconds([&] {
            form->Edit1->setText(cachedVideos);
            ListShown(*form);
            waitForThumbnails(*form);
        }));
        decode.push_back(seconds([&] {
            for (const QString &png : pngs) {
                if (QImage(png).isNull())
                    warmMade = false;
            }
        }));
    }
    form.reset();

    std::printf("\nMedians of %d runs:\n", kRuns);
    report("program, sequential (40 clips)", sequential, "bare ffmpeg loop", bare, 1.05);
    report("program, parallel (40 clips)", parallel, "program, sequential", sequential, 0.60);
    if (!ffmpegThumbnailer.empty())
        report("program, parallel (40 clips)", parallel, "ffmpegthumbnailer -s 128 loop",
               ffmpegThumbnailer, 0.90);
    else
        std::printf("ffmpegthumbnailer is not installed: figure 3 skipped\n");
    report("capture at 5:00 (10 min, 720p)", atFiveMinutes, "capture at 0:00", atStart, 2.0);
    if (warmMade && !warm.empty())
        report("warm run, 1000 cached videos", warm, "bare decode of 1000 PNGs", decode, 1.5);
    else
        std::printf("warm run: the cached pictures could not be set up: figure 5 skipped\n");

    std::printf("\nBatch capture:\n");
    if (!ffmpegThumbnailer.empty())
        report("B1 program, sequential (40 clips)", sequential, "ffmpegthumbnailer -s 128 loop",
               ffmpegThumbnailer, 0.5);
    else
        std::printf("ffmpegthumbnailer is not installed: figure B1 skipped\n");
    report("B2 program, sequential (40 clips)", sequential, "bare ffmpeg loop", bare, 0.35);
    report("B3 program, parallel (40 clips)", parallel, "program, sequential", sequential, 0.7);
    std::fflush(stdout);
    BenchFaultyFolder(base, empty, clipPaths, sequential);
    BenchMemory(base, empty, clips);
    BenchBrokenFolder(base, empty, kRuns);
    if (!options.contains("--clips"))
        BenchRealCorpus(base, empty, kRuns);
    return 0;
}
