// Several videos captured by one run of the tool, and the remembered failed captures.
#include <cstdlib>
#include <optional>
#include <thread>

#include <QtTest>

#include "core/appglobals.h"
#include "tests/common/testsupport.h"
#include "tests/thumbs/thumbsfixtures.h"
#include "thumbs/batchcapture.h"
#include "thumbs/captureframe.h"
#include "thumbs/capturefailures.h"
#include "thumbs/capturestage.h"
#include "thumbs/videoheader.h"

Q_DECLARE_METATYPE(FrameSearch)

using namespace ThumbsFixtures;

class TestThumbsBatch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void batchArgumentsAreExact();
    void batchBounds();
    void pictureSizeFromHeader_data();
    void pictureSizeFromHeader();
    void batchPicturesEqualSingleCaptures_data();
    void batchPicturesEqualSingleCaptures();
    void picturesArriveWhileTheRunGoes();
    void stoppedRunKeepsItsPicturesOnly();
    void brokenAndHangingFilesCostOthersNothing();
    void blackOpeningsGetRealFrames();
    void chosenTimeTakesExactlyThatFrame();
    void flatButRealOpeningsAreKept_data();
    void flatButRealOpeningsAreKept();
    void keyFramesFarApartAreSearchedAlone();
    void searchesReadNoFurtherThanTheyLook_data();
    void searchesReadNoFurtherThanTheyLook();
    void searchThreadsFollowTheDecoder();
    void slowInputKeepsItsRunAndMates();
    void transportStreamsOnlyAmongTsFiles_data();
    void transportStreamsOnlyAmongTsFiles();
    void typeScriptSourceNeverReachesTheTool();

    void failuresReadBackTheSame();
    void failureHoldsUntilTheFileChanges();
    void failuresKeepNewest10000();

private:
    static bool MakeBlackOpening(const QString &path, double blackSeconds, int keyEvery,
                                 const QString &opening = QStringLiteral("black"));
    static bool IsBlank(const QImage &picture);
    // Runs the capture stage and returns what each item reported: 1 captured, 0 failed; a
    // second report of an item shows as 2 more.
    QList<int> runBatch(const std::vector<BatchCaptureItem> &items, const QString &time,
                        const QString &size, const std::function<void(int)> &onEach = {});
    // The same, with every item's outcome.
    QList<CaptureOutcome> captureAll(const std::vector<BatchCaptureItem> &items,
                                     const QString &time, const QString &size, int quietMs);

    QString m_program;
    QString m_work;
    QString m_clips; // clips shared by the tests
    int m_testNo = 0;
};

void TestThumbsBatch::initTestCase()
{
    InitTestEnvironment();
    QVERIFY(!RealFfmpeg().isEmpty());
    m_program = TestRoot() + QStringLiteral("/program");
    m_clips = TestRoot() + QStringLiteral("/clips");
    QVERIFY(MakeVideo(m_clips + QStringLiteral("/wide.mp4"), 2, QStringLiteral("320x180")));
    QVERIFY(
        MakeVideo(m_clips + QStringLiteral("/four by three.mp4"), 3, QStringLiteral("160x120")));
    QVERIFY(MakeVideo(m_clips + QStringLiteral("/tall.mp4"), 2, QStringLiteral("90x160")));
    QVERIFY(
        MakeVideo(m_clips + QStringLiteral("/larger $(x).mkv"), 2, QStringLiteral("640x360"), 25));
    // One of each kind the benchmark's corpus holds, tiny: H.264 with B-frames and sparse key
    // frames, HEVC, VP9, 2160p, and a video that opens on black.
    QVERIFY(MakeVideo(m_clips + QStringLiteral("/b-frames.mp4"), 3, QStringLiteral("320x180"), 10,
                      {"-bf", "3", "-g", "20"}));
    QVERIFY(MakeVideo(m_clips + QStringLiteral("/hevc.mkv"), 2, QStringLiteral("320x180"), 10,
                      {"-c:v", "libx265", "-x265-params", "log-level=error"}));
    QVERIFY(MakeVideoFrom(m_clips + QStringLiteral("/vp9.webm"),
                          QStringLiteral("testsrc2=s=256x144:d=2:r=10"),
                          {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8"}));
    QVERIFY(MakeVideo(m_clips + QStringLiteral("/uhd.mp4"), 2, QStringLiteral("3840x2160"), 2));
    QVERIFY(MakeBlackOpening(m_clips + QStringLiteral("/black opening.mp4"), 2, 10));
}

bool TestThumbsBatch::MakeBlackOpening(const QString &path, double blackSeconds, int keyEvery,
                                       const QString &opening)
{
    // `opening` (black unless given) for blackSeconds, then the test pattern; a key frame
    // every keyEvery frames.
    const QString graph =
        QStringLiteral("color=c=%1:s=160x90:r=10:d=%2[o];testsrc2=s=160x90:r=10:d=3[t];"
                       "[o][t]concat=n=2:v=1:a=0")
            .arg(opening)
            .arg(blackSeconds);
    return MakeVideoFrom(
        path, graph,
        {"-c:v", "libx264", "-preset", "ultrafast", "-bf", "2", "-g", QString::number(keyEvery)});
}

bool TestThumbsBatch::IsBlank(const QImage &picture)
{
    // Blank: every opaque pixel within a few levels of the first opaque one.
    const QImage image = picture.convertToFormat(QImage::Format_RGBA8888);
    std::optional<QRgb> first;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) < 255)
                continue;
            if (!first)
                first = pixel;
            else if (std::abs(qRed(pixel) - qRed(*first)) > 24 ||
                     std::abs(qGreen(pixel) - qGreen(*first)) > 24 ||
                     std::abs(qBlue(pixel) - qBlue(*first)) > 24)
                return false;
        }
    return true;
}

void TestThumbsBatch::init()
{
    m_work = TestRoot() + QStringLiteral("/work%1").arg(++m_testNo);
    QVERIFY(QDir().mkpath(m_work + QStringLiteral("/temp")));
    QFile::remove(m_program + QStringLiteral("/ffmpeg"));
    SetProgramFolder(m_program);
}

void TestThumbsBatch::cleanup()
{
    SetCaptureDeadline(60000);
}

