/*
 * Runs child programs, drives the real window through its event loop and turns the timings into
 * printed ratios. Window helpers build on one another: a fresh window is brought to rest on an
 * empty folder, then a listing is timed until the status panel and the thumbnail engine both say
 * the work is over. Waiting is done by polling inside a nested event loop, so the window keeps
 * working meanwhile. Memory figures come from the kernel's /proc status files, for this process or
 * for a child sampled while it runs.
 */
#include "thumbsbenchsupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTimer>

#include "benchlisting.h"
#include "core/appglobals.h"
#include "thumbs/exitpolicy.h"
#include "thumbs/thumbnailengine.h"
#include "ui/appform.h"
#include "ui/folderitemsmodel.h"

extern char **environ;

namespace ThumbsBench {

// The program must be a resolved path, since posix_spawn does not search PATH. The exit status is
// dropped, and a failed start returns 0.
long spawnAndWait(const QString &program, const QStringList &arguments)
{
    std::vector<QByteArray> encoded{QFile::encodeName(program)};
    for (const QString &a : arguments)
        encoded.push_back(QFile::encodeName(a));
    // These are raw pointers into encoded, so that list must be complete before they are taken and
    // must outlive the spawn.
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
    std::atomic<long> peak{0};
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        // The child's own high-water mark, sampled while it runs: the rusage of a spawned child
        // starts from this process's resident size (it began in this process's memory), which
        // would hide a small tool's peak behind the benchmark's own.
        std::atomic<bool> ended{false};
        std::thread sampler([&] {
            while (!ended.load()) {
                // An ended child has no VmHWM line and reads as 0, so the running maximum keeps
                // the last real figure. A child that ends before the first sample yields 0.
                peak = std::max(peak.load(), peakMemoryKb(pid));
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        int status = 0;
        waitpid(pid, &status, 0);
        ended.store(true);
        sampler.join();
    }
    posix_spawn_file_actions_destroy(&actions);
    return peak;
}

bool makeVideo(const QString &path, const QString &source, const QStringList &extra)
{
    QStringList args{"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source};
    if (!extra.contains("-c:v"))
        args += QStringList{"-c:v", "libx264"};
    args += QStringList{"-pix_fmt", "yuv420p"};
    // ffmpeg applies options to the output named after them, so extra has to come before the path.
    spawnAndWait(QStandardPaths::findExecutable("ffmpeg"), args + extra + QStringList{path});
    return QFile::exists(path);
}

// Sorts its own copy, so the caller's run order survives for pairing in report(). An even count
// gives the upper middle value: 1, 2, 3, 4 gives 3. The list must not be empty.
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

// The first check comes only after about 2 ms in the loop, so even a condition that is already
// true lets pending events run. There is no time limit: a condition that never holds blocks here.
void runLoopUntil(const std::function<bool()> &done)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(2);
    loop.exec();
}


void waitForThumbnails(TAppForm &form)
{
    runLoopUntil(
        [&] { return !ThumbnailWorkBusy() && form.StatusPanelText(3).startsWith("Elapsed"); });
}

void waitForRunAndPictures(TAppForm &form, int pictures)
{
    runLoopUntil([&] {
        return form.StatusPanelText(3).startsWith("Elapsed") &&
               form.Items->picturedCount() >= pictures;
    });
}

std::unique_ptr<TAppForm> newWindow(const QString &programFolder, const QString &emptyFolder)
{
    QDir().mkpath(programFolder);
    // Set before the window is constructed, so that its start-up already sees this folder.
    SetProgramFolder(programFolder);
    auto form = std::make_unique<TAppForm>();
    form->Edit1->setText(emptyFolder);
    form->show();
    ListShown(*form);
    waitForThumbnails(*form);
    return form;
}

double timedListing(TAppForm &form, const QString &folder)
{
    return seconds([&] {
        // Clears the "Elapsed" text of the previous listing, which waitForThumbnails could
        // otherwise take for the end of this one.
        form.SetStatusPanelText(3, QString());
        form.Edit1->setText(folder);
        ListShown(form);
        waitForThumbnails(form);
    });
}

double programRun(const QString &programFolder, const QString &empty, const QString &clips,
                  bool parallel)
{
    // Creating the window and its empty listing stay outside the timed part.
    auto form = newWindow(programFolder, empty);
    form->EnableMultiThreading1->setChecked(parallel);
    return timedListing(*form, clips);
}

void resetPeakMemory()
{
    // "5" resets the peak resident set size the kernel keeps for the process.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // If the file cannot be opened, the old peak stays. The buffered write goes out when the QFile
    // is destroyed on return.
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

namespace {

// A "Vm...:" line of /proc/<pid>/status (this process for 0), in kilobytes.
long statusKb(qint64 pid, const QByteArray &key)
{
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid)
                         : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return 0;
}

} // namespace

long peakMemoryKb(qint64 pid)
{
    return statusKb(pid, "VmHWM:");
}

long residentMemoryKb(qint64 pid)
{
    return statusKb(pid, "VmRSS:");
}

void report(const char *what, const std::vector<double> &ours, const char *whatOther,
            const std::vector<double> &other, double target)
{
    // Runs are paired by index, so both lists must be in run order. With ours 2, 3, 10 and other
    // 1, 2, 4 the ratios are 2, 1.5, 2.5: their median is 2, while the ratio of medians is 3 / 2 =
    // 1.5.
    std::vector<double> ratios;
    for (size_t i = 0; i < ours.size() && i < other.size(); ++i)
        ratios.push_back(ours[i] / other[i]);
    const double ratio = median(ours) / median(other);
    const double paired = median(ratios);
    std::printf("%-34s %7.3f s | %-32s %7.3f s | ratio of medians %.3fx, median of ratios "
                "%.3fx",
                what, median(ours), whatOther, median(other), ratio, paired);
    if (target > 0)
        std::printf(" (target %.2fx or less) %s", target, paired <= target ? "ok" : "MISSED");
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace ThumbsBench
