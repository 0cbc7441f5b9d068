// Thumbnail benchmark: prints medians of 5 runs, measured side by side in one process, and
// their ratios:
//   1. the program's sequential run over 40 uncached clips against a bare loop of the same
//      ffmpeg arguments (target 1.05x or less);
//   2. the parallel run against the sequential one (0.60x or less);
//   3. the parallel run against a sequential ffmpegthumbnailer loop at size 128 (0.9x or less);
//   4. a capture at 5:00 of a 10-minute 720p video against one at 0:00 (2x or less);
//   5. a warm run over 1000 cached videos against a bare decode of their 1000 PNGs (1.5x or
//      less).
// The clips are generated with ffmpeg (testsrc2, 5 s, 640x360, h264) into a temporary folder.
// ffmpegthumbnailer (Debian package ffmpegthumbnailer) is needed for figure 3 only.
//
// Build and run:
//   cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build --target
//   thumbs_bench build/bench/thumbs_bench            (runs on the offscreen platform; takes a few
//   minutes)
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include "ui/appform.h"
#include "core/appglobals.h"
#include "thumbs/captureframe.h"
#include "thumbs/thumbnailer.h"

extern char **environ;

namespace {

constexpr int kRuns = 5;
constexpr int kClips = 40;
constexpr int kCached = 1000;

// Runs a program with its output dropped and waits for it.
void spawnAndWait(const QString &program, const QStringList &arguments)
{
    std::vector<QByteArray> encoded{QFile::encodeName(program)};
    for (const QString &a : arguments)
        encoded.push_back(QFile::encodeName(a));
    std::vector<char *> argv;
    for (QByteArray &a : encoded)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        waitpid(pid, nullptr, 0);
    posix_spawn_file_actions_destroy(&actions);
}

bool makeVideo(const QString &path, const QString &source, const QStringList &extra = {})
{
    QStringList args{"-nostdin", "-loglevel", "error", "-y",      "-f",       "lavfi",
                     "-i",       source,      "-c:v",  "libx264", "-pix_fmt", "yuv420p"};
    spawnAndWait(QStandardPaths::findExecutable("ffmpeg"), args + extra + QStringList{path});
    return QFile::exists(path);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double seconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

// Runs the event loop until the window's thumbnail work has ended.
void waitForThumbnails(TAppForm &form)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!ThumbnailWorkBusy() && form.StatusPanelText(3).startsWith("Elapsed"))
            loop.quit();
    });
    poll.start(2);
    loop.exec();
}

// A window over a fresh program (and data) folder, shown over an empty folder first.
std::unique_ptr<TAppForm> newWindow(const QString &programFolder, const QString &emptyFolder)
{
    QDir().mkpath(programFolder);
    SetProgramFolder(programFolder);
    auto form = std::make_unique<TAppForm>();
    form->Edit1->setText(emptyFolder);
    form->show();
    form->Button1Click();
    waitForThumbnails(*form);
    return form;
}

double programRun(const QString &programFolder, const QString &empty, const QString &clips,
                  bool parallel)
{
    auto form = newWindow(programFolder, empty);
    form->EnableMultiThreading1->setChecked(parallel);
    return seconds([&] {
        form->Edit1->setText(clips);
        form->Button1Click();
        waitForThumbnails(*form);
    });
}

// Prints the medians, their ratio, and the median of the ratios of runs made side by side (the
// figure least moved by other load on the machine), which the target is checked against.
void report(const char *what, const std::vector<double> &ours, const char *whatOther,
            const std::vector<double> &other, double target)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < ours.size() && i < other.size(); ++i)
        ratios.push_back(ours[i] / other[i]);
    const double ratio = median(ours) / median(other);
    const double paired = median(ratios);
    std::printf("%-31s %6.3f s | %-29s %6.3f s | ratio of medians %.3fx, median of ratios "
                "%.3fx (target %.2fx or less) %s\n",
                what, median(ours), whatOther, median(other), ratio, paired, target,
                paired <= target ? "ok" : "MISSED");
    std::fflush(stdout);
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
    for (int i = 1; i <= kCached; ++i) {
        const QString video = cachedVideos + QStringLiteral("video%1.mp4").arg(i);
        QFile(video).open(QIODevice::WriteOnly);
        const QString png = warmProgram + QStringLiteral("/temp/%1.png").arg(i);
        // The thumbnails of the first sequential run, each copied 25 times.
        QFile::copy(base + QStringLiteral("/run0/seq/temp/%1.png").arg((i - 1) % kClips + 1), png);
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
    for (int run = 0; run < kRuns; ++run) {
        warm.push_back(seconds([&] {
            form->Edit1->setText(cachedVideos);
            form->Button1Click();
            waitForThumbnails(*form);
        }));
        decode.push_back(seconds([&] {
            for (const QString &png : pngs) {
                const QImage image(png);
                if (image.isNull())
                    std::abort();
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
    report("warm run, 1000 cached videos", warm, "bare decode of 1000 PNGs", decode, 1.5);
    return 0;
}
