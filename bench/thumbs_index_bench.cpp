// Thumbnail index benchmark: a data folder whose thumbnails.txt holds 300,000 lines against one
// with 1000, side by side in one run, medians of 5. Each data folder is fresh and its first run
// lists a small folder of a few videos that have no picture yet:
//   I1 time to the first window: the built program, copied into a program folder of its own
//      (its data folder is the folder it lies in), started offscreen on the small folder, until
//      its window is shown (the start-up log's "start folder:" line), and until its first save
//      has replaced thumbnails.txt (goal: 1.5x or less);
//   I2 the longest main-thread step (the event loop kept from a 5 ms timer) while the window
//      (the real window class, in this process) loads the index, lists the small folder and
//      saves at the run's end (goal: 50 ms or less), and the time from its showing to the
//      run's end, its pictures shown;
//   I3 the built program's peak resident memory (VmHWM) once its first save is in.
// Every folder the program reads or writes (program and data folder, HOME, the XDG folders)
// lies in a temporary folder: the user's own data is never touched.
//
// Build and run (Release):
//   cmake --build build --target clipvane thumbs_index_bench && build/bench/thumbs_index_bench
#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <vector>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include "core/appglobals.h"
#include "thumbs/exitpolicy.h"
#include "thumbs/runcommand.h"
#include "ui/appform.h"
#include "thumbsbenchsupport.h"

using namespace ThumbsBench;

