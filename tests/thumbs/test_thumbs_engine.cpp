// The thumbnail engine on its own, without a window: the queue, the visible videos first, the
// numbers, the saves and a run that reaches its end whatever step fails.
#include <algorithm>

#include <QtTest>

#include <QLockFile>

#include "core/appglobals.h"
#include "core/settingsini.h"
#include "tests/common/testsupport.h"
#include "tests/thumbs/thumbsfixtures.h"
#include "thumbs/captureframe.h"
#include "thumbs/exitpolicy.h"
#include "thumbs/thumbnailengine.h"

using namespace ThumbsFixtures;

namespace {
constexpr int kWait = 90000;
const QByteArray kBom("\xEF\xBB\xBF");
} // namespace

class TestThumbsEngine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void newListingDropsTheOldQueue_data();
    void newListingDropsTheOldQueue();
    void visibleVideosGoFirst();
    void switchKeepsTheBatchTheNewListingHolds();
    void batchesFollowPictureSize();
    void blankOpeningsSearchInTheNextRun();
    void hangingVideoCostsItsMatesNothing();
    void numbersComeInBlocksWithoutBlockingTheWindow();
    void everyStepMayFailAndTheRunStillEnds_data();
    void everyStepMayFailAndTheRunStillEnds();
    void runTellsItsTimeOnlyWhileItsListingIsShown_data();
    void runTellsItsTimeOnlyWhileItsListingIsShown();

private:
    // A data folder with the recording stand-in tool; the engine over it.
    void newEngine(const QString &stallWord = QString(), const QByteArray &settings = {});
    QString videos(const QString &name, int count);
    // Lists and waits for the run's end.
    void listAndWait(const QStringList &videos);
    QStringList inputsOf(const QStringList &call) const;
    QSet<QString> inputsHanded(const QList<QStringList> &calls) const;
    // How many of the recorded tool starts are still running.
    int liveTools() const;
    void waitIdle();

    std::unique_ptr<ThumbnailEngine> m_engine;
    QString m_sample;
    QString m_data;
    QString m_log;
    QString m_release;
    int m_testNo = 0;
};

void TestThumbsEngine::initTestCase()
{
    InitTestEnvironment();
    m_sample = TestRoot() + QStringLiteral("/sample.mp4");
    QVERIFY(MakeVideo(m_sample, 1));
}

void TestThumbsEngine::init()
{
    ++m_testNo;
    ThumbnailEngine::SetQuietLimit(0);
    SetCaptureDeadline(60000);
}

void TestThumbsEngine::cleanup()
{
    if (!m_release.isEmpty())
        WriteFile(m_release, "go");
    waitIdle();
    m_engine.reset();
    ThumbnailEngine::SetQuietLimit(0);
}

void TestThumbsEngine::waitIdle()
{
    QTRY_VERIFY_WITH_TIMEOUT(!ThumbnailWorkBusy(), kWait);
}

void TestThumbsEngine::newEngine(const QString &stallWord, const QByteArray &settings)
{
    m_data = TestRoot() + QStringLiteral("/data %1/").arg(m_testNo);
    QVERIFY(QDir().mkpath(m_data + "temp"));
    SetProgramFolder(m_data);
    DataFolder = m_data;
    m_log = m_data + QStringLiteral("calls");
    m_release = m_data + QStringLiteral("release");
    QVERIFY(WriteRecordingTool(m_data + QStringLiteral("ffmpeg"), m_log, stallWord, m_release));
    if (!settings.isEmpty())
        QVERIFY(WriteFile(m_data + "settings.ini", settings));
    SettingsIni = OpenSettingsStore(m_data + "settings.ini");
    m_engine = std::make_unique<ThumbnailEngine>(m_data);
    m_engine->Load();
}

QString TestThumbsEngine::videos(const QString &name, int count)
{
    const QString folder = TestRoot() + QStringLiteral("/videos%1/%2/").arg(m_testNo).arg(name);
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i)
        QFile::copy(m_sample, folder + QStringLiteral("%1%2.mp4").arg(name).arg(i, 2, 10,
                                                                                 QChar('0')));
    return folder;
}

QStringList listedVideos(const QString &folder)
{
    QStringList paths;
    for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Name))
        paths << folder + name;
    return paths;
}

