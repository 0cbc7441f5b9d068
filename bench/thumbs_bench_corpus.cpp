// Thumbnail benchmark over videos as people keep them: per corpus, the program's sequential and
// multi-threading runs against an ffmpegthumbnailer loop (at time 0 and at its default) and a
// bare per-file ffmpeg loop, with the peak resident memory of the program plus its tools, and
// the per-video floor (one key frame decoded, scaled and written, plus the process start).
//
// The corpus is made here with ffmpeg's lavfi sources at small bit rates. Two videos of each
// kind are encoded; the others are stream copies of them under another title, which costs the
// decoder the same and keeps the set-up within a few minutes on two cores. HEVC videos are 20 s
// instead of 60 s: x265 is too slow at 1080p to make more here.
#include <atomic>
#include <cstdio>
#include <thread>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "thumbsbenchsupport.h"
#include "thumbs/captureframe.h"

namespace ThumbsBench {

namespace {

struct Corpus
{
    const char *name;
    const char *folder;
    int count;
    QString source; // lavfi graph, "%1" the hue of the video
    QStringList encoding;
    const char *suffix;
};

// Resident memory of a process (this one by default) and every process it started, sampled
// until stopped.
class MemorySampler
{
public:
    explicit MemorySampler(qint64 pid = ::getpid())
        : m_thread([this, pid] {
              while (!m_stop.load()) {
                  m_peakKb = std::max(m_peakKb.load(), familyKb(int(pid)));
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          })
    {}
    ~MemorySampler() { stop(); }
    long stop()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
        return m_peakKb.load();
    }

private:
    static long rssKb(int pid)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLong();
        return 0;
    }
    // The process and its descendants (the tools run in process groups of their own, so the
    // tree is walked by parent).
    static long familyKb(int pid)
    {
        long total = rssKb(pid);
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
        for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile children(tasks.filePath(task) + QStringLiteral("/children"));
            if (!children.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &child : children.readAll().split(' '))
                if (!child.trimmed().isEmpty())
                    total += familyKb(child.trimmed().toInt());
        }
        return total;
    }

    std::atomic<bool> m_stop{false};
    std::atomic<long> m_peakKb{0};
    std::thread m_thread;
};

bool makeCorpus(const QString &folder, const Corpus &corpus, QStringList &videos)
{
    QDir().mkpath(folder);
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    for (int i = 0; i < corpus.count; ++i) {
        const QString path = folder + QStringLiteral("/video%1.%2")
                                          .arg(i, 2, 10, QChar('0'))
                                          .arg(QLatin1String(corpus.suffix));
        if (QFile::exists(path)) { // a kept corpus from an earlier run
            videos << path;
            continue;
        }
        // Made aside and moved in whole, so an interrupted run leaves no half video to reuse.
        const QString made = QDir::tempPath() + QStringLiteral("/thumbs-bench-%1.%2")
                                                    .arg(::getpid())
                                                    .arg(QLatin1String(corpus.suffix));
        if (i < 2) {
            if (!makeVideo(made, corpus.source.arg(i * 120), corpus.encoding))
                return false;
        } else {
            spawnAndWait(ffmpeg,
                         {"-nostdin", "-loglevel", "error", "-y", "-i", videos[i % 2], "-map", "0",
                          "-c", "copy", "-metadata", QStringLiteral("title=copy %1").arg(i), made});
        }
        if (!QFile::rename(made, path))
            return false;
        videos << path;
    }
    return true;
}

// Runs work and returns its seconds; *peakKb gets the peak memory of this process and its tools
// meanwhile.
double measured(const std::function<void()> &work, long *peakKb)
{
    MemorySampler sampler;
    const double s = seconds(work);
    *peakKb = sampler.stop();
    return s;
}

// The built program itself, started in a fresh program folder (which holds its cache) on the
// folder of `count` videos: the peak memory of it and its tools until every picture is made.
// The runs above are the same window inside this benchmark, which carries the benchmark's own
// memory besides.
long realProgramPeakKb(const QString &programFolder, const QString &videos, int count)
{
    QDir().mkpath(programFolder);
    const QString program = programFolder + "/clipvane";
    QFile::remove(program);
    if (!QFile::copy(QStringLiteral(CLIPVANE_EXECUTABLE), program))
        return 0;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, {videos});
    if (!process.waitForStarted(10000))
        return 0;
    MemorySampler sampler(process.processId());
    QElapsedTimer clock;
    clock.start();
    runLoopUntil([&] {
        return QDir(programFolder + "/temp").entryList({"*.png"}, QDir::Files).size() >= count ||
               process.state() == QProcess::NotRunning || clock.elapsed() > 120000;
    });
    const long peak = sampler.stop();
    process.terminate();
    if (!process.waitForFinished(10000))
        process.kill();
    return peak;
}

} // namespace