namespace {

// The shared clips whose first key frame is a real picture: their pictures come from the first
// run alone.
QStringList realOpenings(const QString &folder)
{
    QStringList clips = QDir(folder).entryList(QDir::Files, QDir::Name);
    clips.removeAll(QStringLiteral("black opening.mp4"));
    return clips;
}

} // namespace

QList<int> TestThumbsBatch::runBatch(const std::vector<BatchCaptureItem> &items,
                                     const QString &time, const QString &size,
                                     const std::function<void(int)> &onEach)
{
    QList<int> outcome(qsizetype(items.size()), -1);
    CaptureLimits limits;
    limits.deadlineMs = CaptureDeadline();
    CaptureVideos(items, time, size, limits, [&](int i, CaptureOutcome result) {
        const int captured = result == CaptureOutcome::Picture ? 1 : 0;
        outcome[i] = outcome[i] < 0 ? captured : outcome[i] + 2;
        if (onEach)
            onEach(i);
    });
    return outcome;
}

QList<CaptureOutcome> TestThumbsBatch::captureAll(const std::vector<BatchCaptureItem> &items,
                                                  const QString &time, const QString &size,
                                                  int quietMs)
{
    QList<CaptureOutcome> outcome(qsizetype(items.size()), CaptureOutcome::Killed);
    QList<int> reports(qsizetype(items.size()), 0);
    CaptureLimits limits;
    limits.deadlineMs = CaptureDeadline();
    limits.quietMs = quietMs;
    CaptureVideos(items, time, size, limits, [&](int i, CaptureOutcome result) {
        outcome[i] = result;
        ++reports[i];
    });
    if (reports != QList<int>(qsizetype(items.size()), 1))
        qWarning() << "reports per item:" << reports;
    return outcome;
}

void TestThumbsBatch::batchArgumentsAreExact()
{
    const QStringList expected = CaptureToolOptions() + CaptureInputArguments("/v/a.mp4", "75") +
                                 CaptureInputArguments("/v/-b.mp4", "75") +
                                 CapturePictureArguments(0, "/d/temp/7.png", "200", "75") +
                                 CapturePictureArguments(1, "/d/temp/8.png", "200", "75");
    QCOMPARE(BatchCaptureArguments({{"/v/a.mp4", "/d/temp/7.png"}, {"/v/-b.mp4", "/d/temp/8.png"}},
                                   "75", "200"),
             expected);
    const qsizetype options = CaptureToolOptions().size();
    // Each input has the options that keep the tool to that one file.
    const QStringList only = CaptureInputRestrictions();
    QCOMPARE(expected.mid(options, 12 + 2 * only.size()),
             QStringList({"-threads", "1"}) + only +
                 QStringList({"-ss", "00:01:15", "-i", "/v/a.mp4", "-threads", "1"}) + only +
                 QStringList({"-ss", "00:01:15", "-i", "/v/-b.mp4"}));
    const qsizetype inputs = options + 12 + 2 * only.size();
    QCOMPARE(expected.mid(inputs, 2), QStringList({"-map", "0:V:0"}));
    QCOMPARE(expected.mid(inputs + 13, 2), QStringList({"-map", "1:V:0"}));
}

void TestThumbsBatch::batchBounds()
{
    const qint64 hd = DecoderMemoryKb(QSize(1920, 1080));
    const qint64 uhd = DecoderMemoryKb(QSize(3840, 2160));
    QCOMPARE(DecoderMemoryKb(QSize()), hd); // a header that tells nothing counts as 1080p
    QVERIFY(BatchHasRoom({}, kBatchMaxBytes * 3, 1)); // a huge video makes a batch of its own
    QVERIFY(!BatchHasRoom({1, kBatchMaxBytes * 3, 1}, 1, 1));
    QVERIFY(BatchHasRoom({kBatchMaxVideos - 1, 100, 100}, 100, 1));
    QVERIFY(!BatchHasRoom({kBatchMaxVideos, 100, 100}, 100, 1));
    QVERIFY(BatchHasRoom({2, kBatchMaxBytes - 10, 2}, 10, 1));
    QVERIFY(!BatchHasRoom({2, kBatchMaxBytes - 10, 2}, 11, 1));
    QVERIFY(BatchHasRoom({}, 1, kBatchMemoryKb * 4)); // so does a video of a huge picture

    // How many videos of one picture size a batch holds.
    const auto fill = [](QSize picture) {
        const qint64 kb = DecoderMemoryKb(picture);
        BatchLoad load;
        while (BatchHasRoom(load, 1000, kb)) {
            ++load.videos;
            load.bytes += 1000;
            load.memoryKb += kb;
        }
        return load.videos;
    };
    QCOMPARE(fill(QSize(640, 360)), kBatchMaxVideos);
    QCOMPARE(fill(QSize(1920, 1080)), int(kBatchMemoryKb / hd));
    QCOMPARE(fill(QSize(1920, 1080)), 6);
    QCOMPARE(fill(QSize(3840, 2160)), 2);
    QCOMPARE(fill(QSize(7680, 4320)), 1);
    QVERIFY(uhd > 3 * hd);

    // With multi-threading the runs under way share one budget: batches fill in turn while the
    // next one's first video fits, as the engine takes them. Every run held up to one batch's
    // budget of its own, so a processor per run took up to kBatchMemoryKb each.
    qint64 largestKb = 0; // the most the runs at once took
    const auto runsAtOnce = [&](QSize picture, int &videosEach) {
        const qint64 kb = DecoderMemoryKb(picture);
        qint64 runsKb = 0;
        int runs = 0;
        while (runs == 0 || kb <= SharedRoomKb(runsKb)) {
            const qint64 budget = SharedBatchBudgetKb(runsKb);
            BatchLoad load;
            while (BatchHasRoom(load, 1000, kb, budget)) {
                ++load.videos;
                load.bytes += 1000;
                load.memoryKb += kb;
            }
            if (runs == 0)
                videosEach = load.videos; // the first batch's
            runsKb += RunMemoryKb(load);
            ++runs;
        }
        if (runs > 1)
            largestKb = std::max(largestKb, runsKb);
        return runs;
    };
    int each = 0;
    QCOMPARE(runsAtOnce(QSize(640, 360), each), 4);
    QCOMPARE(each, 14);
    QCOMPARE(runsAtOnce(QSize(1920, 1080), each), 4);
    QCOMPARE(each, 3);
    QCOMPARE(runsAtOnce(QSize(3840, 2160), each), 3);
    QCOMPARE(each, 1);
    QCOMPARE(runsAtOnce(QSize(7680, 4320), each), 1);
    QVERIFY(largestKb <= kSharedMemoryKb);
}

