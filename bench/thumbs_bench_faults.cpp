// Thumbnail benchmark figures B4 to B6: a folder with broken and hanging videos, peak memory,
// and a folder of broken videos listed again.
#include <cstdio>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QStandardPaths>

#include "benchlisting.h"
#include "thumbsbenchsupport.h"
#include "core/appglobals.h"
#include "thumbs/batchcapture.h"
#include "thumbs/runcommand.h"
#include "thumbs/exitpolicy.h"
#include "thumbs/thumbnailengine.h"
#include "ui/appform.h"
#include "ui/folderitemsmodel.h"

namespace ThumbsBench {

namespace {

// Opening with WriteOnly empties an existing file first. The result is true only if the whole
// array was accepted; an empty array also counts, since write returns 0 and the size is 0, and
// leaves an empty file behind.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A stand-in ffmpeg in the program folder: `before` runs first, then the real tool.
void writeTool(const QString &programFolder, const QString &before)
{
    // The folder has to exist before the script is written, because QFile creates no missing
    // directories.
    QDir().mkpath(programFolder);
    const QString path = programFolder + "/ffmpeg";
    // exec replaces the shell with the real tool, so the process that was started is the one doing
    // the work and its exit status reaches the caller. "$@" hands on each argument unchanged, even
    // one with spaces in it.
    writeFile(path, ("#!/bin/sh\n" + before + "\nexec '" +
                     QStandardPaths::findExecutable("ffmpeg") + "' \"$@\"\n")
                        .toUtf8());
    // A file made by QFile has no execute bit, and without it the script could not be started as a
    // program.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Repeatable filler: the same seed gives the same bytes in every run. The unsigned arithmetic
// wraps at 32 bits by definition, and each byte is the top 8 bits of the state; seed 0 gives the
// state 1013904223, so its first byte is 60.
QByteArray randomBytes(int size, quint32 seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bytes[i] = char(seed >> 24);
    }
    return bytes;
}

} // namespace

// clipPaths must hold at least 38 clips: 0 to 35 are the good ones, 36 is cut in half and 37
// becomes the hanging one. There are as many runs here as figures in `sequential`.
void BenchFaultyFolder(const QString &base, const QString &empty, const QStringList &clipPaths,
                       const std::vector<double> &sequential)
{
    // 36 good clips, 3 broken ones (cut in half, random bytes, audio only) and one on which the
    // stand-in tool hangs.
    const QString folder = base + "/faulty/";
    QDir().mkpath(folder);
    for (int i = 0; i < 36; ++i)
        QFile::copy(clipPaths[i], folder + QStringLiteral("good%1.mp4").arg(i, 2, 10, QChar('0')));
    QFile whole(clipPaths[36]);
    whole.open(QIODevice::ReadOnly);
    writeFile(folder + "truncated.mp4", whole.readAll().left(int(whole.size() / 2)));
    writeFile(folder + "random.mp4", randomBytes(200000, 7));
    spawnAndWait(QStandardPaths::findExecutable("ffmpeg"),
                 {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=d=5", "-c:a",
                  "aac", folder + "audio.mp4"});
    QFile::copy(clipPaths[37], folder + "hang.mp4");

    std::vector<double> faulty;
    for (int run = 0; run < int(sequential.size()); ++run) {
        // A program folder of its own for each run keeps pictures made by an earlier run from
        // shortening this one.
        const QString program = base + QStringLiteral("/faulty-run%1").arg(run);
        // "$*" joins all arguments into one string, so a batch that merely includes hang.mp4 hangs
        // as a whole. With exec the sleep takes the place of the shell, and killing the started
        // process ends it.
        writeTool(program, "case \"$*\" in *hang.mp4*) exec sleep 3600;; esac");
        auto form = newWindow(program, empty);
        faulty.push_back(seconds([&] {
            form->Edit1->setText(folder);
            ListShown(*form);
            // Until the last good picture: the hanging file's own long try ends the run later.
            runLoopUntil([&] { return form->Items->picturedCount() >= 36; });
        }));
        // This comes before the wait below, which would otherwise last as long as the hanging try.
        KillChildProcesses(false); // the hanging capture
        waitForThumbnails(*form);
    }
    report("B4 40 clips, 3 broken, 1 hanging", faulty, "B1's sequential run", sequential, 0);
}

void BenchMemory(const QString &base, const QString &empty, const QString &clips)
{
    // The peak is reset just before the run and read just after it, so memory used by earlier
    // benchmarks does not count.
    resetPeakMemory();
    programRun(base + "/memory-seq", empty, clips, false);
    std::printf("B5 peak resident memory of the program during a sequential run over 40 clips: "
                "%ld MB\n",
                peakMemoryKb() / 1024);
    std::fflush(stdout);

    std::printf("Generating 8 4K HEVC clips (2 s)...\n");
    std::fflush(stdout);
    const QString folder = base + "/4k/";
    QDir().mkpath(folder);
    std::vector<BatchCaptureItem> items;
    for (int i = 0; i < 8; ++i) {
        const QString path = folder + QStringLiteral("clip%1.mp4").arg(i);
        // The hue moves by 40 degrees a clip, from 0 to 280, so no two of the eight look the same.
        if (!makeVideo(
                path, QStringLiteral("testsrc2=s=3840x2160:d=2:r=10,hue=h=%1").arg(i * 40),
                {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error"})) {
            std::printf("B5: libx265 is not available; 4K figure skipped\n");
            return;
        }
        // The pictures go beside the 4k folder, not into it, which leaves only the videos there
        // for the program run below.
        items.push_back({path, base + QStringLiteral("/4k-%1.png").arg(i)});
    }
    // The batch is first run directly to get the peak of ffmpeg alone; the program's own peak
    // comes from a separate run after a new reset.
    const long tool = spawnAndWait(QStandardPaths::findExecutable("ffmpeg"),
                                   BatchCaptureArguments(items, "1", "128"));
    resetPeakMemory();
    programRun(base + "/memory-4k", empty, folder, false);
    std::printf("B5 one batch of 8 4K HEVC clips: peak resident memory of ffmpeg %ld MB, of the "
                "program meanwhile %ld MB\n",
                tool / 1024, peakMemoryKb() / 1024);
    std::fflush(stdout);
}

void BenchBrokenFolder(const QString &base, const QString &empty, int runs)
{
    // 1000 broken videos: 500 files of random bytes, 500 empty ones. The same folder with other
    // file names holds no video.
    const QString broken = base + "/broken/";
    const QString noVideos = base + "/novideos/";
    QDir().mkpath(broken);
    QDir().mkpath(noVideos);
    for (int i = 0; i < 1000; ++i) {
        // The index is the seed, so the 500 random files differ from one another.
        const QByteArray bytes = i % 2 == 0 ? randomBytes(4096, quint32(i)) : QByteArray();
        writeFile(broken + QStringLiteral("b%1.mp4").arg(i, 4, 10, QChar('0')), bytes);
        writeFile(noVideos + QStringLiteral("b%1.dat").arg(i, 4, 10, QChar('0')), bytes);
    }
    const QString program = base + "/broken-program";
    const QString log = program + "/runs.log";
    // Each start of the tool appends one line to the log before ffmpeg takes over, so counting
    // lines counts starts, including those that fail on a broken video.
    writeTool(program, "echo run >> '" + log + "'");
    auto form = newWindow(program, empty);
    std::printf("B6 first listing of 1000 broken videos: %.3f s, ", timedListing(*form, broken));
    // A log that cannot be opened, as when no tool has started yet, counts as 0 runs.
    auto toolRuns = [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    };
    // Taken before the later listings, so that subtracting it at the end leaves only the starts
    // they caused: 130 before and 130 after would print 0.
    const int first = toolRuns();
    std::printf("%d tool runs\n", first);
    std::fflush(stdout);
    std::vector<double> again, plain;
    // The two folders take turns, so a change in the machine's load falls on both sides of the
    // comparison.
    for (int run = 0; run < runs; ++run) {
        again.push_back(timedListing(*form, broken));
        plain.push_back(timedListing(*form, noVideos));
    }
    std::printf("B6 tool runs over %d later listings of the broken videos: %d (target 0)\n", runs,
                toolRuns() - first);
    report("B6 1000 broken videos, listed again", again, "the same folder with no videos", plain,
           0);
}

} // namespace ThumbsBench