void TestThumbsEngine::listAndWait(const QStringList &videos)
{
    QSignalSpy finished(m_engine.get(), &ThumbnailEngine::RunFinished);
    const quint64 run = m_engine->List(videos, QStringLiteral("64"));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), kWait);
    QCOMPARE(finished.constLast().at(0).toULongLong(), run);
}

QStringList TestThumbsEngine::inputsOf(const QStringList &call) const
{
    QStringList inputs;
    for (qsizetype i = 0; i + 1 < call.size(); ++i)
        if (call[i] == QLatin1String("-i"))
            inputs << call[i + 1];
    return inputs;
}

QSet<QString> TestThumbsEngine::inputsHanded(const QList<QStringList> &calls) const
{
    QSet<QString> inputs;
    for (const QStringList &call : calls)
        for (const QString &input : inputsOf(call))
            inputs.insert(input);
    return inputs;
}

int TestThumbsEngine::liveTools() const
{
    // The recording tool names each record "<start time>-<its process id>".
    int live = 0;
    for (const QString &record : QDir(m_log).entryList(QDir::Files))
        live += ProcessGone(record.section(u'-', 1).toLongLong()) ? 0 : 1;
    return live;
}

void TestThumbsEngine::newListingDropsTheOldQueue_data()
{
    QTest::addColumn<bool>("parallel");
    QTest::newRow("sequential") << false;
    QTest::newRow("multi-threading") << true;
}

void TestThumbsEngine::newListingDropsTheOldQueue()
{
    // Leaving a large folder went on capturing it: its queued batches ran after the switch, and
    // their late entries pushed the new folder's pictures out of the cache. The batches under
    // way at the switch held the new folder up until they ended.
    QFETCH(bool, parallel);
    newEngine(QStringLiteral("/old/"));
    ThumbnailEngine::SetQuietLimit(kWait); // the stalled batches would wait that long
    m_engine->SetMultiThreading(parallel);
    const int slots = m_engine->CaptureSlots();
    // More videos than the slots' batches can hold, however the engine cuts them: every slot
    // gets a batch and some stay queued.
    const QStringList old =
        listedVideos(videos(QStringLiteral("old"), slots * kBatchMaxVideos + 6));
    const QStringList fresh = listedVideos(videos(QStringLiteral("new"), 3));
    m_engine->List(old, QStringLiteral("64"));
    // Every video has been looked at and the batches the slots and the memory budget allow
    // are stalled in their tools (a batch whose tool stands still is cut into smaller runs, one
    // at a time, so the number of starts says less).
    QTRY_VERIFY_WITH_TIMEOUT(!m_engine->Looking() && m_engine->BatchesUnderWay() > 0 &&
                                 liveTools() == m_engine->BatchesUnderWay(),
                             kWait);
    QVERIFY(m_engine->BatchesUnderWay() <= slots);
    // What the old folder's batches hold; the rest of it is queued.
    const QSet<QString> heldAtSwitch = inputsHanded(RecordedCalls(m_log));
    QVERIFY(heldAtSwitch.size() < old.size());

    QSignalSpy pictures(m_engine.get(), &ThumbnailEngine::PictureReady);
    QSignalSpy progress(m_engine.get(), &ThumbnailEngine::Progress);
    QSignalSpy finished(m_engine.get(), &ThumbnailEngine::RunFinished);
    const quint64 run = m_engine->List(fresh, QStringLiteral("64"));
    // The old batches are ended at the switch, not released: the new folder does not wait.
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), kWait / 2);
    waitIdle();
    QCOMPARE(liveTools(), 0);

    // Nothing of the old folder's queue started after the switch, the new folder went to the
    // tool once, and what the stopped batches had not made is not recorded.
    const QList<QStringList> calls = RecordedCalls(m_log);
    QList<QStringList> freshCalls;
    for (const QStringList &call : calls)
        if (!inputsOf(call).filter(QStringLiteral("/new/")).isEmpty())
            freshCalls << inputsOf(call);
    QCOMPARE(freshCalls, QList<QStringList>({fresh}));
    QSet<QString> oldHanded = inputsHanded(calls);
    for (const QString &video : fresh)
        oldHanded.remove(video);
    QCOMPARE(oldHanded, heldAtSwitch);
    QStringList picturesMade;
    for (const QList<QVariant> &picture : std::as_const(pictures))
        picturesMade << picture.at(0).toString();
    QCOMPARE(picturesMade.size(), fresh.size());
    for (const QString &video : fresh)
        QVERIFY(picturesMade.contains(video));
    for (const QString &video : old)
        QCOMPARE(m_engine->FindThumbnail(video), 0);
    QCOMPARE(finished.size(), 1); // the replaced listing has no end to tell
    QCOMPARE(finished.constFirst().at(0).toULongLong(), run);
    // Progress counted the new listing's videos up to its whole.
    QCOMPARE(progress.constLast(), QList<QVariant>({run, 3, 3}));
    QCOMPARE(ReadFile(m_data + "thumbnails.txt").count("\r\n"), 3);
    QCOMPARE(QDir(m_data + "temp").entryList({"*.png"}, QDir::Files).size(), 3);

}