void TestThumbsBatch::pictureSizeFromHeader_data()
{
    // Each row: the file, and what ffmpeg makes it from a 320x180 picture (input 0) and a sound
    // (input 1).
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("encoding");
    QTest::addColumn<QSize>("expected");
    const QStringList x264{"-map", "0:v", "-c:v", "libx264", "-preset", "ultrafast"};
    QTest::newRow("mp4, index at the end") << "a.mp4" << x264 << QSize(320, 180);
    QTest::newRow("mp4, index first")
        << "b.mp4" << x264 + QStringList{"-movflags", "+faststart"} << QSize(320, 180);
    QTest::newRow("mov, sound first")
        << "c.mov" << QStringList{"-map", "1:a", "-c:a", "aac"} + x264 << QSize(320, 180);
    QTest::newRow("mkv, sound first")
        << "d.mkv" << QStringList{"-map", "1:a", "-c:a", "libopus"} + x264 << QSize(320, 180);
    QTest::newRow("webm") << "e.webm"
                          << QStringList{"-map", "0:v", "-c:v", "libvpx-vp9", "-deadline",
                                         "realtime", "-cpu-used", "8"}
                          << QSize(320, 180);
    QTest::newRow("avi") << "f.avi" << QStringList{"-map", "0:v", "-c:v", "mpeg4"}
                         << QSize(320, 180);
    QTest::newRow("mpeg-ts: not told") << "g.ts" << x264 << QSize();
}

void TestThumbsBatch::pictureSizeFromHeader()
{
    // A batch of 4K videos held every decoder at once: half a gigabyte. Batches are sized by
    // the picture size the container's header states.
    QFETCH(QString, name);
    QFETCH(QStringList, encoding);
    QFETCH(QSize, expected);
    const QString path = m_work + u'/' + name;
    QProcess tool;
    tool.start(RealFfmpeg(), QStringList{"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                                         "-i", "testsrc2=s=320x180:d=1:r=10", "-f", "lavfi",
                                         "-i", "sine=d=1", "-pix_fmt", "yuv420p"} +
                                 encoding + QStringList{"-t", "1", path});
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitCode(), 0);
    QCOMPARE(ReadPictureSizeFromHeader(path), expected);

    // A cut or damaged header tells nothing or the truth, and reading it ends.
    const QByteArray whole = ReadFile(path);
    for (qsizetype length : {qsizetype(0), qsizetype(7), qsizetype(40), whole.size() / 2}) {
        QVERIFY(WriteFile(path + ".cut", whole.left(length)));
        const QSize size = ReadPictureSizeFromHeader(path + ".cut");
        QVERIFY(!size.isValid() || size == expected);
    }
    QByteArray damaged = whole;
    for (qsizetype at = 3; at < damaged.size(); at += 97)
        damaged[at] = char(0xFF);
    QVERIFY(WriteFile(path + ".bad", damaged));
    const QSize size = ReadPictureSizeFromHeader(path + ".bad");
    QVERIFY(!size.isValid() || (size.width() <= 65535 && size.height() <= 65535));
}

void TestThumbsBatch::batchPicturesEqualSingleCaptures_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("size");
    QTest::newRow("second 1, 128") << "1"
                                   << "128";
    QTest::newRow("second 0, 200") << "0"
                                   << "200";
    QTest::newRow("second 1, 57") << "1"
                                  << "57";
    QTest::newRow("second 0, 57") << "0"
                                  << "57";
}

void TestThumbsBatch::batchPicturesEqualSingleCaptures()
{
    QFETCH(QString, time);
    QFETCH(QString, size);
    const QStringList clips = QDir(m_clips).entryList(QDir::Files, QDir::Name);
    QCOMPARE(clips.size(), 9);
    std::vector<BatchCaptureItem> items;
    for (int i = 0; i < clips.size(); ++i)
        items.push_back(
            {m_clips + u'/' + clips[i], m_work + QStringLiteral("/temp/%1.png").arg(i + 1)});
    // Leftovers at the picture paths are replaced, never taken for new pictures.
    QVERIFY(WriteFile(items[0].pngPath, "old"));

    QCOMPARE(runBatch(items, time, size), QList<int>(clips.size(), 1));
    for (const BatchCaptureItem &item : items) {
        const QString single = m_work + QStringLiteral("/single.png");
        QFile::remove(single);
        QCOMPARE(CaptureFrame(item.videoPath, single, time, size), QStringLiteral("OK"));
        const QImage batched(item.pngPath);
        QVERIFY2(!batched.isNull(), qPrintable(item.videoPath));
        QCOMPARE(batched, QImage(single));
    }
}

void TestThumbsBatch::picturesArriveWhileTheRunGoes()
{
    // The stand-in tool writes every picture, then stays until the test has seen them all: the
    // pictures must be reported as their files are closed, not when the run ends.
    const QString release = m_work + QStringLiteral("/release");
    QVERIFY(WriteScript(m_program + QStringLiteral("/ffmpeg"),
                        QStringLiteral("%1 \"$@\"\nwhile [ ! -e %2 ]; do sleep 0.05; done\n")
                            .arg(ShellQuoted(RealFfmpeg()), ShellQuoted(release))));
    SetCaptureDeadline(120000);
    std::vector<BatchCaptureItem> items;
    // A video whose first key frame is blank looks on in a second run, after this one's end.
    const QStringList clips = realOpenings(m_clips);
    for (int i = 0; i < clips.size(); ++i)
        items.push_back(
            {m_clips + u'/' + clips[i], m_work + QStringLiteral("/temp/%1.png").arg(i + 1)});
    int reported = 0;
    QList<bool> completeWhenReported;
    const QList<int> outcome = runBatch(items, "0", "64", [&](int i) {
        completeWhenReported << !QImage(items[size_t(i)].pngPath).isNull();
        if (++reported == int(items.size()))
            WriteFile(release, "go");
    });
    QCOMPARE(outcome, QList<int>(clips.size(), 1));
    QCOMPARE(completeWhenReported, QList<bool>(clips.size(), true));
}

