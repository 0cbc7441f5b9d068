// The scrub strip as the tool makes it, without a window: the times, the way a video's frames
// are found, the frames both ways give, and the removal of strips no picture uses any more.
#include <cmath>

#include <QtTest>

#include <QDateTime>
#include <QDir>
#include <QImage>

#include "core/appglobals.h"
#include "tests/common/testsupport.h"
#include "tests/thumbs/scrubramp.h"
#include "tests/thumbs/thumbsfixtures.h"
#include "thumbs/scrubframes.h"

using namespace ThumbsFixtures;

class TestThumbsScrubFrames : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void scrubTimesAreEvenlySpread();
    void theWayFollowsTheVideo_data();
    void theWayFollowsTheVideo();
    void bothWaysTakeTheKeyFrameAtOrBeforeEachTime_data();
    void bothWaysTakeTheKeyFrameAtOrBeforeEachTime();
    void stripsOfPurgedPicturesGo();

private:
    QString folder(const QString &name);

    QString m_program;
    int m_testNo = 0;
};

void TestThumbsScrubFrames::initTestCase()
{
    InitTestEnvironment();
}

void TestThumbsScrubFrames::init()
{
    ++m_testNo;
    m_program = TestRoot() + QStringLiteral("/prog %1").arg(m_testNo);
    QVERIFY(QDir().mkpath(m_program));
    SetProgramFolder(m_program);
}

QString TestThumbsScrubFrames::folder(const QString &name)
{
    // Spaces, quotes and a "$(...)" in the folder's name: the tool's arguments stay a vector.
    const QString path =
        TestRoot() + QStringLiteral("/videos %1/it's $(x) %2/").arg(m_testNo).arg(name);
    QDir().mkpath(path);
    return path;
}

void TestThumbsScrubFrames::scrubTimesAreEvenlySpread()
{
    const std::vector<double> times = ScrubTimes(10.0, 10);
    QCOMPARE(times.size(), size_t(10));
    for (size_t i = 0; i < times.size(); ++i)
        QVERIFY(qAbs(times[i] - (i + 0.5)) < 1e-9);
    QVERIFY(ScrubTimes(-1).empty()); // a length the tool did not tell makes nothing
    QVERIFY(kScrubSteps >= 8);
}

void TestThumbsScrubFrames::theWayFollowsTheVideo_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<double>("frameRate");
    QTest::addColumn<bool>("readOnce");
    QTest::newRow("short H.264") << 30.0 << "h264" << 25.0 << true;
    QTest::newRow("a minute of HEVC") << kScrubReadSeconds << "hevc" << 30.0 << true;
    QTest::newRow("longer than a minute") << kScrubReadSeconds + 0.5 << "h264" << 25.0 << false;
    QTest::newRow("every frame a key frame") << 30.0 << "mjpeg" << 25.0 << false;
    QTest::newRow("a decoder that decodes every frame") << 30.0 << "vp9" << 25.0 << false;
    QTest::newRow("frame rate unknown") << 30.0 << "h264" << 0.0 << false;
}

void TestThumbsScrubFrames::theWayFollowsTheVideo()
{
    QFETCH(double, seconds);
    QFETCH(QString, codec);
    QFETCH(double, frameRate);
    QFETCH(bool, readOnce);
    QCOMPARE(ScrubWayFor(seconds, codec, frameRate) == ScrubWay::ReadKeyFrames, readOnce);
}

void TestThumbsScrubFrames::bothWaysTakeTheKeyFrameAtOrBeforeEachTime_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("slope");
    QTest::addColumn<int>("keyFrameDistance"); // in frames, at 10 a second
    QTest::addColumn<QString>("suffix");
    // A key frame at every even point's start; and key frames 3 s apart, fewer than the steps,
    // the last one 1 s before the end: tiles repeat, and the end shows the last key frame.
    // Matroska's demuxer hands on every frame: the decoder alone leaves the others out.
    QTest::newRow("dense") << 5.0 << 40 << 5 << "mp4";
    QTest::newRow("sparse") << 10.0 << 20 << 30 << "mp4";
    QTest::newRow("sparse, Matroska") << 10.0 << 20 << 30 << "mkv";
}

void TestThumbsScrubFrames::bothWaysTakeTheKeyFrameAtOrBeforeEachTime()
{
    QFETCH(double, seconds);
    QFETCH(int, slope);
    QFETCH(int, keyFrameDistance);
    QFETCH(QString, suffix);
    const QString dir = folder(QStringLiteral("ways"));
    const QString video = dir + QStringLiteral("ramp 'ü'.") + suffix;
    QVERIFY(MakeRamp(video, seconds, slope, keyFrameDistance));
    const VideoFileStamp stamp = StampOfFile(video);
    const int pixels = 48;
    QImage strips[2];
    const ScrubWay ways[2] = {ScrubWay::ReadKeyFrames, ScrubWay::SeekEach};
    for (int w = 0; w < 2; ++w) {
        const QString png = ScrubFilePath(m_program + QStringLiteral("/temp/"), w + 1);
        QVERIFY(MakeScrubFrames(video, png, seconds, pixels, stamp, ways[w]));
        strips[w] = ReadScrubFrames(png, stamp, pixels);
        QCOMPARE(strips[w].size(), QSize(kScrubSteps * pixels, pixels));
        const std::vector<double> times = ScrubTimes(seconds);
        for (int i = 0; i < kScrubSteps; ++i) {
            const double keyFrame =
                std::floor(times[i] * 10 / keyFrameDistance) * keyFrameDistance / 10.0;
            const double grey = TileBrightness(strips[w], i);
            QVERIFY2(qAbs(grey - RampGrey(20 + slope * keyFrame)) < 8,
                     qPrintable(QStringLiteral("way %1, tile %2: %3").arg(w).arg(i).arg(grey)));
        }
    }
    // The same key frames through the same filter: the same pixels.
    QCOMPARE(strips[0], strips[1]);
}

void TestThumbsScrubFrames::stripsOfPurgedPicturesGo()
{
    const QString temp = m_program + QStringLiteral("/temp/");
    const QString scrubs = ScrubFolder(temp);
    QVERIFY(QDir().mkpath(scrubs));
    const QStringList names{"3.png", "5.png", "5-new.png", "7.png", "x5.png", "notes.txt"};
    for (const QString &name : names)
        QVERIFY(WriteFile(scrubs + name, "strip"));
    // A strip written after the index was read may be of a newer picture: it stays.
    RemoveUnusedScrubFiles(temp, {3}, QDateTime::currentMSecsSinceEpoch() - 60000);
    QCOMPARE(QDir(scrubs).entryList(QDir::Files).size(), names.size());
    RemoveUnusedScrubFiles(temp, {3}, QDateTime::currentMSecsSinceEpoch() + 60000);
    QCOMPARE(QDir(scrubs).entryList(QDir::Files, QDir::Name),
             QStringList({"3.png", "notes.txt", "x5.png"}));
}

QTEST_MAIN(TestThumbsScrubFrames)
#include "test_thumbs_scrubframes.moc"
