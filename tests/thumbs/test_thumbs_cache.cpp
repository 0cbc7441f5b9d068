// The cache tells the truth: failures that are not the video's are not remembered, a picture
// knows the video it was made from, a remake keeps the old picture until the new one exists,
// other copies' settings survive, and what interrupted runs left behind goes.
#include <QtTest>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <sys/stat.h>

#include "core/appglobals.h"
#include "core/settingsini.h"
#include "tests/common/testsupport.h"
#include "tests/thumbs/thumbsfixtures.h"
#include "thumbs/cachefile.h"
#include "thumbs/captureframe.h"
#include "thumbs/enginework.h"
#include "thumbs/exitpolicy.h"
#include "thumbs/thumbnailengine.h"

using namespace ThumbsFixtures;

namespace {
constexpr int kWait = 90000;
const QByteArray kBom("\xEF\xBB\xBF");

void setFileTime(const QString &path, qint64 secondsSinceEpoch)
{
    const timespec times[2] = {{secondsSinceEpoch, 0}, {secondsSinceEpoch, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}
} // namespace

class TestThumbsCache : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void failuresThatAreNotTheVideosPass_data();
    void failuresThatAreNotTheVideosPass();
    void videoReplacedByAnOlderFileGetsANewPicture();
    void remakePastTheEndKeepsTheGoodPicture();
    void otherCopiesSettingsSurvive();
    void pictureAnotherCopyMadeIsTaken();
    void leftoverPicturesGoAtStart();
    void overlongIndexLineIsDropped();
    void indexOf300000LinesLoadsAndShrinksAtTheFirstSave();
    void foreignEntryInTempIsAMiss_data();
    void foreignEntryInTempIsAMiss();
    void pictureLargerThanWeMakeIsAMiss_data();
    void pictureLargerThanWeMakeIsAMiss();

private:
    void newEngine(const QByteArray &index = {});
    // Runs one listing (or remake) to its end; returns how many tool runs it made.
    int run(const QStringList &videos, const QString &size = QStringLiteral("64"),
            const QString &remakeTime = QString());
    void waitIdle() { QTRY_VERIFY_WITH_TIMEOUT(!ThumbnailWorkBusy(), kWait); }

    std::unique_ptr<ThumbnailEngine> m_engine;
    QString m_sample;
    QString m_data;
    QString m_log;
    int m_testNo = 0;
};

void TestThumbsCache::initTestCase()
{
    InitTestEnvironment();
    m_sample = TestRoot() + QStringLiteral("/sample.mp4");
    QVERIFY(MakeVideo(m_sample, 1));
}

void TestThumbsCache::init()
{
    ++m_testNo;
    SetCaptureDeadline(60000);
}

void TestThumbsCache::cleanup()
{
    waitIdle();
    m_engine.reset();
    SetCaptureDeadline(60000);
}

void TestThumbsCache::newEngine(const QByteArray &index)
{
    m_data = TestRoot() + QStringLiteral("/data %1/").arg(m_testNo);
    QVERIFY(QDir().mkpath(m_data + "temp"));
    SetProgramFolder(m_data);
    DataFolder = m_data;
    m_log = m_data + QStringLiteral("calls");
    QVERIFY(WriteRecordingTool(m_data + QStringLiteral("ffmpeg"), m_log));
    if (!index.isEmpty())
        QVERIFY(WriteFile(m_data + "thumbnails.txt", index));
    SettingsIni = OpenSettingsStore(m_data + "settings.ini");
    m_engine = std::make_unique<ThumbnailEngine>(m_data);
    m_engine->Load();
}

int TestThumbsCache::run(const QStringList &videos, const QString &size,
                         const QString &remakeTime)
{
    const int before = int(RecordedCalls(m_log).size());
    QSignalSpy finished(m_engine.get(), &ThumbnailEngine::RunFinished);
    const quint64 id = remakeTime.isEmpty() ? m_engine->List(videos, size)
                                            : m_engine->Remake(videos, remakeTime, size);
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), kWait); }();
    [&] { QCOMPARE(finished.constLast().at(0).toULongLong(), id); }();
    waitIdle();
    return int(RecordedCalls(m_log).size()) - before;
}

void TestThumbsCache::failuresThatAreNotTheVideosPass_data()
{
    QTest::addColumn<QString>("cause");
    QTest::newRow("the tool is missing") << "tool";
    QTest::newRow("a size the tool refuses") << "size";
    QTest::newRow("a size the tool's encoder refuses") << "16384";
    QTest::newRow("the tool refuses the size it is asked") << "encoder";
    QTest::newRow("no place to write the picture") << "write";
    QTest::newRow("the capture deadline") << "deadline";
}