void TestThumbsBatch::stoppedRunKeepsItsPicturesOnly()
{
    // A run whose folder was left is ended at once: what it made stays, the videos it had not
    // made are reported Dropped (no failure, no second run), and no limit is waited for.
    std::vector<BatchCaptureItem> items;
    const QStringList clips = realOpenings(m_clips);
    for (int i = 0; i < clips.size(); ++i)
        items.push_back(
            {m_clips + u'/' + clips[i], m_work + QStringLiteral("/temp/%1.png").arg(i + 1)});
    std::atomic<bool> stop{false};
    CaptureLimits limits;
    limits.quietMs = 60000;
    limits.stop = &stop;
    qint64 elapsed = 0;
    bool eachOnceAndTrue = false; // every video reported once; a picture file for Picture only
    const auto capture = [&] {
        QList<CaptureOutcome> outcomes(int(items.size()), CaptureOutcome::SizeRefused);
        int reports = 0;
        QElapsedTimer clock;
        clock.start();
        CaptureVideos(items, "0", "64", limits, [&](int i, CaptureOutcome outcome) {
            outcomes[i] = outcome;
            if (++reports == int(items.size()) && outcome == CaptureOutcome::Picture)
                stop = true; // every picture is there; the tool still runs
        });
        elapsed = clock.elapsed();
        eachOnceAndTrue = reports == int(items.size());
        for (int i = 0; i < int(items.size()); ++i)
            eachOnceAndTrue = eachOnceAndTrue && !QImage(items[size_t(i)].pngPath).isNull() ==
                                                     (outcomes[i] == CaptureOutcome::Picture);
        return outcomes;
    };

    // The tool makes every picture, then stays.
    const QString log = m_work + QStringLiteral("/calls");
    QVERIFY(WriteScript(m_program + QStringLiteral("/ffmpeg"),
                        QStringLiteral("echo run >> %1\n%2 \"$@\"\nsleep 600\n")
                            .arg(ShellQuoted(log), ShellQuoted(RealFfmpeg()))));
    QCOMPARE(capture(), QList<CaptureOutcome>(clips.size(), CaptureOutcome::Picture));
    QVERIFY(eachOnceAndTrue);
    QVERIFY2(elapsed < 20000, "the run waited for a limit");

    // The tool stays before its first picture; the folder is left meanwhile.
    QVERIFY(WriteScript(m_program + QStringLiteral("/ffmpeg"),
                        QStringLiteral("echo run >> %1\nsleep 600\n").arg(ShellQuoted(log))));
    stop = false;
    std::thread leave([&] {
        while (ReadFile(log).count("run") < 2) // the tool has started
            std::this_thread::yield();
        stop = true;
    });
    const QList<CaptureOutcome> dropped = capture();
    leave.join();
    QCOMPARE(dropped, QList<CaptureOutcome>(clips.size(), CaptureOutcome::Dropped));
    QVERIFY(eachOnceAndTrue);
    QVERIFY2(elapsed < 20000, "the run waited for a limit");
    QCOMPARE(ReadFile(log).count("run"), 2); // nothing ran again

    // Stopped before it starts: the tool is not started.
    QCOMPARE(capture(), QList<CaptureOutcome>(clips.size(), CaptureOutcome::Dropped));
    QCOMPARE(ReadFile(log).count("run"), 2);
}

void TestThumbsBatch::brokenAndHangingFilesCostOthersNothing()
{
    // A hanging file held up its whole batch, and a file the tool could not open made it drop
    // the batch: every mate was then captured a second time, alone.
    const QString log = m_work + QStringLiteral("/calls");
    // Stalls, for good, every run that names a file with "hangs" in its name.
    QVERIFY(WriteRecordingTool(m_program + QStringLiteral("/ffmpeg"), log, QStringLiteral("hangs"),
                               m_work + QStringLiteral("/never")));
    SetCaptureDeadline(60000);
    const QString folder = m_work + QStringLiteral("/videos");
    const QString wide = m_clips + QStringLiteral("/wide.mp4");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::copy(wide, folder + QStringLiteral("/a good one.mp4")));
    QVERIFY(WriteFile(folder + QStringLiteral("/random.mp4"), QByteArray(5000, '\x5a')));
    QVERIFY(QFile::copy(wide, folder + QStringLiteral("/hangs.mp4")));
    QVERIFY(WriteFile(folder + QStringLiteral("/empty.mp4"), QByteArray()));
    QVERIFY(MakeAudioOnly(folder + QStringLiteral("/audio.mp4")));
    QVERIFY(QFile::copy(m_clips + QStringLiteral("/tall.mp4"), folder + QStringLiteral("/z.mp4")));
    const QStringList names{"a good one.mp4", "random.mp4", "hangs.mp4",
                            "empty.mp4",      "audio.mp4",  "z.mp4"};
    std::vector<BatchCaptureItem> items;
    for (int i = 0; i < names.size(); ++i)
        items.push_back(
            {folder + u'/' + names[i], m_work + QStringLiteral("/temp/%1.png").arg(i + 1)});

    // A quiet limit that a good capture on a busy machine keeps.
    using O = CaptureOutcome;
    QCOMPARE(captureAll(items, "0", "128", 4000),
             QList<O>({O::Picture, O::VideoFailed, O::Stalled, O::NotCapturable, O::VideoFailed,
                       O::Picture}));
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(QFile::exists(items[size_t(i)].pngPath), i == 0 || i == 5);
    QCOMPARE(QImage(items[0].pngPath).size(), QSize(128, 128));

    // The stalled run is halved until the hanging file runs alone; a run that names a file it
    // cannot open runs again without it. No file the tool rejected runs alone, and the empty
    // file never reaches the tool.
    QList<QStringList> runs;
    for (const QStringList &call : RecordedCalls(log)) {
        QStringList videos;
        for (qsizetype i = 0; i + 1 < call.size(); ++i)
            if (call[i] == QLatin1String("-i"))
                videos << call[i + 1].mid(folder.size() + 1);
        runs << videos;
    }
    const QList<QStringList> expected{
        {"a good one.mp4", "random.mp4", "hangs.mp4", "audio.mp4", "z.mp4"},
        {"a good one.mp4", "random.mp4"},
        {"a good one.mp4"},
        {"hangs.mp4", "audio.mp4", "z.mp4"},
        {"hangs.mp4"},
        {"audio.mp4", "z.mp4"},
        {"z.mp4"}};
    QCOMPARE(runs, expected);
}

