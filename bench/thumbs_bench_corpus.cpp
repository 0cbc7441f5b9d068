// Thumbnail benchmark over videos as people keep them (benchcorpus.h): per set, side by side in
// one run, medians of the runs:
//   the program's sequential and multi-threading runs;
//   tumbler, the freedesktop thumbnail service file managers use, one Queue call for the set on
//   a private bus (benchpeers.h);
//   ffmpegthumbnailer loops at -t 0 and at its default time;
//   the floor: floor_decoder, one process decoding the key frames in-process with the same
//   blank rule, with one and with two decoder threads;
//   two bare ffmpeg loops, one process per video: the program's own capture command, and the
//   first frame only (no blank rule);
// with the peak resident memory of each (the program with its tools, the peer's process or
// daemon), and how many of each one's pictures are black.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QAction>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "benchcorpus.h"
#include "benchpeers.h"
#include "thumbsbenchsupport.h"
#include "thumbs/captureframe.h"
#include "ui/appform.h"

namespace ThumbsBench {

namespace {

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
long realProgramPeakKb(const QString &programFolder, const QString &videos, int count,
                       bool parallel)
{
    QDir().mkpath(programFolder);
    if (parallel) { // the mode is kept in the program folder's settings for the next start
        auto form = newWindow(programFolder, programFolder);
        form->EnableMultiThreading1->setChecked(true);
        form->EnableMultiThreading1Click();
    }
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

// The built program in multi-threading mode over 400 small clips (hard links of the set's 40,
// each captured under its own name): its peak memory with its tools.
void manyClipsMemory(const QString &base, const QStringList &clips)
{
    constexpr int kMany = 400;
    const QString folder = base + QStringLiteral("/corpus-run/many-clips");
    QDir().mkpath(folder);
    for (int i = 0; i < kMany; ++i) {
        const QString link = folder + QStringLiteral("/clip%1.mp4").arg(i, 3, 10, QChar('0'));
        if (::link(QFile::encodeName(clips[i % clips.size()]).constData(),
                   QFile::encodeName(link).constData()) != 0 &&
            !QFile::copy(clips[i % clips.size()], link)) {
            std::printf("  %d small clips: the folder could not be made; no figure\n", kMany);
            return;
        }
    }
    QElapsedTimer clock;
    clock.start();
    const long kb = realProgramPeakKb(folder + QStringLiteral("-program"), folder, kMany, true);
    std::printf("  %d small clips, the built program in multi-threading mode: peak memory + "
                "tools %ld MB (target 600 MB or less) %s, %.1f s\n",
                kMany, kb / 1024, kb / 1024 <= 600 ? "ok" : "MISSED",
                double(clock.elapsed()) / 1000);
}

QString floorDecoder()
{
#ifdef CLIPVANE_FLOOR_DECODER
    return QStringLiteral(CLIPVANE_FLOOR_DECODER);
#else
    return {};
#endif
}

// One contender's figures over the runs.
struct Figures
{
    std::vector<double> seconds;
    long peakKb = 0;
    BlackCount pictures;
    QString why; // set when it made no figure

    bool made() const { return !seconds.empty(); }
    void add(double s, long kb)
    {
        seconds.push_back(s);
        peakKb = std::max(peakKb, kb);
    }
};

struct SetFigures
{
    Figures sequential, parallel, tumbler, atZero, atDefault, floor1, floor2, bareCommand,
        bareFirst;
};

// One run over a set: each contender writes its pictures under `folder` and adds its figures.
class SetRun
{
public:
    SetRun(const CorpusSet &set, const QString &videosFolder, const QStringList &videos,
           const QString &empty, const QString &folder, TumblerPeer &tumbler, SetFigures &f,
           bool first)
        : m_set(set), m_videosFolder(videosFolder), m_videos(videos), m_empty(empty),
          m_folder(folder), m_tumbler(tumbler), m_f(f), m_first(first)
    {}

    std::vector<std::function<void()>> contenders()
    {
        return {[this] { program(false); },
                [this] { program(true); },
                [this] { tumbler(); },
                [this] { thumbnailer(); },
                [this] { floor(m_f.floor1, 1); },
                [this] { floor(m_f.floor2, 2); },
                [this] { bareLoops(); }};
    }

private:
    // The pictures of the first run are looked at for black ones.
    void look(Figures &figures, const QString &pictures) const
    {
        if (m_first)
            figures.pictures = CountBlackPictures(pictures);
    }

    void program(bool parallel)
    {
        Figures &figures = parallel ? m_f.parallel : m_f.sequential;
        const QString programFolder = m_folder + (parallel ? "/par" : "/seq");
        long kb = 0;
        const double s =
            measured([&] { programRun(programFolder, m_empty, m_videosFolder, parallel); }, &kb);
        figures.add(s, kb);
        look(figures, programFolder + "/temp");
    }

    void tumbler()
    {
        if (!m_tumbler.available()) {
            m_f.tumbler.why = m_tumbler.why();
            return;
        }
        long kb = 0;
        int made = 0;
        QString pictures;
        const double s =
            m_tumbler.run(m_videos, QLatin1String(m_set.mimeType), &kb, &made, &pictures);
        if (s < 0 || made < m_videos.size()) {
            std::printf("  tumbler: the run failed or made %d of %d pictures\n", made,
                        int(m_videos.size()));
            return;
        }
        m_f.tumbler.add(s, kb);
        look(m_f.tumbler, pictures);
    }

    // One process per video; `arguments` gives a video's, its picture to go into `out`.
    void loop(Figures &figures, const QString &tool, const QString &name,
              const std::function<QStringList(const QString &, const QString &)> &arguments)
    {
        if (tool.isEmpty()) {
            figures.why = QStringLiteral("not installed");
            return;
        }
        const QString out = m_folder + u'/' + name;
        QDir().mkpath(out);
        long kb = 0;
        const double s = seconds([&] {
            for (int i = 0; i < m_videos.size(); ++i)
                kb = std::max(
                    kb, spawnAndWait(
                            tool, arguments(m_videos[i], out + QStringLiteral("/%1.png").arg(i))));
        });
        figures.add(s, kb);
        look(figures, out);
    }

    void thumbnailer()
    {
        const QString tool = QStandardPaths::findExecutable("ffmpegthumbnailer");
        for (bool zero : {true, false})
            loop(zero ? m_f.atZero : m_f.atDefault, tool, zero ? "t0" : "tdefault",
                 [zero](const QString &video, const QString &png) {
                     const QStringList a{"-i", video, "-o", png, "-s", "128"};
                     return zero ? a + QStringList{"-t", "0"} : a;
                 });
    }

    void floor(Figures &figures, int threads)
    {
        const QString decoder = floorDecoder();
        if (decoder.isEmpty()) {
            figures.why = QStringLiteral("not built (libav* development packages missing)");
            return;
        }
        const QString out = m_folder + QStringLiteral("/floor%1").arg(threads);
        QDir().mkpath(out);
        long kb = 0;
        const double s = seconds([&] {
            kb = spawnAndWait(
                decoder, QStringList{"--threads", QString::number(threads), "--size", "128", out} +
                             m_videos);
        });
        figures.add(s, kb);
        look(figures, out);
    }

    void bareLoops()
    {
        const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
        loop(m_f.bareCommand, ffmpeg, "bare", [](const QString &video, const QString &png) {
            return CaptureFrameArguments(video, png, "0", "128");
        });
        loop(m_f.bareFirst, ffmpeg, "first", [](const QString &video, const QString &png) {
            return QStringList{"-nostdin", "-loglevel", "error", "-y",  "-threads",     "1", "-i",
                               video,      "-frames:v", "1",     "-vf", "scale=128:-2", png};
        });
    }

    const CorpusSet &m_set;
    const QString m_videosFolder;
    const QStringList m_videos;
    const QString m_empty;
    const QString m_folder;
    TumblerPeer &m_tumbler;
    SetFigures &m_f;
    const bool m_first;
};

void printSet(const CorpusSet &set, int blackOpening, const SetFigures &f)
{
    struct Row
    {
        const char *name;
        const Figures &figures;
    };
    const Row rows[] = {{"program, sequential", f.sequential},
                        {"program, multi-threading", f.parallel},
                        {"tumbler (one Queue call)", f.tumbler},
                        {"ffmpegthumbnailer -t 0 loop", f.atZero},
                        {"ffmpegthumbnailer loop (default)", f.atDefault},
                        {"floor, in-process, 1 thread", f.floor1},
                        {"floor, in-process, 2 threads", f.floor2},
                        {"bare ffmpeg loop, program's command", f.bareCommand},
                        {"bare ffmpeg loop, first frame", f.bareFirst}};
    std::printf("%s (%d open on black):\n", set.name, blackOpening);
    for (const Row &row : rows) {
        if (!row.figures.made()) {
            std::printf("  %-36s no figure: %s\n", row.name,
                        row.figures.why.isEmpty() ? "it failed" : qPrintable(row.figures.why));
            continue;
        }
        std::printf("  %-36s %8.1f ms a video, peak memory %5ld MB, black pictures %d of %d\n",
                    row.name, 1000 * median(row.figures.seconds) / set.count,
                    row.figures.peakKb / 1024, row.figures.pictures.black,
                    row.figures.pictures.pictures);
    }
    const auto ratio = [](const char *what, const Figures &ours, const char *other,
                          const Figures &theirs, double target) {
        if (ours.made() && theirs.made())
            report(what, ours.seconds, other, theirs.seconds, target);
    };
    ratio("  sequential", f.sequential, "tumbler", f.tumbler, set.tumblerTarget);
    ratio("  sequential", f.sequential, "ffmpegthumbnailer (default)", f.atDefault, 0.5);
    ratio("  sequential", f.sequential, "ffmpegthumbnailer -t 0", f.atZero, 0);
    ratio("  sequential", f.sequential, "floor, 1 thread", f.floor1, 2.0);
    ratio("  multi-threading", f.parallel, "tumbler", f.tumbler, 0.5);
    ratio("  multi-threading", f.parallel, "ffmpegthumbnailer (default)", f.atDefault, 0);
    ratio("  multi-threading", f.parallel, "floor, 2 threads", f.floor2, 0);
    ratio("  multi-threading", f.parallel, "sequential", f.sequential, 0);
    ratio("  sequential", f.sequential, "bare ffmpeg loop, program's cmd", f.bareCommand, 0);
    if (f.sequential.made() && f.tumbler.made())
        std::printf("  peak memory, sequential / tumbler: %.2fx (target 2.00x or less)\n",
                    double(f.sequential.peakKb) / double(std::max(1L, f.tumbler.peakKb)));
}

} // namespace

void BenchRealCorpus(const QString &base, const QString &empty, int runs)
{
    // THUMBS_BENCH_CORPUS names a folder that keeps the corpus between runs of the benchmark:
    // making it is most of a short run's time. THUMBS_BENCH_SETS=a,b picks sets by folder name.
    const QString kept = qEnvironmentVariable("THUMBS_BENCH_CORPUS");
    const QStringList only =
        qEnvironmentVariable("THUMBS_BENCH_SETS").split(u',', Qt::SkipEmptyParts);
    TumblerPeer tumbler(base + QStringLiteral("/tumbler"));
    std::printf("\nReal corpus (medians of %d runs; memory is the peak of the program plus its "
                "tools, of the peer's process, or of tumbler's daemon):\n",
                runs);
    for (const CorpusSet &set : CorpusSets()) {
        if (!only.isEmpty() && !only.contains(QLatin1String(set.folder)))
            continue;
        const QString folder = (kept.isEmpty() ? base + "/corpus" : kept) + u'/' + set.folder;
        QStringList videos;
        std::printf("Generating %s...\n", set.name);
        std::fflush(stdout);
        if (!MakeCorpusSet(folder, set, videos)) {
            std::printf("%s: could not be made (encoder missing?); skipped\n", set.name);
            continue;
        }
        if (runs == 0) // only making the corpus
            continue;
        SetFigures figures;
        for (int run = 0; run < runs; ++run) {
            const QString runFolder =
                base + QStringLiteral("/corpus-run/%1-%2").arg(set.folder).arg(run);
            SetRun setRun(set, folder, videos, empty, runFolder, tumbler, figures, run == 0);
            auto all = setRun.contenders();
            // Odd runs go in the opposite order, so that a drift in the machine's load favours
            // none.
            if (run % 2 == 1)
                std::reverse(all.begin(), all.end());
            for (const auto &contender : all)
                contender();
        }
        int blackOpening = 0;
        for (int i = 0; i < set.count; ++i)
            blackOpening += OpensOnBlack(i);
        printSet(set, blackOpening, figures);
        for (bool parallel : {false, true}) {
            const QString programFolder = base + QStringLiteral("/corpus-run/%1-program%2")
                                                     .arg(set.folder)
                                                     .arg(parallel ? "-par" : "");
            const long real = realProgramPeakKb(programFolder, folder, set.count, parallel);
            std::printf("  peak memory of the built program itself (%s) + tools: %ld MB\n",
                        parallel ? "multi-threading" : "sequential", real / 1024);
        }
        std::fflush(stdout);
        if (QLatin1String(set.folder) == QLatin1String("small-clips"))
            manyClipsMemory(base, videos);
    }
}

} // namespace ThumbsBench