void TestThumbsCache::failuresThatAreNotTheVideosPass()
{
    // A missing tool, a killed capture, a full or read-only data folder or a refused size were
    // remembered as broken videos: F5 and restarts never tried them again.
    QFETCH(QString, cause);
    newEngine();
    const QString folder = TestRoot() + QStringLiteral("/v%1/").arg(m_testNo);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::copy(m_sample, folder + "a.mp4"));
    QVERIFY(QFile::copy(m_sample, folder + "b.mp4"));
    const QStringList videos{folder + "a.mp4", folder + "b.mp4"};
    QSignalSpy broken(m_engine.get(), &ThumbnailEngine::VideoBroken);
    QString size = QStringLiteral("64");
    const QString tool = m_data + "ffmpeg";
    const QByteArray good = ReadFile(tool);
    if (cause == "tool")
        QVERIFY(WriteScript(tool, "exit 127\n"));
    else if (cause == "size")
        size = QStringLiteral("30000");
    else if (cause == "16384")
        size = cause;
    else if (cause == "encoder")
        QVERIFY(WriteScript(tool, "echo 'Error initializing output stream 0:0 -- Error while "
                                  "opening encoder for output stream #0:0' >&2\nexit 1\n"));
    else if (cause == "write")
        QVERIFY(QDir(m_data + "temp").removeRecursively() && WriteFile(m_data + "temp", "x"));
    else if (cause == "deadline")
        SetCaptureDeadline(1); // every capture is killed
    run(videos, size);
    QCOMPARE(m_engine->FindThumbnail(videos[0]), 0);
    QVERIFY(broken.isEmpty());

    // The cause gone, the next listing captures them.
    QVERIFY(WriteFile(tool, good));
    QFile::remove(m_data + "temp");
    QVERIFY(QDir().mkpath(m_data + "temp"));
    SetCaptureDeadline(60000);
    QVERIFY(run(videos) >= 1);
    QVERIFY(m_engine->FindThumbnail(videos[0]) > 0);
    QVERIFY(m_engine->FindThumbnail(videos[1]) > 0);
}

void TestThumbsCache::videoReplacedByAnOlderFileGetsANewPicture()
{
    // Staleness was "video newer than its picture" only: a video replaced by an older file
    // (mv, cp -p, an archive or a sync that keeps dates) kept its old picture for good.
    newEngine();
    const QString folder = TestRoot() + QStringLiteral("/v%1/").arg(m_testNo);
    QVERIFY(QDir().mkpath(folder));
    const QString video = folder + "clip.mp4";
    QVERIFY(QFile::copy(m_sample, video));
    QCOMPARE(run({video}), 1);
    const int first = m_engine->FindThumbnail(video);
    QVERIFY(first > 0);
    QCOMPARE(run({video}), 0); // unchanged: cached

    QVERIFY(MakeVideo(folder + "older.mp4", 2, QStringLiteral("90x160")));
    setFileTime(folder + "older.mp4", 1000000000); // 2001
    QVERIFY(QFile::remove(video));
    QVERIFY(QFile::rename(folder + "older.mp4", video));
    QCOMPARE(run({video}), 1);
    QVERIFY(m_engine->FindThumbnail(video) > first);
    QCOMPARE(run({video}), 0);
}

void TestThumbsCache::remakePastTheEndKeepsTheGoodPicture()
{
    // A remake at a time past the clip's end deleted the good picture and its line first, then
    // failed.
    newEngine();
    const QString folder = TestRoot() + QStringLiteral("/v%1/").arg(m_testNo);
    QVERIFY(QDir().mkpath(folder));
    const QString video = folder + "short.mp4";
    QVERIFY(QFile::copy(m_sample, video));
    run({video});
    const int number = m_engine->FindThumbnail(video);
    QVERIFY(number > 0);
    const QString png = m_data + QStringLiteral("temp/%1.png").arg(number);
    const QByteArray picture = ReadFile(png);
    QCOMPARE(run({video}, QStringLiteral("64"), QStringLiteral("9999")), 1);
    QCOMPARE(m_engine->FindThumbnail(video), number);
    QCOMPARE(ReadFile(png), picture);
    QVERIFY(ReadFile(m_data + "thumbnails.txt").contains(video.toUtf8() + '|'));
    // A remake is no reason to remember the video as broken.
    QCOMPARE(m_engine->Failures().size(), 0);
}