void TestThumbsEngine::switchKeepsTheBatchTheNewListingHolds()
{
    // A listing that holds a video of the batch under way (the same folder again, a part of it)
    // lets the batch run on: its picture is made once and shown.
    newEngine(QStringLiteral("/again/"));
    ThumbnailEngine::SetQuietLimit(kWait);
    const QStringList again = listedVideos(videos(QStringLiteral("again"), 4));
    m_engine->List(again, QStringLiteral("64"));
    QTRY_COMPARE_WITH_TIMEOUT(RecordedCalls(m_log).size(), 1, kWait);
    QSignalSpy finished(m_engine.get(), &ThumbnailEngine::RunFinished);
    m_engine->List(again.mid(1, 1), QStringLiteral("64"));
    // A stop would be set by now; the stand-in notices the release a tenth of a second later
    // at the earliest, more than a stop takes.
    QVERIFY(WriteFile(m_release, "go"));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kWait);
    waitIdle();
    QCOMPARE(RecordedCalls(m_log).size(), 1);
    for (const QString &video : again)
        QVERIFY(m_engine->FindThumbnail(video) > 0);
}

void TestThumbsEngine::batchesFollowPictureSize()
{
    // Eight 4K videos went to the tool in one run that held every decoder at once, half a
    // gigabyte, while small clips paid a tool start for every eight.
    newEngine();
    const QStringList small = listedVideos(videos(QStringLiteral("small"), kBatchMaxVideos + 2));
    const QString uhd = TestRoot() + QStringLiteral("/videos%1/uhd/").arg(m_testNo);
    QVERIFY(MakeVideo(uhd + "uhd0.mp4", 1, QStringLiteral("3840x2160"), 5));
    for (int i = 1; i < 5; ++i)
        QVERIFY(QFile::copy(uhd + "uhd0.mp4", uhd + QStringLiteral("uhd%1.mp4").arg(i)));
    QSignalSpy finished(m_engine.get(), &ThumbnailEngine::RunFinished);
    const auto batchesOf = [&](const QStringList &listed) {
        const int before = int(RecordedCalls(m_log).size());
        finished.clear();
        m_engine->List(listed, QStringLiteral("64"));
        [&] { QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kWait); }();
        waitIdle();
        // How many videos each run took (the looks may queue them in any order), and that
        // every video went once.
        QList<int> sizes;
        QStringList handed;
        for (const QStringList &call : RecordedCalls(m_log).mid(before)) {
            sizes << int(inputsOf(call).size());
            handed += inputsOf(call);
        }
        handed.sort();
        return handed == listed ? sizes : QList<int>();
    };
    QCOMPARE(batchesOf(small), QList<int>({kBatchMaxVideos, 2}));
    QCOMPARE(batchesOf(listedVideos(uhd)), QList<int>({2, 2, 1}));
    QCOMPARE(int(m_engine->Index().lines().size()), int(small.size()) + 5);
}