void TestThumbsBatch::blackOpeningsGetRealFrames()
{
    // At the default time every video that opened on black got a black picture.
    const QString folder = m_work + QStringLiteral("/openings");
    struct Clip
    {
        QString name;
        double seconds;
        int keyEvery;
        QString opening;
    };
    const QList<Clip> clips{
        {"two seconds.mp4", 2, 10, "black"},     {"three seconds.mp4", 3, 10, "black"},
        {"two and a half.mp4", 2.5, 5, "black"}, {"key frame on the cut.mp4", 3, 30, "black"},
        {"one colour.mp4", 2, 10, "0x2050c0"},   {"nearly black.mp4", 3, 10, "0x080808"}};
    std::vector<BatchCaptureItem> items;
    for (int i = 0; i < clips.size(); ++i) {
        QVERIFY(MakeBlackOpening(folder + u'/' + clips[i].name, clips[i].seconds, clips[i].keyEvery,
                                 clips[i].opening));
        items.push_back(
            {folder + u'/' + clips[i].name, m_work + QStringLiteral("/temp/%1.png").arg(i + 1)});
    }
    // A video that is black throughout gets its first frame.
    QVERIFY(MakeVideoFrom(folder + QStringLiteral("/all black.mp4"),
                          QStringLiteral("color=c=black:s=160x90:r=10:d=4"),
                          {"-c:v", "libx264", "-preset", "ultrafast", "-g", "10"}));
    items.push_back({folder + QStringLiteral("/all black.mp4"), m_work + "/temp/all.png"});

    QCOMPARE(runBatch(items, "0", "64"), QList<int>(qsizetype(items.size()), 1));
    for (int i = 0; i < clips.size(); ++i) {
        const QImage picture(items[size_t(i)].pngPath);
        QVERIFY2(!picture.isNull() && !IsBlank(picture), qPrintable(clips[i].name));
        // Alone, the same picture.
        const QString single = m_work + QStringLiteral("/single.png");
        QFile::remove(single);
        QCOMPARE(CaptureFrame(items[size_t(i)].videoPath, single, "0", "64"), QStringLiteral("OK"));
        QCOMPARE(QImage(single), picture);
    }
    const QImage allBlack(items.back().pngPath);
    QCOMPARE(allBlack.size(), QSize(64, 64));
    QVERIFY(IsBlank(allBlack));
}

void TestThumbsBatch::chosenTimeTakesExactlyThatFrame()
{
    // A time the user chose is no default: second 1 of a video that opens on black is black,
    // and every chosen time gives the very frame that ffmpeg's plain seek gives.
    const QString video = m_work + QStringLiteral("/opening.mp4");
    QVERIFY(MakeBlackOpening(video, 2, 10));
    for (const QString time : {"1", "2", "4"}) {
        const QString png = m_work + QStringLiteral("/temp/%1.png").arg(time);
        QCOMPARE(runBatch({{video, png}}, time, "64"), QList<int>{1});
        const QString plain = m_work + QStringLiteral("/plain%1.png").arg(time);
        QProcess ffmpeg;
        ffmpeg.start(RealFfmpeg(),
                     {"-nostdin", "-loglevel", "error", "-y", "-ss", CaptureTimeText(time), "-i",
                      video, "-vframes", "1", "-vf", ThumbnailFilter("64"), "-c:v", "png", plain});
        QVERIFY(ffmpeg.waitForFinished(60000));
        QCOMPARE(QImage(png), QImage(plain));
        QCOMPARE(IsBlank(QImage(png)), time == QLatin1String("1"));
    }
}

void TestThumbsBatch::flatButRealOpeningsAreKept_data()
{
    // Two seconds of the opening (a source, then what is drawn on it), then the test pattern; a
    // key frame every second.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("drawing");
    QTest::addColumn<bool>("kept");
    const QString font = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    QTest::newRow("black") << "color=c=black" << "" << false;
    QTest::newRow("nearly black") << "color=c=0x101010" << "" << false;
    QTest::newRow("one colour") << "color=c=0x2050c0" << "" << false;
    QTest::newRow("noise-free grey") << "color=c=gray" << "" << false;
    QTest::newRow("colour fading in") << "color=c=0x6080a0" << ",fade=in:st=0:d=2" << false;
    QTest::newRow("smooth gradient")
        << "gradients=c0=0x102040:c1=0x4060a0:n=2:x0=0:y0=0:x1=319:y1=179:speed=0.00001" << "" << false;
    QTest::newRow("a line of text on a page")
        << "color=c=white"
        << QStringLiteral(",drawtext=fontfile=%1:text='Quarterly results':fontsize=16:x=20:y=20:"
                          "fontcolor=black")
               .arg(font)
        << true;
    QTest::newRow("dark grid on a bright colour")
        << "color=c=0xffd020" << ",drawgrid=w=40:h=30:t=1:c=0x202020" << true;
    QTest::newRow("flat cartoon colours")
        << "color=c=0x60c0ff"
        << ",drawbox=x=40:y=90:w=80:h=60:c=0xff4040:t=fill,"
           "drawbox=x=180:y=50:w=50:h=100:c=0x40a040:t=fill"
        << true;
    QTest::newRow("slide") << "color=c=white"
                           << ",drawbox=x=0:y=0:w=320:h=30:c=0x203060:t=fill,"
                              "drawbox=x=30:y=60:w=200:h=4:c=0x404040:t=fill,"
                              "drawbox=x=30:y=80:w=160:h=4:c=0x404040:t=fill"
                           << true;
}