void TestThumbsCache::otherCopiesSettingsSurvive()
{
    // Copy B set the size to 96; copy A then took a number and wrote its own, older store back:
    // ThumbnailSize was gone.
    newEngine();
    IniStore copyB(m_data + "settings.ini");
    UpdateSettingsKeys(copyB, {{QStringLiteral("ThumbnailSize"), QStringLiteral("96")}});
    const QString folder = TestRoot() + QStringLiteral("/v%1/").arg(m_testNo);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::copy(m_sample, folder + "a.mp4"));
    run({folder + "a.mp4"});
    const QByteArray settings = ReadFile(m_data + "settings.ini");
    QVERIFY2(settings.contains("ThumbnailSize=96\r\n"), settings.constData());
    QVERIFY2(settings.contains("VideoNo=1\r\n"), settings.constData());
    // And copy A's own keys go through the same way: B's size stays.
    UpdateSettingsKeys(*SettingsIni, {{QStringLiteral("LanguageFile"), QStringLiteral("x")}});
    QVERIFY(ReadFile(m_data + "settings.ini").contains("ThumbnailSize=96\r\n"));
    QVERIFY(ReadFile(m_data + "settings.ini").contains("VideoNo=1\r\n"));
}

void TestThumbsCache::pictureAnotherCopyMadeIsTaken()
{
    // Two copies listing the same folder each captured every video, and their duplicate lines
    // took places in the cache.
    newEngine();
    auto copyB = std::make_unique<ThumbnailEngine>(m_data); // started before A made anything
    copyB->Load();
    waitIdle();
    const QString folder = TestRoot() + QStringLiteral("/v%1/").arg(m_testNo);
    QVERIFY(QDir().mkpath(folder));
    QStringList videos;
    for (int i = 0; i < 3; ++i) {
        videos << folder + QStringLiteral("c%1.mp4").arg(i);
        QVERIFY(QFile::copy(m_sample, videos.constLast()));
    }
    QCOMPARE(run(videos), 1); // copy A captures and saves

    QSignalSpy pictures(copyB.get(), &ThumbnailEngine::PictureReady);
    QSignalSpy finished(copyB.get(), &ThumbnailEngine::RunFinished);
    copyB->List(videos, QStringLiteral("64"));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), kWait);
    waitIdle();
    QCOMPARE(pictures.size(), 3);
    QCOMPARE(RecordedCalls(m_log).size(), 1); // copy B made none again
    for (const QString &video : videos)
        QCOMPARE(copyB->FindThumbnail(video), m_engine->FindThumbnail(video));
    QCOMPARE(ReadFile(m_data + "thumbnails.txt").count("\r\n"), 3);
}

void TestThumbsCache::leftoverPicturesGoAtStart()
{
    // Interrupted runs and kills left hundreds of pictures in temp/ that no line names; on a
    // full disk they kept it full across restarts.
    m_data = TestRoot() + QStringLiteral("/data %1/").arg(m_testNo);
    QVERIFY(QDir().mkpath(m_data + "temp"));
    for (const char *name : {"5.png", "77.png", "88.png", "notes.png"})
        QVERIFY(WriteFile(m_data + "temp/" + name, "png"));
    for (const char *name : {"5.png", "77.png", "notes.png"})
        setFileTime(m_data + "temp/" + name, 1000000000); // older than any capture under way
    newEngine(kBom + "/v/a.mp4|5\r\n");
    waitIdle();
    QVERIFY(QFile::exists(m_data + "temp/5.png"));      // named by a line
    QVERIFY(!QFile::exists(m_data + "temp/77.png"));    // named by none, old
    QVERIFY(QFile::exists(m_data + "temp/88.png"));     // young: another copy may be writing it
    QVERIFY(QFile::exists(m_data + "temp/notes.png")); // not one of ours
}

void TestThumbsCache::overlongIndexLineIsDropped()
{
    // One 50 MB line was kept and written again at every save.
    const QByteArray longLine = "/v/" + QByteArray(70000, 'x') + ".mp4|3\r\n";
    newEngine(kBom + longLine + "/v/a.mp4|5\r\n");
    waitIdle();
    QCOMPARE(int(m_engine->Index().lines().size()), 1);
    QCOMPARE(m_engine->FindThumbnail("/v/a.mp4"), 5);
    // Nor does the save write it back.
    const QString folder = TestRoot() + QStringLiteral("/v%1/").arg(m_testNo);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::copy(m_sample, folder + "b.mp4"));
    run({folder + "b.mp4"});
    const QByteArray saved = ReadFile(m_data + "thumbnails.txt");
    QVERIFY(!saved.contains("xxxxxxxx"));
    QVERIFY(saved.contains("/v/a.mp4|5\r\n"));
}