namespace {

constexpr int kRuns = 5;
constexpr int kBigIndex = 300000;
constexpr int kSmallIndex = 1000;
constexpr int kVideos = 4;

// A valid index of `lines` lines, oldest first, numbered 1 to `lines`, the newest 1000 with a
// picture in temp/ (all copies of one tiny PNG). Lines are about as long as the 15.8 MB index
// of 300,000 lines that was found.
void writeDataFolder(const QString &folder, int lines, const QByteArray &png)
{
    QDir().mkpath(folder + "/temp");
    QByteArray text("\xEF\xBB\xBF");
    text.reserve(qsizetype(lines) * 56);
    for (int i = 1; i <= lines; ++i)
        text += QStringLiteral("/home/user/Videos/Holiday %1/clip-%2.mp4|%3\r\n")
                    .arg(i / 500)
                    .arg(i, 6, 10, QLatin1Char('0'))
                    .arg(i)
                    .toUtf8();
    QFile index(folder + "/thumbnails.txt");
    index.open(QIODevice::WriteOnly);
    index.write(text);
    index.close();
    for (int i = std::max(1, lines - kSmallIndex + 1); i <= lines; ++i) {
        QFile picture(folder + QStringLiteral("/temp/%1.png").arg(i));
        picture.open(QIODevice::WriteOnly);
        picture.write(png);
    }
}

// A save renames a new file over the index: its inode changes.
quint64 inodeOf(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

struct ProgramRun
{
    double shown = 0; // seconds to the window
    double saved = 0; // seconds to the first save
    double memoryMb = 0;
};

// The program measured: the one built beside this bench, or another build of it named by
// CLIPVANE_BENCH_PROGRAM (to set two builds side by side).
QString builtProgram()
{
    const QString other = qEnvironmentVariable("CLIPVANE_BENCH_PROGRAM");
    return other.isEmpty() ? QStringLiteral(CLIPVANE_EXECUTABLE) : other;
}

// The built program, copied into programFolder (which holds its data), on the video folder.
ProgramRun runProgram(const QString &programFolder, const QString &videos)
{
    const QString program = programFolder + "/clipvane";
    QFile::remove(program);
    QFile::copy(builtProgram(), program);
    const QString index = programFolder + "/thumbnails.txt";
    const quint64 before = inodeOf(index);
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("clipvane.startup.info=true"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    ProgramRun result;
    QElapsedTimer clock;
    clock.start();
    process.start(program, {videos});
    QByteArray output;
    runLoopUntil([&] {
        output += process.readAll();
        return output.contains("start folder:") || process.state() == QProcess::NotRunning;
    });
    result.shown = double(clock.nsecsElapsed()) / 1e9;
    runLoopUntil(
        [&] { return inodeOf(index) != before || process.state() == QProcess::NotRunning; });
    result.saved = double(clock.nsecsElapsed()) / 1e9;
    // The saved lines are taken in on the main thread right after the file is replaced.
    QElapsedTimer settle;
    settle.start();
    runLoopUntil([&] { return settle.elapsed() > 500; });
    result.memoryMb = double(peakMemoryKb(process.processId())) / 1024.0;
    process.terminate();
    if (!process.waitForFinished(10000))
        process.kill();
    return result;
}

struct WindowRun
{
    double longestStep = 0; // seconds
    double pictures = 0;    // seconds from the showing to the run's end, its pictures shown
};

// The longest main-thread step from the window's showing to the end of its first run's save.
WindowRun windowRun(const QString &programFolder, const QString &videos)
{
    SetProgramFolder(programFolder);
    TAppForm form;
    form.Edit1->setText(videos);
    QElapsedTimer gap;
    qint64 longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { longest = std::max(longest, gap.restart()); });
    QElapsedTimer clock;
    clock.start();
    gap.start();
    tick.start(5);
    form.show();
    WindowRun result;
    runLoopUntil([&] { return form.StatusPanelText(3).startsWith("Elapsed"); });
    result.pictures = double(clock.nsecsElapsed()) / 1e9;
    waitForThumbnails(form);
    tick.stop();
    result.longestStep = double(longest) / 1000.0;
    return result;
}

QString median3(const std::vector<double> &values)
{
    return QString::number(median(values), 'f', 1);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    const QString base = root.path();
    // This process and the programs it starts keep every per-user file in here.
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const QString folder = base + u'/' + QString::fromLatin1(name).toLower();
        QDir().mkpath(folder);
        qputenv(name, QFile::encodeName(folder));
    }
    QApplication app(argc, argv);
    // The program the bench starts must talk to no site but this machine's.
    const bool programIsLocal = ServerHost.startsWith(QStringLiteral("127.0.0.1"));
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty()) {
        std::fprintf(stderr, "ffmpeg is not installed\n");
        return 1;
    }
    const QString videos = base + "/videos";
    QDir().mkpath(videos);
    for (int i = 0; i < kVideos; ++i)
        makeVideo(videos + QStringLiteral("/clip %1.mp4").arg(i),
                  QStringLiteral("testsrc2=s=320x180:d=1:r=25,hue=h=%1").arg(i * 40),
                  {"-preset", "veryfast"});
    QImage tiny(8, 8, QImage::Format_ARGB32);
    tiny.fill(Qt::darkCyan);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        tiny.save(&buffer, "PNG");
    }
    std::printf("Writing data folders...\n");
    std::fflush(stdout);

    // A first window, not counted: the first one a process makes loads fonts and styles.
    writeDataFolder(base + "/warm", kSmallIndex, png);
    windowRun(base + "/warm", videos);

    std::vector<double> picturesBig, picturesSmall, shownBig, shownSmall, savedBig, savedSmall,
        stepBig, stepSmall, memBig, memSmall;
    for (int run = 0; run < kRuns; ++run) {
        const QString folder = base + QStringLiteral("/run%1").arg(run);
        for (const int lines : {kBigIndex, kSmallIndex}) {
            const bool big = lines == kBigIndex;
            const QString window = folder + QStringLiteral("/window%1").arg(lines);
            writeDataFolder(window, lines, png);
            const WindowRun inProcess = windowRun(window, videos);
            (big ? stepBig : stepSmall).push_back(inProcess.longestStep);
            (big ? picturesBig : picturesSmall).push_back(inProcess.pictures);
            if (!programIsLocal)
                continue;
            const QString program = folder + QStringLiteral("/program%1").arg(lines);
            writeDataFolder(program, lines, png);
            const ProgramRun figures = runProgram(program, videos);
            (big ? shownBig : shownSmall).push_back(figures.shown);
            (big ? savedBig : savedSmall).push_back(figures.saved);
            (big ? memBig : memSmall).push_back(figures.memoryMb);
        }
        std::printf("run %d: longest step %.0f ms / %.0f ms", run + 1, stepBig.back() * 1000,
                    stepSmall.back() * 1000);
        if (programIsLocal)
            std::printf(", window %.3f s / %.3f s, first save %.3f s / %.3f s, VmHWM %.0f MB / "
                        "%.0f MB",
                        shownBig.back(), shownSmall.back(), savedBig.back(), savedSmall.back(),
                        memBig.back(), memSmall.back());
        std::printf("\n");
        std::fflush(stdout);
    }
    std::printf("\nMedians of %d runs, an index of %d lines against one of %d:\n", kRuns, kBigIndex,
                kSmallIndex);
    report("I2 window's pictures in, 300k lines", picturesBig, "1000 lines", picturesSmall, 1.5);
    if (programIsLocal) {
        report("I1 window shown, 300k lines", shownBig, "1000 lines", shownSmall, 1.5);
        report("I1 first save in, 300k lines", savedBig, "1000 lines", savedSmall, 1.5);
        std::printf("I3 peak resident memory (VmHWM): %s MB with 300k lines, %s MB with 1000\n",
                    qPrintable(median3(memBig)), qPrintable(median3(memSmall)));
    } else {
        std::printf("I1 and I3 skipped: the built program would ask %s for updates (configure "
                    "with -DCLIPVANE_MAKER_SITE=127.0.0.1:9)\n",
                    qPrintable(ServerHost));
    }
    std::printf("I2 longest main-thread step, load + listing + save: %.0f ms with 300k lines "
                "(most %.0f ms), %.0f ms with 1000 (target 50 ms or less) %s\n",
                median(stepBig) * 1000, *std::max_element(stepBig.begin(), stepBig.end()) * 1000,
                median(stepSmall) * 1000, median(stepBig) <= 0.050 ? "ok" : "MISSED");
    KillChildProcesses(true);
    return 0;
}