void BenchRealCorpus(const QString &base, const QString &empty, int runs)
{
    // THUMBS_BENCH_CORPUS names a folder that keeps the corpus between runs of the benchmark:
    // making it is most of a short run's time.
    const QString kept = qEnvironmentVariable("THUMBS_BENCH_CORPUS");
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    const QString thumbnailer = QStandardPaths::findExecutable("ffmpegthumbnailer");
    const QStringList x264{"-c:v", "libx264", "-preset", "ultrafast", "-bf",
                           "3",    "-g",      "250",     "-b:v",      "1500k"};
    const std::vector<Corpus> corpora{
        {"24 x 1080p H.264, 60 s", "h264-1080p", 24,
         QStringLiteral("testsrc2=s=1920x1080:d=60:r=25,hue=h=%1"), x264, "mp4"},
        {"8 x 1080p HEVC, 20 s",
         "hevc-1080p",
         8,
         QStringLiteral("testsrc2=s=1920x1080:d=20:r=25,hue=h=%1"),
         {"-c:v", "libx265", "-preset", "ultrafast", "-b:v", "1500k", "-x265-params",
          "log-level=error"},
         "mkv"},
        {"8 x 720p VP9, 30 s",
         "vp9-720p",
         8,
         QStringLiteral("testsrc2=s=1280x720:d=30:r=25,hue=h=%1"),
         {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-b:v", "1000k"},
         "webm"},
        {"8 x 2160p H.264, 10 s",
         "h264-2160p",
         8,
         QStringLiteral("testsrc2=s=3840x2160:d=10:r=25,hue=h=%1"),
         {"-c:v", "libx264", "-preset", "ultrafast", "-bf", "3", "-g", "250", "-b:v", "4000k"},
         "mp4"},
    };
    std::printf("\nReal corpus (medians of %d runs; memory is the peak of the program plus its "
                "tools, or of the peer's process):\n",
                runs);
    for (const Corpus &corpus : corpora) {
        const QString folder = (kept.isEmpty() ? base + "/corpus" : kept) + u'/' + corpus.folder;
        QStringList videos;
        std::printf("Generating %s...\n", corpus.name);
        std::fflush(stdout);
        if (!makeCorpus(folder, corpus, videos)) {
            std::printf("%s: could not be made (encoder missing?); skipped\n", corpus.name);
            continue;
        }
        std::vector<double> sequential, parallel, bare, atZero, atDefault, floor;
        long memSequential = 0, memParallel = 0, memBare = 0, memThumbnailer = 0;
        for (int run = 0; run < runs; ++run) {
            const QString runFolder =
                base + QStringLiteral("/corpus-run/%1-%2").arg(corpus.folder).arg(run);
            QDir().mkpath(runFolder + "/out");
            long kb = 0;
            std::vector<std::function<void()>> contenders{
                [&] {
                    sequential.push_back(measured(
                        [&] { programRun(runFolder + "/seq", empty, folder, false); }, &kb));
                    memSequential = std::max(memSequential, kb);
                },
                [&] {
                    parallel.push_back(measured(
                        [&] { programRun(runFolder + "/par", empty, folder, true); }, &kb));
                    memParallel = std::max(memParallel, kb);
                },
                [&] {
                    bare.push_back(seconds([&] {
                        for (int i = 0; i < videos.size(); ++i)
                            memBare = std::max(
                                memBare,
                                spawnAndWait(ffmpeg,
                                             CaptureFrameArguments(
                                                 videos[i],
                                                 runFolder + QStringLiteral("/out/b%1.png").arg(i),
                                                 "0", "128")));
                    }));
                },
                [&] {
                    if (thumbnailer.isEmpty())
                        return;
                    for (bool zero : {true, false}) {
                        (zero ? atZero : atDefault).push_back(seconds([&] {
                            for (int i = 0; i < videos.size(); ++i) {
                                QStringList arguments{
                                    "-i", videos[i],
                                    "-o", runFolder + QStringLiteral("/out/t%1.png").arg(i),
                                    "-s", "128"};
                                if (zero)
                                    arguments += {"-t", "0"};
                                memThumbnailer =
                                    std::max(memThumbnailer, spawnAndWait(thumbnailer, arguments));
                            }
                        }));
                    }
                },
                [&] {
                    // The floor: one key frame decoded, scaled and written per video, by one
                    // process each (so the process start is in it), with no probing beyond what
                    // opening needs.
                    floor.push_back(seconds([&] {
                        for (int i = 0; i < videos.size(); ++i)
                            spawnAndWait(ffmpeg,
                                         {"-nostdin", "-loglevel", "error", "-y", "-threads", "1",
                                          "-i", videos[i], "-frames:v", "1", "-vf", "scale=128:-2",
                                          runFolder + QStringLiteral("/out/f%1.png").arg(i)});
                    }));
                }};
            if (run % 2 == 1)
                std::reverse(contenders.begin(), contenders.end());
            for (const auto &contender : contenders)
                contender();
        }
        const int n = int(videos.size());
        std::printf("%s:\n", corpus.name);
        report("  program, sequential", sequential, "bare ffmpeg loop", bare, 0);
        report("  program, multi-threading", parallel, "program, sequential", sequential, 0);
        if (!atZero.empty()) {
            report("  program, sequential", sequential, "ffmpegthumbnailer -t 0 loop", atZero, 0);
            report("  program, sequential", sequential, "ffmpegthumbnailer loop (default)",
                   atDefault, 0);
            report("  program, multi-threading", parallel, "ffmpegthumbnailer -t 0 loop", atZero,
                   0);
        }
        report("  program, sequential", sequential, "floor (1 key frame, 1 process each)", floor,
               0);
        std::printf("  per video: program sequential %.1f ms, multi-threading %.1f ms, floor "
                    "%.1f ms\n",
                    1000 * median(sequential) / n, 1000 * median(parallel) / n,
                    1000 * median(floor) / n);
        std::printf("  peak memory: program + tools sequential %ld MB, multi-threading %ld MB; "
                    "bare ffmpeg %ld MB; ffmpegthumbnailer %ld MB\n",
                    memSequential / 1024, memParallel / 1024, memBare / 1024,
                    memThumbnailer / 1024);
        const long real =
            realProgramPeakKb(base + QStringLiteral("/corpus-run/%1-program").arg(corpus.folder),
                              folder, n);
        std::printf("  peak memory of the program itself (sequential) + tools: %ld MB, %.2fx "
                    "ffmpegthumbnailer's\n",
                    real / 1024, memThumbnailer > 0 ? double(real) / double(memThumbnailer) : 0.0);
        std::fflush(stdout);
    }
}

} // namespace ThumbsBench