void TestThumbsEngine::blankOpeningsSearchInTheNextRun()
{
    // The videos of a run whose first key frame was blank searched on through their key frames
    // in a run of their own, a tool start more for every batch, while the next batch's videos
    // waited. They now go into the next batch's run, each its own way.
    newEngine();
    const QString folder = videos(QStringLiteral("v"), kBatchMaxVideos + 2);
    const QStringList listed = listedVideos(folder);
    const QString black = folder + QStringLiteral("black.mp4");
    QVERIFY(MakeVideoFrom(black,
                          QStringLiteral("color=c=black:s=160x90:r=10:d=2[o];"
                                         "testsrc2=s=160x90:r=10:d=2[t];[o][t]concat=n=2:v=1:a=0"),
                          {"-c:v", "libx264", "-preset", "ultrafast", "-g", "10"}));
    for (int i : {1, 5}) // two of the first batch open on black
        QVERIFY(QFile::remove(listed[i]) && QFile::copy(black, listed[i]));
    QVERIFY(QFile::remove(black));
    listAndWait(listed);
    const QList<QStringList> calls = RecordedCalls(m_log);
    QCOMPARE(calls.size(), 2);
    QCOMPARE(inputsOf(calls[0]), listed.mid(0, kBatchMaxVideos));
    QStringList searched;
    for (const QString &video : inputsOf(calls[1])) {
        // This input's options: after the input before it, up to its own "-i".
        const QStringList before = calls[1].mid(0, calls[1].indexOf(video) - 1);
        if (before.lastIndexOf("-skip_frame") > before.lastIndexOf("-i"))
            searched << video;
    }
    QCOMPARE(searched, QStringList({listed[1], listed[5]}));
    QCOMPARE(inputsOf(calls[1]).size(), 4);
    QCOMPARE(int(m_engine->Index().lines().size()), int(listed.size()));
}

void TestThumbsEngine::visibleVideosGoFirst()
{
    // A large folder scrolled to its middle stayed film icons until the run reached it from the
    // top.
    newEngine();
    const QStringList all = listedVideos(videos(QStringLiteral("v"), 24));
    QSignalSpy finished(m_engine.get(), &ThumbnailEngine::RunFinished);
    m_engine->List(all, QStringLiteral("64"));
    m_engine->Prioritize(all.mid(20, 4));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), kWait);
    const QList<QStringList> calls = RecordedCalls(m_log);
    QVERIFY(!calls.isEmpty());
    QCOMPARE(inputsOf(calls.constFirst()).mid(0, 4), all.mid(20, 4));

    // Scrolling during the run moves the newly visible videos to the front.
    const QStringList more = listedVideos(videos(QStringLiteral("w"), 24));
    finished.clear();
    m_engine->List(more, QStringLiteral("64"));
    m_engine->Prioritize(more.mid(0, 2));
    m_engine->Prioritize(more.mid(16, 4));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), kWait);
    QCOMPARE(inputsOf(RecordedCalls(m_log).at(calls.size())).mid(0, 4), more.mid(16, 4));
}

void TestThumbsEngine::hangingVideoCostsItsMatesNothing()
{
    // With one hanging video among seven, the six others waited for the batch's long quiet
    // limit and reached the index on disk only at the hanging capture's deadline.
    newEngine(QStringLiteral("hang"));
    ThumbnailEngine::SetQuietLimit(1000);
    const QString folder = videos(QStringLiteral("v"), 6);
    QVERIFY(QFile::copy(m_sample, folder + "hang.mp4"));
    QSignalSpy pictures(m_engine.get(), &ThumbnailEngine::PictureReady);
    m_engine->List(listedVideos(folder), QStringLiteral("64"));
    QTRY_COMPARE_WITH_TIMEOUT(pictures.size(), 6, kWait);
    // The six are on disk while the hanging video's capture still runs.
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(m_data + "thumbnails.txt").count("\r\n"), 6, kWait);
    QVERIFY(m_engine->Busy());
    QVERIFY(WriteFile(m_release, "go"));
    QTRY_COMPARE_WITH_TIMEOUT(pictures.size(), 7, kWait);
}