void TestThumbsBatch::flatButRealOpeningsAreKept()
{
    // A page of text, a grid or a cartoon frame counted as blank (its luma histogram is nearly
    // one level), and the picture skipped past it; a flat colour or a fade must still be skipped.
    QFETCH(QString, source);
    QFETCH(QString, drawing);
    QFETCH(bool, kept);
    const QString video = m_work + QStringLiteral("/opening.mp4");
    const QString graph =
        QStringLiteral("%1:s=320x180:r=10:d=2%2,setsar=1,format=yuv420p[o];"
                       "testsrc2=s=320x180:r=10:d=3[t];[o][t]concat=n=2:v=1:a=0")
            .arg(source, drawing);
    QVERIFY(MakeVideoFrom(video, graph,
                          {"-c:v", "libx264", "-preset", "ultrafast", "-bf", "2", "-g", "10"}));
    const QString png = m_work + QStringLiteral("/temp/1.png");
    QCOMPARE(runBatch({{video, png}, {m_clips + QStringLiteral("/wide.mp4"),
                                      m_work + QStringLiteral("/temp/2.png")}},
                      "0", "64"),
             QList<int>({1, 1}));
    const QImage picture(png);
    QVERIFY(!IsBlank(picture));
    // The opening's first frame, as ffmpeg's plain capture gives it.
    const QString plain = m_work + QStringLiteral("/plain.png");
    QProcess ffmpeg;
    ffmpeg.start(RealFfmpeg(), {"-nostdin", "-loglevel", "error", "-y", "-i", video, "-vframes",
                                "1", "-vf", ThumbnailFilter("64"), "-c:v", "png", plain});
    QVERIFY(ffmpeg.waitForFinished(60000));
    QCOMPARE(picture == QImage(plain), kept);
    // Alone, the same picture.
    const QString single = m_work + QStringLiteral("/single.png");
    QCOMPARE(CaptureFrame(video, single, "0", "64"), QStringLiteral("OK"));
    QCOMPARE(QImage(single), picture);
}

void TestThumbsBatch::keyFramesFarApartAreSearchedAlone()
{
    // A recording that opens on 3 s of black fading in, key frames 10 s apart: the picture is
    // the key frame at 10 s, found by a second run over the key frames alone; the mate whose
    // first key frame is real is run once, without that second run.
    const QString video = m_work + QStringLiteral("/recording.mp4");
    QVERIFY(MakeVideoFrom(video,
                          QStringLiteral("testsrc2=s=160x90:r=10:d=14,fade=in:st=3:d=1"),
                          {"-c:v", "libx264", "-preset", "ultrafast", "-bf", "2", "-g", "100"}));
    const QString log = m_work + QStringLiteral("/calls");
    QVERIFY(WriteRecordingTool(m_program + QStringLiteral("/ffmpeg"), log));
    const QString mate = m_clips + QStringLiteral("/wide.mp4");
    const std::vector<BatchCaptureItem> items{{video, m_work + QStringLiteral("/temp/1.png")},
                                              {mate, m_work + QStringLiteral("/temp/2.png")}};
    QCOMPARE(runBatch(items, "0", "64"), QList<int>({1, 1}));
    const QImage picture(items[0].pngPath);
    QVERIFY(!IsBlank(picture));
    const QString plain = m_work + QStringLiteral("/plain.png");
    QProcess ffmpeg;
    ffmpeg.start(RealFfmpeg(), {"-nostdin", "-loglevel", "error", "-y", "-ss", "10", "-i", video,
                                "-vframes", "1", "-vf", ThumbnailFilter("64"), "-c:v", "png",
                                plain});
    QVERIFY(ffmpeg.waitForFinished(60000));
    QCOMPARE(picture, QImage(plain));

    const QList<QStringList> calls = RecordedCalls(log);
    QCOMPARE(calls.size(), 2);
    QVERIFY(!calls[0].contains("-skip_frame"));
    QCOMPARE(calls[1].count(AbsoluteCapturePath(mate)), 0);
    QCOMPARE(calls[1].mid(calls[1].indexOf("-skip_frame"), 2),
             QStringList({"-skip_frame", "nokey"}));
}

void TestThumbsBatch::searchesReadNoFurtherThanTheyLook_data()
{
    QTest::addColumn<FrameSearch>("search");
    QTest::addColumn<bool>("pictured");
    QTest::addColumn<int>("mostPackets");
    QTest::addColumn<int>("mostFrames");
    // The first look decoded on through every frame up to the next key frame (here 10 s of
    // them) when the first was blank: most of a folder's time when its videos open on black.
    QTest::newRow("first key frame") << FrameSearch::FirstKeyFrame << false << 10 << 5;
    // The search through the key frames read every packet between them, 10 s of a recording
    // for each key frame looked at, only to skip them in the decoder.
    QTest::newRow("key frames") << FrameSearch::KeyFrames << true << 10 << 5;
}

void TestThumbsBatch::searchesReadNoFurtherThanTheyLook()
{
    QFETCH(FrameSearch, search);
    QFETCH(bool, pictured);
    QFETCH(int, mostPackets);
    QFETCH(int, mostFrames);
    const QString video = m_work + QStringLiteral("/recording.mp4");
    QVERIFY(MakeVideoFrom(video,
                          QStringLiteral("testsrc2=s=160x90:r=10:d=14,fade=in:st=3:d=1"),
                          {"-c:v", "libx264", "-preset", "ultrafast", "-bf", "2", "-g", "100"}));
    const std::vector<BatchCaptureItem> items{
        {video, m_work + QStringLiteral("/temp/1.png")},
        {m_clips + QStringLiteral("/wide.mp4"), m_work + QStringLiteral("/temp/2.png")}};
    QStringList arguments = BatchCaptureArguments(items, "0", "64", search);
    // The same run, telling how much of each input it read and decoded.
    arguments.replace(arguments.indexOf("-loglevel") + 1, QStringLiteral("verbose"));
    QProcess ffmpeg;
    ffmpeg.start(RealFfmpeg(), arguments);
    QVERIFY(ffmpeg.waitForFinished(60000));
    QCOMPARE(QFileInfo::exists(items[0].pngPath), pictured);
    QVERIFY(QFileInfo::exists(items[1].pngPath));
    const QString log = QString::fromUtf8(ffmpeg.readAllStandardError());
    static const QRegularExpression counts(QStringLiteral(
        R"(\(video\): (\d+) packets read \(\d+ bytes\); (\d+) frames decoded)"));
    int looked = 0;
    for (auto match = counts.globalMatch(log); match.hasNext(); ++looked) {
        const QRegularExpressionMatch m = match.next();
        QVERIFY2(m.captured(1).toInt() <= mostPackets, qPrintable(m.captured(0)));
        QVERIFY2(m.captured(2).toInt() <= mostFrames, qPrintable(m.captured(0)));
    }
    QCOMPARE(looked, 2);
}