void TestThumbsCache::indexOf300000LinesLoadsAndShrinksAtTheFirstSave()
{
    // A valid index of 300,000 lines (15.8 MB) froze the window after the first run.
    QByteArray index = kBom;
    for (int i = 1; i <= 300000; ++i)
        index += "/v/old " + QByteArray::number(i) + ".mp4|" + QByteArray::number(i) + "\r\n";
    newEngine(index);
    waitIdle();
    QCOMPARE(int(m_engine->Index().lines().size()), 300000);
    QCOMPARE(m_engine->FindThumbnail("/v/old 1.mp4"), 1);
    QCOMPARE(m_engine->FindThumbnail("/v/old 300000.mp4"), 300000);
    QCOMPARE(m_engine->FindThumbnail("/v/old 0.mp4"), 0);

    const QString folder = TestRoot() + QStringLiteral("/v%1/").arg(m_testNo);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::copy(m_sample, folder + "new.mp4"));
    QCOMPARE(run({folder + "new.mp4"}), 1);
    // A number above every number of the index; the save keeps the newest 1000 lines, the
    // listed video's among them.
    QCOMPARE(m_engine->FindThumbnail(folder + "new.mp4"), 300001);
    QCOMPARE(int(m_engine->Index().lines().size()), 1000);
    const QByteArray saved = ReadFile(m_data + "thumbnails.txt");
    QCOMPARE(saved.count("\r\n"), 1000);
    QVERIFY(saved.startsWith(kBom + "/v/old 299002.mp4|299002\r\n"));
    QCOMPARE(m_engine->FindThumbnail("/v/old 299001.mp4"), 0);
    QCOMPARE(m_engine->FindThumbnail("/v/old 299002.mp4"), 299002);
}

void TestThumbsCache::foreignEntryInTempIsAMiss_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("replaced"); // the entry is gone afterwards
    // A FIFO held the thread that looked at it in open() for good: the folder's pictures
    // never came, not even after a restart.
    QTest::newRow("FIFO") << "fifo" << true;
    QTest::newRow("socket") << "socket" << true;
    // A link is not followed: the file it names is not ours.
    QTest::newRow("symbolic link to a good picture") << "link" << true;
    QTest::newRow("folder") << "folder" << false;
}

void TestThumbsCache::foreignEntryInTempIsAMiss()
{
    QFETCH(QString, kind);
    QFETCH(bool, replaced);
    newEngine();
    const QString folder = TestRoot() + QStringLiteral("/v%1/").arg(m_testNo);
    QVERIFY(QDir().mkpath(folder));
    const QString video = folder + "clip.mp4";
    QVERIFY(QFile::copy(m_sample, video));
    QCOMPARE(run({video}), 1);
    const int first = m_engine->FindThumbnail(video);
    const QString png = m_data + QStringLiteral("temp/%1.png").arg(first);
    const QString elsewhere = folder + "picture.png";
    QVERIFY(QFile::rename(png, elsewhere));
    const QByteArray name = QFile::encodeName(png);
    if (kind == "fifo") {
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    } else if (kind == "socket") {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        QVERIFY(size_t(name.size()) < sizeof(address.sun_path));
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        ::close(fd);
    } else if (kind == "link") {
        QCOMPARE(::symlink(QFile::encodeName(elsewhere).constData(), name.constData()), 0);
    } else {
        QVERIFY(QDir().mkpath(png));
    }

    // Started again: the entry is a miss, the video is captured anew.
    newEngine();
    QSignalSpy pictures(m_engine.get(), &ThumbnailEngine::PictureReady);
    QCOMPARE(run({video}), 1);
    QVERIFY(m_engine->FindThumbnail(video) > first);
    QCOMPARE(pictures.size(), 1);
    QCOMPARE(QFileInfo(png).exists() || QFileInfo(png).isSymLink(), !replaced);
    QVERIFY(QFile::exists(elsewhere)); // what a link named is left alone
}

void TestThumbsCache::pictureLargerThanWeMakeIsAMiss_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<bool>("current");
    QTest::newRow("the largest we make") << kLargestPictureSide << true;
    // A 3.5 MB PNG claiming 30000 x 30000 with the video's stamp cost 12.6 s of CPU at every
    // start before its folder's pictures came.
    QTest::newRow("larger") << kLargestPictureSide + 1 << false;
    QTest::newRow("far larger") << 12000 << false;
}

void TestThumbsCache::pictureLargerThanWeMakeIsAMiss()
{
    QFETCH(int, side);
    QFETCH(bool, current);
    const QString folder = TestRoot() + QStringLiteral("/v%1/").arg(m_testNo);
    QVERIFY(QDir().mkpath(folder));
    const QString video = folder + "clip.mp4";
    QVERIFY(QFile::copy(m_sample, video));
    const QString png = folder + "5.png";
    QImage huge(side, side, QImage::Format_Mono); // small in memory and on disk
    huge.fill(1);
    QVERIFY(huge.save(png, "PNG"));
    QVERIFY(StampPicture(png, StampOfFile(video)));
    std::vector<LookTask> looks(1);
    looks[0].path = video;
    looks[0].number = 5;
    looks[0].pngPath = png;
    looks[0].cell = 128;
    LookAt(looks);
    QCOMPARE(looks[0].cached == CachedPicture::Current, current);
    QCOMPARE(looks[0].picture.isNull(), !current);
}

QTEST_MAIN(TestThumbsCache)
#include "test_thumbs_cache.moc"