void TestThumbsEngine::numbersComeInBlocksWithoutBlockingTheWindow()
{
    // Every number was taken under the data folder's lock with settings.ini read and written on
    // the main thread: while another copy held the lock the window froze for every number.
    newEngine(QString(), "[Settings]\r\nVideoNo=7\r\nThumbnailSize=96\r\n");
    const QString folder = videos(QStringLiteral("v"), 3);
    QLockFile other(m_data + "thumbnails.lock"); // another copy, busy with the data folder
    QVERIFY(other.lock());

    QSignalSpy finished(m_engine.get(), &ThumbnailEngine::RunFinished);
    m_engine->List(listedVideos(folder), QStringLiteral("64"));
    // The event loop goes on while the reservation waits for the lock.
    int ticks = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(10);
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 20, kWait);
    QVERIFY(finished.isEmpty());
    other.unlock();
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), kWait);
    waitIdle();

    // The description's example: VideoNo 7 and three new videos give 8, 9 and 10, and 10 is
    // stored; the other keys stay.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(m_engine->FindThumbnail(folder + QStringLiteral("v%1.mp4").arg(i, 2, 10, QChar('0'))),
                 8 + i);
    QCOMPARE(ReadFile(m_data + "settings.ini"),
             kBom + "[Settings]\r\nVideoNo=10\r\nThumbnailSize=96\r\n\r\n");
}

void TestThumbsEngine::everyStepMayFailAndTheRunStillEnds_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("told"); // the user hears of it
    QTest::newRow("numbers: settings.ini cannot be written") << "settings" << true;
    QTest::newRow("index: thumbnails.txt cannot be written") << "index" << true;
    QTest::newRow("capture: the tool is missing") << "tool" << false;
    QTest::newRow("picture: the tool writes no PNG") << "picture" << false;
    QTest::newRow("video: a broken file, alone") << "broken" << false;
}

void TestThumbsEngine::everyStepMayFailAndTheRunStillEnds()
{
    // An error inside a step left capture jobs that never started, and every later listing of
    // those videos waited for them for ever; a failed settings.ini write ended the run.
    QFETCH(QString, step);
    QFETCH(bool, told);
    newEngine();
    QString folder = videos(QStringLiteral("v"), 3);
    if (step == "settings")
        QVERIFY(QDir().mkpath(m_data + "settings.ini"));
    else if (step == "index")
        QVERIFY(QDir().mkpath(m_data + "thumbnails.txt"));
    else if (step == "tool")
        QVERIFY(WriteScript(m_data + "ffmpeg", "exit 127\n"));
    else if (step == "picture")
        QVERIFY(WriteScript(m_data + "ffmpeg",
                            "for a; do last=$a; done\nprintf 'not a png' > \"$last\"\n"));
    if (step == "broken") {
        folder = TestRoot() + QStringLiteral("/broken%1/").arg(m_testNo);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(WriteFile(folder + "broken.mp4", QByteArray(4000, 'x')));
    }
    QSignalSpy failed(m_engine.get(), &ThumbnailEngine::RunFailed);
    for (int round = 0; round < 2; ++round) {
        listAndWait(listedVideos(folder));
        waitIdle();
        QCOMPARE(failed.size(), told ? round + 1 : 0); // once per run
    }
    if (step == "settings" || step == "index")
        QCOMPARE(RecordedCalls(m_log).size(), 1); // the pictures were made all the same
    if (step == "broken")
        QCOMPARE(RecordedCalls(m_log).size(), 1); // one run; then remembered
}

QTEST_MAIN(TestThumbsEngine)
void TestThumbsEngine::runTellsItsTimeOnlyWhileItsListingIsShown_data()
{
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<int>("told");
    // The listing and the remake started under it both tell their time.
    QTest::newRow("listing still shown") << false << 2;
    // Its remake ends under a newer listing: only that one tells.
    QTest::newRow("listing replaced") << true << 1;
}

void TestThumbsEngine::runTellsItsTimeOnlyWhileItsListingIsShown()
{
    QFETCH(bool, replaced);
    QFETCH(int, told);
    newEngine();
    const QStringList listed = listedVideos(videos(QStringLiteral("shown"), 2));
    QSignalSpy finished(m_engine.get(), &ThumbnailEngine::RunFinished);
    QSignalSpy shown(m_engine.get(), &ThumbnailEngine::ShownRunFinished);
    m_engine->List(listed, QStringLiteral("64"));
    m_engine->Remake({listed.first()}, QStringLiteral("0"), QStringLiteral("64"));
    if (replaced)
        m_engine->List(listedVideos(videos(QStringLiteral("next"), 1)), QStringLiteral("64"));
    // A replaced listing never ends: two runs end either way.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, kWait);
    waitIdle();
    QCOMPARE(shown.size(), told);
}

#include "test_thumbs_engine.moc"