void TestThumbsBatch::searchThreadsFollowTheDecoder()
{
    // The search through the key frames decodes H.264 key frames alone, but the VP9 decoder
    // decodes every frame whatever it is asked to skip: there a second thread halves the wait,
    // where for H.264 it only adds to it. Both recordings open on 3 s of black, key frames
    // 10 s apart; the pictures are the key frames at 10 s either way.
    const QString graph = QStringLiteral("testsrc2=s=160x90:r=10:d=14,fade=in:st=3:d=1");
    const QString vp9 = m_work + QStringLiteral("/recording.webm");
    const QString h264 = m_work + QStringLiteral("/recording.mp4");
    QVERIFY(MakeVideoFrom(vp9, graph,
                          {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-g",
                           "100", "-keyint_min", "100"}));
    QVERIFY(MakeVideoFrom(h264, graph,
                          {"-c:v", "libx264", "-preset", "ultrafast", "-bf", "2", "-g", "100"}));
    const QString log = m_work + QStringLiteral("/calls");
    QVERIFY(WriteRecordingTool(m_program + QStringLiteral("/ffmpeg"), log));
    const std::vector<BatchCaptureItem> items{{vp9, m_work + QStringLiteral("/temp/1.png")},
                                              {h264, m_work + QStringLiteral("/temp/2.png")}};
    QCOMPARE(runBatch(items, "0", "64"), QList<int>({1, 1}));
    const QList<QStringList> calls = RecordedCalls(log);
    QCOMPARE(calls.size(), 2);
    const auto threadsBefore = [](const QStringList &call, const QString &video) {
        const qsizetype input = call.indexOf(AbsoluteCapturePath(video));
        return call.mid(0, input).lastIndexOf("-threads") >= 0
                   ? call[call.mid(0, input).lastIndexOf("-threads") + 1]
                   : QString();
    };
    QCOMPARE(threadsBefore(calls[0], vp9), QStringLiteral("1"));
    QCOMPARE(threadsBefore(calls[1], vp9), QStringLiteral("2"));
    QCOMPARE(threadsBefore(calls[1], h264), QStringLiteral("1"));
    for (const BatchCaptureItem &item : items) {
        const QString plain = item.pngPath + QStringLiteral(".plain.png");
        QProcess ffmpeg;
        ffmpeg.start(RealFfmpeg(), {"-nostdin", "-loglevel", "error", "-y", "-ss", "10", "-i",
                                    item.videoPath, "-vframes", "1", "-vf", ThumbnailFilter("64"),
                                    "-c:v", "png", plain});
        QVERIFY(ffmpeg.waitForFinished(60000));
        QCOMPARE(QImage(item.pngPath), QImage(plain));
    }
}

void TestThumbsBatch::slowInputKeepsItsRunAndMates()
{
    // A slow input held the later inputs of its run past the quiet limit, which ended the run:
    // its mates lost their pictures and ran again. While the tool reads on through an input,
    // the run goes on. The stand-in reads the slow video a byte at a time, well past the quiet
    // limit, before the real tool starts.
    const QString log = m_work + QStringLiteral("/calls");
    QVERIFY(WriteScript(m_program + QStringLiteral("/ffmpeg"),
                        QStringLiteral("echo run >> %1\n"
                                       "for a in \"$@\"; do case \"$a\" in *slow*) slow=$a;; "
                                       "esac; done\n"
                                       "exec 3< \"$slow\"\n"
                                       "i=0; while [ $i -lt 40 ]; do\n"
                                       "  dd bs=1 count=1 <&3 >/dev/null 2>&1; sleep 0.1\n"
                                       "  i=$((i+1))\n"
                                       "done\n"
                                       "exec 3<&-\n"
                                       "exec %2 \"$@\"\n")
                            .arg(ShellQuoted(log), ShellQuoted(RealFfmpeg()))));
    const QString slow = m_work + QStringLiteral("/slow.mp4");
    QVERIFY(QFile::copy(m_clips + QStringLiteral("/tall.mp4"), slow));
    std::vector<BatchCaptureItem> items{
        {m_clips + QStringLiteral("/wide.mp4"), m_work + QStringLiteral("/temp/1.png")},
        {slow, m_work + QStringLiteral("/temp/2.png")},
        {m_clips + QStringLiteral("/four by three.mp4"), m_work + QStringLiteral("/temp/3.png")}};
    CaptureLimits limits;
    limits.deadlineMs = 120000;
    limits.quietMs = 1000;
    limits.idleMs = 300;
    QList<CaptureOutcome> outcomes(3, CaptureOutcome::Killed);
    CaptureVideos(items, "0", "64", limits,
                  [&](int i, CaptureOutcome outcome) { outcomes[i] = outcome; });
    QCOMPARE(outcomes, QList<CaptureOutcome>(3, CaptureOutcome::Picture));
    QCOMPARE(ReadFile(log).count("run"), 1);
}

void TestThumbsBatch::transportStreamsOnlyAmongTsFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("capturable");
    QByteArray packets;
    for (int i = 0; i < 7; ++i)
        packets += '\x47' + QByteArray(187, char(i));
    QByteArray timedPackets;
    for (int i = 0; i < 7; ++i)
        timedPackets += QByteArray(4, '\0') + '\x47' + QByteArray(187, char(i));
    const QByteArray source = "import { x } from './x';\nexport const y: number = 1;\n";
    QTest::newRow("transport stream") << "clip.ts" << packets << true;
    QTest::newRow("capitals") << "CLIP.TS" << packets << true;
    QTest::newRow("one packet") << "short.ts" << packets.left(188) << true;
    QTest::newRow("time-coded packets") << "disc.ts" << timedPackets << true;
    QTest::newRow("TypeScript source") << "app.ts" << source.repeated(20) << false;
    QTest::newRow("source starting with G")
        << "g.ts" << QByteArray("G") + source.repeated(20) << false;
    QTest::newRow("short source") << "tiny.ts" << QByteArray("G;\n") << false;
    QTest::newRow("sync byte lost in packet 3")
        << "cut.ts" << packets.left(376) + 'x' + packets.mid(377) << false;
    QTest::newRow("other extension, any content") << "notes.mp4" << source << true;
}

void TestThumbsBatch::transportStreamsOnlyAmongTsFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, capturable);
    const QString path = m_work + u'/' + name;
    QVERIFY(WriteFile(path, content));
    QCOMPARE(IsCapturableFile(path), capturable);
}

void TestThumbsBatch::typeScriptSourceNeverReachesTheTool()
{
    // A TypeScript source named .ts was handed to ffmpeg with its batch mates.
    const QString log = m_work + QStringLiteral("/calls");
    QVERIFY(WriteRecordingTool(m_program + QStringLiteral("/ffmpeg"), log));
    const QString folder = m_work + QStringLiteral("/mixed");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::copy(m_clips + QStringLiteral("/wide.mp4"), folder + QStringLiteral("/a.mp4")));
    QVERIFY(WriteFile(folder + QStringLiteral("/b.ts"),
                      "export function main(): void {\n  console.log('hi');\n}\n"));
    QVERIFY(MakeVideo(folder + QStringLiteral("/c.ts"), 1, QStringLiteral("160x90"), 10,
                      {"-f", "mpegts"}));
    std::vector<BatchCaptureItem> items;
    for (const QString name : {"a.mp4", "b.ts", "c.ts"})
        items.push_back(
            {folder + u'/' + name, m_work + QStringLiteral("/temp/%1.png").arg(items.size() + 1)});
    using O = CaptureOutcome;
    QCOMPARE(captureAll(items, "0", "64", 0), QList<O>({O::Picture, O::NotCapturable, O::Picture}));
    const QList<QStringList> calls = RecordedCalls(log);
    QCOMPARE(calls.size(), 1);
    QVERIFY(calls.front().contains(folder + QStringLiteral("/c.ts")));
    QVERIFY(!calls.front().contains(folder + QStringLiteral("/b.ts")));
}

void TestThumbsBatch::failuresReadBackTheSame()
{
    const QStringList paths{"/v/plain.mp4",
                            "/v/with some spaces.mp4",
                            "/v/bar|and\nbreak\r.mp4",
                            "/v/$(touch x) \"q\" 'q'.mkv",
                            "/v/Ünïcødé 映画.mp4",
                            "/v/100%25 %d.mp4"};
    CaptureFailureList failures;
    for (int i = 0; i < paths.size(); ++i)
        failures.Remember(paths[i], VideoFileStamp{1000 + i, 1700000000123456789LL + i});
    QVERIFY(failures.changed());
    const QString file = m_work + QStringLiteral("/capturefailures.txt");
    failures.Save(file);
    QVERIFY(!failures.changed());

    CaptureFailureList loaded;
    loaded.Load(file);
    QCOMPARE(loaded.size(), paths.size());
    for (int i = 0; i < paths.size(); ++i) {
        QVERIFY2(loaded.Remembered(paths[i], VideoFileStamp{1000 + i, 1700000000123456789LL + i}),
                 qPrintable(paths[i]));
        QVERIFY(!loaded.Remembered(paths[i], VideoFileStamp{1000 + i, 1700000000123456789LL}) ||
                i == 0);
    }
    QCOMPARE(loaded.Serialize(), ReadFile(file));
    QCOMPARE(ReadFile(file).count('\n'), paths.size());

    // A missing file, and lines that cannot be read, give what can be read.
    CaptureFailureList none;
    none.Load(m_work + QStringLiteral("/missing.txt"));
    QCOMPARE(none.size(), 0);
    QVERIFY(WriteFile(file, "12 34 %2Fv%2Fa.mp4\ngarbage\n5 x %2Fv%2Fb.mp4\n\n7 8 %2Fv%2Fc.mp4"));
    loaded.Load(file);
    QCOMPARE(loaded.size(), 2);
    QVERIFY(loaded.Remembered("/v/a.mp4", VideoFileStamp{12, 34}));
    QVERIFY(loaded.Remembered("/v/c.mp4", VideoFileStamp{7, 8}));
}

void TestThumbsBatch::failureHoldsUntilTheFileChanges()
{
    // A broken file fails, is remembered, and is not tried again while it stays the same; once
    // it is replaced by a good video its capture is tried again and succeeds.
    const QString video = m_work + QStringLiteral("/clip.mp4");
    QVERIFY(WriteFile(video, QByteArray(4096, '\x11')));
    const QString png = m_work + QStringLiteral("/temp/1.png");
    QCOMPARE(runBatch({{video, png}}, "0", "64"), QList<int>{0});

    CaptureFailureList failures;
    failures.Remember(video, StampOfFile(video));
    const QString file = m_work + QStringLiteral("/capturefailures.txt");
    failures.Save(file);
    failures.Load(file);
    QVERIFY(failures.Remembered(video, StampOfFile(video)));

    // Same size, new time: a changed file.
    QFile::remove(video);
    QVERIFY(QFile::copy(m_clips + QStringLiteral("/wide.mp4"), video));
    QVERIFY(!failures.Remembered(video, StampOfFile(video)));
    QCOMPARE(runBatch({{video, png}}, "0", "64"), QList<int>{1});
    failures.Forget(video);
    QVERIFY(failures.changed());
    QVERIFY(!failures.Remembered(video, StampOfFile(video)));

    // A file that is gone is never taken for the one that failed.
    QFile::remove(video);
    failures.Remember(video, StampOfFile(video));
    QCOMPARE(failures.size(), 0);
}

void TestThumbsBatch::failuresKeepNewest10000()
{
    CaptureFailureList failures;
    const int total = CaptureFailureList::kMaxEntries + 5;
    for (int i = 0; i < total; ++i)
        failures.Remember(QStringLiteral("/v/%1.mp4").arg(i), VideoFileStamp{i + 1, i});
    // Failing again makes an entry the newest.
    failures.Remember(QStringLiteral("/v/2.mp4"), VideoFileStamp{3, 2});
    QCOMPARE(failures.size(), CaptureFailureList::kMaxEntries);
    const QString file = m_work + QStringLiteral("/capturefailures.txt");
    failures.Save(file);
    CaptureFailureList loaded;
    loaded.Load(file);
    QCOMPARE(loaded.size(), CaptureFailureList::kMaxEntries);
    QVERIFY(loaded.Remembered(QStringLiteral("/v/2.mp4"), VideoFileStamp{3, 2}));
    for (int i : {0, 1, 3, 4, 5})
        QVERIFY(!loaded.Remembered(QStringLiteral("/v/%1.mp4").arg(i), VideoFileStamp{i + 1, i}));
    QVERIFY(loaded.Remembered(QStringLiteral("/v/6.mp4"), VideoFileStamp{7, 6}));
    QVERIFY(loaded.Remembered(QStringLiteral("/v/%1.mp4").arg(total - 1),
                              VideoFileStamp{total, total - 1}));
    QVERIFY(ReadFile(file).endsWith("3 2 %2Fv%2F2.mp4\n"));
}

QTEST_MAIN(TestThumbsBatch)
#include "test_thumbs_batch.moc"
