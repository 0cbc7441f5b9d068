// The thumbnail worker in the main window: numbering, the cache files, selection-mode remakes,
// parallel mode, listings that replace the list under a worker, stalled captures and errors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <QtTest>

#include <QAction>
#include <QClipboard>
#include <QMimeData>
#include <QInputDialog>
#include <QLineEdit>
#include <QListView>

#include "ui/appform.h"
#include "core/appglobals.h"
#include "core/filepath.h"
#include "ui/folderitemsmodel.h"
#include "tests/common/testsupport.h"
#include "tests/thumbs/thumbsfixtures.h"
#include "thumbs/batchcapture.h"
#include "thumbs/captureframe.h"
#include "thumbs/runcommand.h"
#include "thumbs/exitpolicy.h"
#include "thumbs/thumbnailengine.h"

using namespace ThumbsFixtures;

namespace {
constexpr int kWait = 90000;
const QByteArray kBom("\xEF\xBB\xBF");
} // namespace

class TestThumbsWorker : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void numbersFollowVideoNo();
    void failedCaptureUsesUpItsNumber();
    void folderWithoutVideosStillSaves();
    void awkwardNamesAndBrokenFiles();
    void everyNameThroughListCaptureIndexCopyTrash_data();
    void everyNameThroughListCaptureIndexCopyTrash();
    void cachedVideosAreNotCapturedAgain();
    void videoNoBehindIndexNeverOverwritesLivePicture_data();
    void videoNoBehindIndexNeverOverwritesLivePicture();
    void replacedVideoGetsNewPicture();
    void cachedEntryWhosePngIsMissing();
    void corruptCachedPngIsCapturedAnew();
    void firstOfTwoEntriesCounts();
    void remakeAtThirtySeconds();
    void remakeKeepsItsTimeWhenAnotherRunEnds();
    void thumbnailSizeInput_data();
    void thumbnailSizeInput();
    void thumbnailSizeFromSettings_data();
    void thumbnailSizeFromSettings();
    void thumbnailTimeInput_data();
    void thumbnailTimeInput();
    void largeThumbnailIsScaledIntoItsCell();
    void parallelMode();
    void resizeStormCapturesEachVideoOnce_data();
    void resizeStormCapturesEachVideoOnce();
    void stalledCaptureDelaysOnlyItsItem();
    void lateCaptureNeverReachesAnotherList();
    void runEndPurgesTo1000Lines();
    void failedFinalSaveStopsThere();
    void reorderingKeepsTheElapsedTime();
    void errorOfARunIsShown();
    void elapsedTimeUsesLocaleSeparator();

private:
    // A fresh program (and data) folder with the recording tool, settings and index, and a
    // window over it.
    void newForm(const QByteArray &settings = {}, const QByteArray &index = {},
                 const QString &stallWord = {});
    void listAndWait(const QString &folder);
    void waitIdle();
    int rowOf(const QString &name) const;
    Shown pictureOf(const QString &name) const;
    QString png(int number) const { return DataFolder + QStringLiteral("temp/%1.png").arg(number); }
    // The videos the tool was given, one entry per input of every run, in the order of the runs.
    QStringList videosHandedToTool() const;
    QString folder(const QString &name);

    std::unique_ptr<TAppForm> m_form;
    QString m_sample;
    QString m_long;
    QString m_log;
    QString m_release;
    int m_testNo = 0;
};

void TestThumbsWorker::initTestCase()
{
    InitTestEnvironment();
    m_sample = TestRoot() + QStringLiteral("/sample.mp4");
    QVERIFY(MakeVideo(m_sample, 2));
    m_long = TestRoot() + QStringLiteral("/long.mp4");
    QVERIFY(MakeVideo(m_long, 35, QStringLiteral("96x54"), 5));
}

void TestThumbsWorker::init()
{
    ++m_testNo;
    AppRunning = true;
    ThumbnailEngine::SetQuietLimit(0);
}

void TestThumbsWorker::cleanup()
{
    QLocale::setDefault(QLocale::c());
    QFile::remove(m_release);
    if (!m_release.isEmpty())
        WriteFile(m_release, "go"); // lets a stalled stand-in finish
    QTRY_VERIFY_WITH_TIMEOUT(!ThumbnailWorkBusy(), kWait);
    QTest::qWait(50); // end handlers
    m_form.reset();
}

void TestThumbsWorker::newForm(const QByteArray &settings, const QByteArray &index,
                               const QString &stallWord)
{
    // The data folder's name has what a shell or ffmpeg's picture-sequence names would misread.
    const QString program = TestRoot() + QStringLiteral("/prog %1 %d $(x) \"q\"").arg(m_testNo);
    QVERIFY(QDir().mkpath(program));
    SetProgramFolder(program);
    m_log = program + QStringLiteral("/calls.log");
    m_release = program + QStringLiteral("/release");
    QVERIFY(WriteRecordingTool(program + QStringLiteral("/ffmpeg"), m_log, stallWord, m_release));
    if (!settings.isEmpty())
        QVERIFY(WriteFile(program + QStringLiteral("/settings.ini"), settings));
    if (!index.isEmpty())
        QVERIFY(WriteFile(program + QStringLiteral("/thumbnails.txt"), index));
    m_form = std::make_unique<TAppForm>();
    QCOMPARE(DataFolder, program + u'/');
}

QString TestThumbsWorker::folder(const QString &name)
{
    const QString path = TestRoot() + QStringLiteral("/videos%1/").arg(m_testNo) + name;
    QDir().mkpath(path);
    return path;
}

void TestThumbsWorker::waitIdle()
{
    QTRY_VERIFY_WITH_TIMEOUT(!ThumbnailWorkBusy(), kWait);
    QTest::qWait(20);
}

void TestThumbsWorker::listAndWait(const QString &path)
{
    m_form->Edit1->setText(path);
    QVERIFY(ListAndWait(*m_form));
    QTRY_VERIFY_WITH_TIMEOUT(m_form->StatusPanelText(3).startsWith("Elapsed Time: "), kWait);
    waitIdle();
}

QStringList TestThumbsWorker::videosHandedToTool() const
{
    QStringList videos;
    for (const QStringList &call : RecordedCalls(m_log))
        for (qsizetype i = 0; i + 1 < call.size(); ++i)
            if (call[i] == QLatin1String("-i"))
                videos << call[i + 1];
    return videos;
}

int TestThumbsWorker::rowOf(const QString &name) const
{
    for (int row = 0; row < m_form->Items->count(); ++row)
        if (m_form->Items->item(row).caption == name)
            return row;
    return -1;
}

Shown TestThumbsWorker::pictureOf(const QString &name) const
{
    return ShownAs(*m_form->Items, name);
}

void TestThumbsWorker::numbersFollowVideoNo()
{
    newForm("[Settings]\r\nVideoNo=41\r\n");
    const QString dir = folder(QStringLiteral("one"));
    QVERIFY(QFile::copy(m_sample, dir + QStringLiteral("/clip.mp4")));
    listAndWait(dir);

    const QString video = dir + QStringLiteral("/clip.mp4");
    QCOMPARE(ReadFile(DataFolder + "thumbnails.txt"), kBom + (video + "|42\r\n").toUtf8());
    QCOMPARE(SettingsBytesWithoutBrowsingKeys(DataFolder + "settings.ini"),
             kBom + "[Settings]\r\nVideoNo=42\r\n\r\n");
    QCOMPARE(QImage(png(42)).size(), QSize(128, 128));
    QCOMPARE(pictureOf("clip.mp4"), Shown::Pictured);
    QCOMPARE(m_form->Items->picturedCount(), 1);
    // The clip opens on a real frame: its first key frame alone is looked at.
    QCOMPARE(RecordedCalls(m_log),
             QList<QStringList>{BatchCaptureArguments({{video, png(42)}}, "0", "128",
                                                      FrameSearch::FirstKeyFrame)});
    QVERIFY(QRegularExpression("^Elapsed Time: \\d+\\.\\d{3} sec$")
                .match(m_form->StatusPanelText(3))
                .hasMatch());
}

void TestThumbsWorker::failedCaptureUsesUpItsNumber()
{
    newForm("[Settings]\r\nVideoNo=41\r\n");
    const QString dir = folder(QStringLiteral("two"));
    QVERIFY(WriteFile(dir + "/broken.mp4", QByteArray(3000, 'x')));
    QVERIFY(WriteFile(dir + "/empty.mp4", QByteArray()));
    QVERIFY(QFile::copy(m_sample, dir + "/good.mp4"));
    QVERIFY(QFile::copy(m_sample, dir + "/more.mp4"));
    listAndWait(dir);

    // Numbers go by list order, the broken file's too; an empty file never reaches the tool and
    // takes no number; both show "cannot be read". Each picture comes as its file completes.
    QStringList videos;
    for (int row = 0; row < m_form->Items->count(); ++row)
        videos << m_form->Items->item(row).caption;
    QByteArray expected = kBom;
    int picture = 3;
    int number = 41;
    for (const QString &video : videos) {
        if (video == "empty.mp4") {
            QCOMPARE(pictureOf(video), Shown::Unreadable);
            continue;
        }
        ++number;
        if (video == "broken.mp4") {
            QVERIFY(!QFile::exists(png(number)));
            QCOMPARE(pictureOf(video), Shown::Unreadable); // marked broken, not "not yet"
            continue;
        }
        expected += (dir + u'/' + video + u'|' + QString::number(number) + "\r\n").toUtf8();
        QCOMPARE(pictureOf(video), Shown::Pictured);
        ++picture;
    }
    QCOMPARE(picture, 5);
    QVERIFY(m_form->Items->picture(rowOf("good.mp4")).cacheKey() !=
            m_form->Items->picture(rowOf("more.mp4")).cacheKey());
    // Lines are added as pictures complete: a batch's order among its own videos is the tool's.
    const auto sortedLines = [](const QByteArray &index) {
        QList<QByteArray> lines = index.mid(kBom.size()).split('\n');
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    QVERIFY(ReadFile(DataFolder + "thumbnails.txt").startsWith(kBom));
    QCOMPARE(sortedLines(ReadFile(DataFolder + "thumbnails.txt")), sortedLines(expected));
    QCOMPARE(SettingsBytesWithoutBrowsingKeys(DataFolder + "settings.ini"),
             kBom + "[Settings]\r\nVideoNo=44\r\n\r\n");
    QVERIFY(!videosHandedToTool().contains(dir + "/empty.mp4"));
}

void TestThumbsWorker::folderWithoutVideosStillSaves()
{
    newForm();
    const QString dir = folder(QStringLiteral("none"));
    QVERIFY(QDir().mkpath(dir + "/sub.mp4"));
    QVERIFY(WriteFile(dir + "/notes.txt", "x"));
    listAndWait(dir);
    QCOMPARE(ReadFile(DataFolder + "thumbnails.txt"), kBom);
    // The folder named like a video is looked up as any video path is, but only regular files
    // with something in them reach the tool or take a number.
    QCOMPARE(SettingsBytesWithoutBrowsingKeys(DataFolder + "settings.ini"),
             kBom + "[Settings]\r\nVideoNo=0\r\n\r\n");
    QVERIFY(RecordedCalls(m_log).isEmpty());
    QCOMPARE(pictureOf("sub.mp4"), Shown::Folder);
    QCOMPARE(pictureOf("notes.txt"), Shown::OtherFile);
}

void TestThumbsWorker::awkwardNamesAndBrokenFiles()
{
    newForm();
    const QString dir = folder(QStringLiteral("a b \"q\" $(touch pwned) -x %d http: ünï 映画"));
    const QStringList good{"a\"; touch pwned; \".mp4",
                           "$(touch pwned).mp4",
                           "-rf.mp4",
                           "http:clip.mkv",
                           "%d.mp4",
                           "Ünï cødé.MOV"};
    for (const QString &name : good)
        QVERIFY(QFile::copy(m_sample, dir + u'/' + name));
    QVERIFY(WriteFile(dir + "/empty.mp4", QByteArray()));
    QVERIFY(WriteFile(dir + "/notes.mkv", "not a video"));
    const QByteArray whole = ReadFile(m_sample);
    QVERIFY(WriteFile(dir + "/half.mp4", whole.left(whole.size() / 2)));
    QVERIFY(MakeAudioOnly(dir + "/audio.mp4"));
    QVERIFY(MakeVideo(dir + "/short.mp4", 0.5));
    QCOMPARE(::mkfifo(QFile::encodeName(dir + "/pipe.mp4").constData(), 0600), 0);
    listAndWait(dir);

    for (const QString &name : good)
        QVERIFY2(pictureOf(name) == Shown::Pictured, qPrintable(name));
    // Files the tool never gets, and those it ran to its end on, show "cannot be read".
    for (const char *name : {"empty.mp4", "pipe.mp4", "notes.mkv", "half.mp4", "audio.mp4"})
        QVERIFY2(pictureOf(QLatin1String(name)) == Shown::Unreadable, name);
    QVERIFY(!QFile::exists(dir + "/pwned"));
    QVERIFY(!QFile::exists(DataFolder + "pwned"));
    // Every file but the FIFO and the empty one reaches the tool; the broken ones make their
    // batch fail and are then tried alone.
    QStringList handed = videosHandedToTool();
    handed.removeDuplicates();
    QCOMPARE(handed.size(), good.size() + 4);
    QVERIFY(!handed.contains(dir + "/pipe.mp4"));
    QVERIFY(!handed.contains(dir + "/empty.mp4"));
    // The short clip has a frame at 0 s, so it is cached too.
    QCOMPARE(int(m_form->ThumbnailIndex().lines().size()), good.size() + 1);
}

void TestThumbsWorker::everyNameThroughListCaptureIndexCopyTrash_data()
{
    // The file system's bytes of a video and of a second video beside it.
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("sibling");
    QTest::newRow("plain") << QByteArray("clip.mp4") << QByteArray("other.mp4");
    QTest::newRow("spaces") << QByteArray("my clip .mp4") << QByteArray("my clip.mp4");
    QTest::newRow("quotes") << QByteArray("say \"hi\" 'x'.mp4") << QByteArray("say.mp4");
    QTest::newRow("command text") << QByteArray("$(touch pwned).mp4") << QByteArray("x.mp4");
    QTest::newRow("bar") << QByteArray("a|9.mp4") << QByteArray("a.mp4");
    QTest::newRow("CR") << QByteArray("a\rb.mp4") << QByteArray("a.mp4");
    QTest::newRow("LF") << QByteArray("a\nb.mp4") << QByteArray("b.mp4");
    QTest::newRow("leading dash") << QByteArray("-y.mp4") << QByteArray("y.mp4");
    // Both used to become "caf\uFFFD.mp4": one path, one entry, and the wrong file trashed.
    QTest::newRow("not UTF-8, one byte apart")
        << QByteArray("caf\xE9.mp4") << QByteArray("caf\xE8.mp4");
    QTest::newRow("not UTF-8 beside U+FFFD")
        << QByteArray("bad\xFE.mp4") << QByteArray("bad\xEF\xBF\xBD.mp4");
}

void TestThumbsWorker::everyNameThroughListCaptureIndexCopyTrash()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, sibling);
    newForm();
    const QString dir = folder(QStringLiteral("names"));
    const QByteArray dirBytes = FilePathToBytes(dir);
    // Qt's own file functions cannot make names that are not UTF-8.
    QVERIFY(MakeVideo(dir + "/made.mp4", 1, QStringLiteral("64x36")));
    QCOMPARE(::rename(QFile::encodeName(dir + "/made.mp4").constData(),
                      (dirBytes + '/' + name).constData()),
             0);
    const QByteArray sample = ReadFile(m_sample);
    const int fd = ::open((dirBytes + '/' + sibling).constData(), O_CREAT | O_WRONLY, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, sample.constData(), size_t(sample.size())), ssize_t(sample.size()));
    ::close(fd);
    const QString path = FilePathFromBytes(dirBytes + '/' + name);
    const QString siblingPath = FilePathFromBytes(dirBytes + '/' + sibling);

    // Listing: one item per file, each keeping its own bytes, and a readable caption.
    listAndWait(dir);
    QCOMPARE(m_form->Items->count(), 2);
    int row = -1;
    for (int r = 0; r < 2; ++r) {
        const FolderItemsModel::Item &item = m_form->Items->item(r);
        QCOMPARE(item.caption, ReadableFilePath(item.path.mid(item.path.lastIndexOf(u'/') + 1)));
        QVERIFY(item.caption.isValidUtf16());
        if (item.path == path)
            row = r;
    }
    QVERIFY(row >= 0);
    QVERIFY(m_form->Items->item(1 - row).path == siblingPath);

    // Capture: the tool got the real bytes, both videos got their own picture and number.
    QCOMPARE(videosHandedToTool().size(), 2); // in one batch run
    QVERIFY(videosHandedToTool().contains(path));
    QVERIFY(m_form->Items->item(row).state == PictureState::Pictured);
    QVERIFY(m_form->Items->item(1 - row).state == PictureState::Pictured);
    const int number = m_form->ThumbnailIndex().Lookup(path);
    const int siblingNumber = m_form->ThumbnailIndex().Lookup(siblingPath);
    QVERIFY(number > 0 && siblingNumber > 0 && number != siblingNumber);
    QVERIFY(QFile::exists(png(number)));

    // Index save and load: a new window reads the same entries and captures nothing again,
    // and a resize's listing neither.
    const QByteArray saved = ReadFile(DataFolder + "thumbnails.txt");
    m_form = std::make_unique<TAppForm>();
    QTRY_COMPARE_WITH_TIMEOUT(m_form->ThumbnailIndex().Lookup(path), number, kWait); // read aside
    QCOMPARE(m_form->ThumbnailIndex().Lookup(siblingPath), siblingNumber);
    listAndWait(dir);
    listAndWait(dir);
    QCOMPARE(videosHandedToTool().size(), 2);
    QCOMPARE(ReadFile(DataFolder + "thumbnails.txt"), saved);
    QVERIFY(QFile::exists(png(number)));
    row = m_form->Items->item(0).path == path ? 0 : 1;
    QVERIFY(m_form->Items->item(row).state == PictureState::Pictured);

    // Copy: the clipboard names the real file.
    m_form->ListView1->selectionModel()->select(m_form->Items->index(row),
                                                QItemSelectionModel::ClearAndSelect);
    m_form->CopyFilestoClipboard1->trigger();
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data && data->urls().size() == 1);
    QCOMPARE(FilePathToBytes(PathOfFileUrl(data->urls().constFirst())), dirBytes + '/' + name);

    // Trash: the selected file goes, the one beside it stays.
    DialogAnswerer answerer(DialogAnswerer::ClickButton(QStringLiteral("Yes")));
    QVERIFY(ListAndWait(*m_form, [this] { m_form->Delete1->trigger(); }));
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(KindOfPath(path), PathKind::Missing);
    QCOMPARE(KindOfPath(siblingPath), PathKind::Other);
    QCOMPARE(KindOfPath(FilePathFromBytes(QFile::encodeName(TestRoot()) +
                                          "/data-home/Trash/files/" + name)),
             PathKind::Other);
    QCOMPARE(m_form->Items->count(), 1);
    QCOMPARE(m_form->Items->item(0).path, siblingPath);
    waitIdle();
    ::unlink(FilePathToBytes(siblingPath).constData()); // Qt's own removal cannot name it
}

void TestThumbsWorker::cachedVideosAreNotCapturedAgain()
{
    newForm();
    const QString dir = folder(QStringLiteral("warm"));
    for (int i = 0; i < 3; ++i)
        QVERIFY(QFile::copy(m_sample, dir + QStringLiteral("/c%1.mp4").arg(i)));
    listAndWait(dir);
    QCOMPARE(RecordedCalls(m_log).size(), 1); // one run for the three
    QCOMPARE(videosHandedToTool().size(), 3);
    const QByteArray index = ReadFile(DataFolder + "thumbnails.txt");
    listAndWait(dir);
    QCOMPARE(RecordedCalls(m_log).size(), 1);
    QCOMPARE(ReadFile(DataFolder + "thumbnails.txt"), index);
    for (int i = 0; i < 3; ++i)
        QVERIFY(pictureOf(QStringLiteral("c%1.mp4").arg(i)) == Shown::Pictured);
}

void TestThumbsWorker::videoNoBehindIndexNeverOverwritesLivePicture_data()
{
    QTest::addColumn<QByteArray>("videoNo"); // as settings.ini holds it
    QTest::addColumn<qint64>("above");       // every new number is larger
    QTest::newRow("behind the index") << QByteArray("2") << qint64(5);
    QTest::newRow("not a number") << QByteArray("x1") << qint64(5);
    QTest::newRow("negative") << QByteArray("-3") << qint64(5);
    QTest::newRow("ahead of the index") << QByteArray("9") << qint64(9);
    // 2147483646 + 2 used to wrap round to negative numbers that were never found or deleted.
    QTest::newRow("at the top of the range") << QByteArray("2147483646") << qint64(0);
}

void TestThumbsWorker::videoNoBehindIndexNeverOverwritesLivePicture()
{
    // settings.ini replaced, or its write failed after the index was saved: new captures took
    // numbers still in use and overwrote other videos' pictures.
    QFETCH(QByteArray, videoNo);
    QFETCH(qint64, above);
    const QString live = folder(QStringLiteral("elsewhere")) + "/live.mp4";
    QVERIFY(QFile::copy(m_sample, live));
    newForm("[Settings]\r\nVideoNo=" + videoNo + "\r\n",
            kBom + (live + "|5\r\n/gone/old.mp4|3\r\n").toUtf8());
    QImage red(128, 128, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QVERIFY(QDir().mkpath(DataFolder + "temp"));
    QVERIFY(red.save(png(5)));
    const QByteArray livePicture = ReadFile(png(5));
    const QString dir = folder(QStringLiteral("new"));
    for (const char *name : {"/a.mp4", "/b.mp4", "/c.mp4"})
        QVERIFY(QFile::copy(m_sample, dir + QLatin1String(name)));
    listAndWait(dir);

    QSet<int> numbers;
    for (const char *name : {"/a.mp4", "/b.mp4", "/c.mp4"}) {
        const int number = m_form->ThumbnailIndex().Lookup(dir + QLatin1String(name));
        QVERIFY2(number > 0 && number > above && number != 5, qPrintable(QString::number(number)));
        QVERIFY(QFile::exists(png(number)));
        numbers.insert(number);
    }
    QCOMPARE(numbers.size(), 3);
    QCOMPARE(ReadFile(png(5)), livePicture);
    QCOMPARE(m_form->ThumbnailIndex().Lookup(live), 5);
    listAndWait(live.left(live.lastIndexOf(u'/')));
    QCOMPARE(videosHandedToTool().size(), 3); // the live picture is still the cached one
    QCOMPARE(m_form->VideoNo() > 0, true);
}

void TestThumbsWorker::replacedVideoGetsNewPicture()
{
    // A video replaced under the same name kept its old picture for ever, even after Refresh.
    newForm();
    const QString dir = folder(QStringLiteral("replaced"));
    const QString video = dir + "/v.mp4";
    QVERIFY(QFile::copy(m_sample, video));
    listAndWait(dir);
    const int first = m_form->ThumbnailIndex().Lookup(video);
    QVERIFY(first > 0);
    const QImage before(png(first));

    // Re-encoded in another shape; its time is after the picture's.
    QVERIFY(MakeVideo(dir + "/new.tmp.mp4", 1, QStringLiteral("90x160")));
    QVERIFY(QFile::remove(video));
    QVERIFY(QFile::rename(dir + "/new.tmp.mp4", video));
    const auto setVideoTime = [&](qint64 secondsAfterPicture) {
        struct stat pictureStat
        {
        };
        QCOMPARE(::stat(QFile::encodeName(png(m_form->ThumbnailIndex().Lookup(video))).constData(),
                        &pictureStat),
                 0);
        const timespec times[2] = {pictureStat.st_atim,
                                   {pictureStat.st_mtim.tv_sec + secondsAfterPicture, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(video).constData(), times, 0), 0);
    };
    setVideoTime(2);
    QVERIFY(ListAndWait(*m_form, [this] { m_form->Refresh1->trigger(); }));
    QTRY_VERIFY_WITH_TIMEOUT(m_form->StatusPanelText(3).startsWith("Elapsed Time: "), kWait);
    waitIdle();
    const int second = m_form->ThumbnailIndex().Lookup(video);
    QVERIFY(second > first);
    QVERIFY(!QFile::exists(png(first)));
    QVERIFY(QImage(png(second)) != before);
    QCOMPARE(RecordedCalls(m_log).size(), 2);
    QCOMPARE(ReadFile(DataFolder + "thumbnails.txt"),
             kBom + (video + u'|' + QString::number(second) + "\r\n").toUtf8());

    // Unchanged since: cached.
    listAndWait(dir);
    QCOMPARE(RecordedCalls(m_log).size(), 2);

    // A video dated in the future (a clock set wrong) is captured anew once, not at every
    // listing.
    setVideoTime(86400);
    listAndWait(dir);
    QCOMPARE(RecordedCalls(m_log).size(), 3);
    listAndWait(dir);
    listAndWait(dir);
    QCOMPARE(RecordedCalls(m_log).size(), 3);
    QCOMPARE(pictureOf("v.mp4"), Shown::Pictured);
}

void TestThumbsWorker::cachedEntryWhosePngIsMissing()
{
    const QString dir = folder(QStringLiteral("missing"));
    QVERIFY(QFile::copy(m_sample, dir + "/v.mp4"));
    const QByteArray index = kBom + (dir + "/v.mp4|5\r\n").toUtf8();
    newForm("[Settings]\r\nVideoNo=5\r\n", index);
    listAndWait(dir);
    // A line whose picture is gone is a cache miss: the video is captured anew.
    QCOMPARE(pictureOf("v.mp4"), Shown::Pictured);
    QCOMPARE(RecordedCalls(m_log).size(), 1);
    QCOMPARE(ReadFile(DataFolder + "thumbnails.txt"), kBom + (dir + "/v.mp4|6\r\n").toUtf8());
}

void TestThumbsWorker::corruptCachedPngIsCapturedAnew()
{
    const QString dir = folder(QStringLiteral("corrupt"));
    QVERIFY(QFile::copy(m_sample, dir + "/v.mp4"));
    newForm("[Settings]\r\nVideoNo=5\r\n", kBom + (dir + "/v.mp4|5\r\n").toUtf8());
    QVERIFY(WriteFile(png(5), "\x89PNG\r\n\x1a\n but nothing more"));
    listAndWait(dir);
    QVERIFY(!QFile::exists(png(5)));
    QCOMPARE(QImage(png(6)).size(), QSize(128, 128));
    QCOMPARE(ReadFile(DataFolder + "thumbnails.txt"), kBom + (dir + "/v.mp4|6\r\n").toUtf8());
    QCOMPARE(pictureOf("v.mp4"), Shown::Pictured);
    QCOMPARE(RecordedCalls(m_log).size(), 1);
}

void TestThumbsWorker::firstOfTwoEntriesCounts()
{
    const QString dir = folder(QStringLiteral("twice"));
    QVERIFY(QFile::copy(m_sample, dir + "/v.mp4"));
    const QByteArray lines =
        (dir + "/v.mp4|5\r\n" + dir + "/V.mp4|7\r\n" + dir + "/v.mp4|6\r\n").toUtf8();
    newForm("[Settings]\r\nVideoNo=7\r\n", kBom + lines);
    QImage red(128, 128, QImage::Format_RGB32); // as many pixels as the cell: not captured again
    red.fill(Qt::red);
    QImage blue = red;
    blue.fill(Qt::blue);
    QVERIFY(red.save(png(5)));
    QVERIFY(blue.save(png(6)));
    QVERIFY(blue.save(png(7)));
    listAndWait(dir);
    QCOMPARE(m_form->Items->picture(rowOf("v.mp4")).toImage().pixelColor(8, 8), QColor(Qt::red));
    QVERIFY(RecordedCalls(m_log).isEmpty());

    // A remake removes both entries of the path and their files, and only those.
    m_form->ListView1->selectionModel()->select(m_form->Items->index(rowOf("v.mp4")),
                                                QItemSelectionModel::Select);
    DialogAnswerer answer([](QWidget *dialog) {
        auto *input = qobject_cast<QInputDialog *>(dialog);
        input->setTextValue("0");
        input->accept();
    });
    m_form->ChangeThumbnailTime1Click();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(png(8)), kWait);
    waitIdle();
    QVERIFY(!QFile::exists(png(5)));
    QVERIFY(!QFile::exists(png(6)));
    QVERIFY(QFile::exists(png(7)));
    QCOMPARE(ReadFile(DataFolder + "thumbnails.txt"),
             kBom + (dir + "/V.mp4|7\r\n" + dir + "/v.mp4|8\r\n").toUtf8());
}

void TestThumbsWorker::remakeAtThirtySeconds()
{
    newForm();
    const QString dir = folder(QStringLiteral("remake"));
    QVERIFY(QFile::copy(m_long, dir + "/long.mp4"));
    QVERIFY(QFile::copy(m_sample, dir + "/other.mp4"));
    listAndWait(dir);
    const int firstNumber = m_form->FindThumbnail(dir + "/long.mp4");
    QVERIFY(QFile::exists(png(firstNumber)));
    const QImage oldImage = m_form->Items->picture(rowOf("long.mp4")).toImage();

    m_form->ListView1->selectionModel()->select(m_form->Items->index(rowOf("long.mp4")),
                                                QItemSelectionModel::Select);
    DialogAnswerer answer([](QWidget *dialog) {
        auto *input = qobject_cast<QInputDialog *>(dialog);
        QCOMPARE(input->windowTitle(), QStringLiteral("Change Thumbnail Time"));
        QCOMPARE(input->labelText(), QStringLiteral("Please enter thumbnail time (seconds):"));
        QCOMPARE(input->textValue(), QStringLiteral("0"));
        input->setTextValue("30");
        input->accept();
    });
    const int pictures = m_form->Items->picturedCount();
    m_form->ChangeThumbnailTime1Click();
    QCOMPARE(m_form->ThumbnailTime, QStringLiteral("30"));
    QTRY_VERIFY_WITH_TIMEOUT(m_form->Items->picture(rowOf("long.mp4")).toImage() != oldImage,
                             kWait);
    waitIdle();

    QCOMPARE(m_form->ThumbnailTime, QStringLiteral("0"));
    QVERIFY(!QFile::exists(png(firstNumber)));
    const int newNumber = m_form->FindThumbnail(dir + "/long.mp4");
    QCOMPARE(newNumber, 3);
    // The new picture takes the old one's place.
    QCOMPARE(pictureOf("long.mp4"), Shown::Pictured);
    QCOMPARE(m_form->Items->picturedCount(), pictures);
    const QList<QStringList> calls = RecordedCalls(m_log);
    QCOMPARE(calls.size(), 2); // one batch for the listing; the other video was not selected
    QCOMPARE(videosHandedToTool().size(), 3);
    QCOMPARE(calls.constLast(), CaptureFrameArguments(dir + "/long.mp4", png(3), "30", "128"));
    const QString reference = DataFolder + "reference.png";
    QCOMPARE(CaptureFrame(dir + "/long.mp4", reference, "30", "128"), QStringLiteral("OK"));
    QCOMPARE(QImage(png(3)), QImage(reference));
    QVERIFY(QImage(png(3)) != QImage(png(m_form->FindThumbnail(dir + "/other.mp4"))));
    QVERIFY(ReadFile(DataFolder + "thumbnails.txt").endsWith((dir + "/long.mp4|3\r\n").toUtf8()));
}

void TestThumbsWorker::remakeKeepsItsTimeWhenAnotherRunEnds()
{
    // Another run that ended meanwhile reset the time to 0, and the rest of the selection was
    // remade at 0 s after its old pictures were gone.
    newForm({}, {}, QStringLiteral("00:00:30"));
    ThumbnailEngine::SetQuietLimit(kWait); // the remake waits for its stalled capture
    const QString dir = folder(QStringLiteral("times"));
    for (const char *name : {"/v1.mp4", "/v2.mp4", "/v3.mp4"})
        QVERIFY(QFile::copy(m_long, dir + QLatin1String(name)));
    listAndWait(dir);
    QCOMPARE(RecordedCalls(m_log).size(), 1); // one batch for the three
    QItemSelectionModel *selection = m_form->ListView1->selectionModel();
    for (const char *name : {"v1.mp4", "v2.mp4"})
        selection->select(m_form->Items->index(rowOf(QLatin1String(name))),
                          QItemSelectionModel::Select);

    // The remake at 30 s stalls on its first video.
    {
        DialogAnswerer answer([](QWidget *dialog) {
            auto *input = qobject_cast<QInputDialog *>(dialog);
            input->setTextValue(QStringLiteral("30"));
            input->accept();
        });
        m_form->ChangeThumbnailTime1Click();
    }
    QTRY_COMPARE_WITH_TIMEOUT(RecordedCalls(m_log).size(), 2, kWait);
    // Meanwhile the folder is listed again; its pictures are all cached, so that run needs no
    // capture slot and ends while the remake still waits.
    m_form->SetStatusPanelText(3, QString());
    QVERIFY(ListAndWait(*m_form));
    QTRY_VERIFY_WITH_TIMEOUT(m_form->StatusPanelText(3).startsWith("Elapsed Time: "), kWait);
    QCOMPARE(m_form->ThumbnailTime, QStringLiteral("0"));
    QCOMPARE(RecordedCalls(m_log).size(), 2);
    // The remake goes on.
    QVERIFY(WriteFile(m_release, "go"));
    waitIdle();
    QCOMPARE(RecordedCalls(m_log).size(), 2);

    QMap<QString, QString> timeOf; // video -> the time its remake used
    const QStringList call = RecordedCalls(m_log).constLast();
    for (qsizetype i = 0; i + 3 < call.size(); ++i)
        if (call[i] == QLatin1String("-ss") && call[i + 2] == QLatin1String("-i"))
            timeOf[call[i + 3]] = call[i + 1];
    QCOMPARE(timeOf.value(dir + "/v1.mp4"), QStringLiteral("00:00:30"));
    QCOMPARE(timeOf.value(dir + "/v2.mp4"), QStringLiteral("00:00:30"));
    QCOMPARE(timeOf.size(), 2);
    QCOMPARE(m_form->ThumbnailTime, QStringLiteral("0"));
}

void TestThumbsWorker::thumbnailSizeInput_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("size"); // empty: refused with a message, the size stays
    // 100000 and abc were stored, and every new video then stayed without a picture.
    QTest::newRow("abc") << "abc" << true << "";
    QTest::newRow("0") << "0" << true << "";
    QTest::newRow("-5") << "-5" << true << "";
    QTest::newRow("15") << "15" << true << "";
    QTest::newRow("2049") << "2049" << true << "";
    QTest::newRow("16384") << "16384" << true << "";
    QTest::newRow("100000") << "100000" << true << "";
    QTest::newRow("16") << "16" << true << "16";
    QTest::newRow("64") << "64" << true << "64";
    QTest::newRow("blanks around 200") << " 200 " << true << "200";
    QTest::newRow("2048") << "2048" << true << "2048";
    QTest::newRow("cancel") << "64" << false << "";
}

void TestThumbsWorker::thumbnailSizeInput()
{
    QFETCH(QString, typed);
    QFETCH(bool, accept);
    QFETCH(QString, size);
    newForm("[Settings]\r\nThumbnailSize=300\r\n");
    QCOMPARE(m_form->ThumbnailSize, QStringLiteral("300"));
    // The window's engine reads its index as it starts: that work ends first.
    QTRY_VERIFY_WITH_TIMEOUT(!m_form->Thumbnails->Busy(), kWait);
    DialogAnswerer answer([&](QWidget *dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
            box->accept();
            return;
        }
        auto *input = qobject_cast<QInputDialog *>(dialog);
        QCOMPARE(input->windowTitle(), QStringLiteral("Change Thumbnail Size"));
        QCOMPARE(input->labelText(), QStringLiteral("Please enter thumbnail size (pixels):"));
        QCOMPARE(input->textValue(), QStringLiteral("300"));
        input->setTextValue(typed);
        accept ? input->accept() : input->reject();
    });
    m_form->ChangeThumbnailSize1Click();
    const bool refused = accept && size.isEmpty();
    QCOMPARE(answer.seen.size(), refused ? 2 : 1);
    if (refused) {
        QCOMPARE(answer.seen[1].title, QStringLiteral("Change Thumbnail Size"));
        QCOMPARE(answer.seen[1].text,
                 QStringLiteral("The thumbnail size must be a whole number of pixels from 16 "
                                "to 2048."));
        QCOMPARE(answer.seen[1].icon, QMessageBox::Warning);
    }
    QCOMPARE(m_form->ThumbnailSize, size.isEmpty() ? QStringLiteral("300") : size);
    QCOMPARE(SettingsBytesWithoutBrowsingKeys(DataFolder + "settings.ini"),
             size.isEmpty() ? QByteArray("[Settings]\r\nThumbnailSize=300\r\n")
                            : kBom + "[Settings]\r\nThumbnailSize=" + size.toUtf8() + "\r\n\r\n");
    QVERIFY(!m_form->Thumbnails->Busy()); // nothing is remade
}

void TestThumbsWorker::thumbnailSizeFromSettings_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("size");
    QTest::newRow("300") << QByteArray("300") << "300";
    QTest::newRow("16") << QByteArray("16") << "16";
    QTest::newRow("2048") << QByteArray("2048") << "2048";
    QTest::newRow("leading zero") << QByteArray("0200") << "200";
    QTest::newRow("abc") << QByteArray("abc") << "128";
    QTest::newRow("0") << QByteArray("0") << "128";
    QTest::newRow("-5") << QByteArray("-5") << "128";
    QTest::newRow("15") << QByteArray("15") << "128";
    QTest::newRow("16384") << QByteArray("16384") << "128";
    QTest::newRow("100000") << QByteArray("100000") << "128";
    QTest::newRow("filter text") << QByteArray("64,drawtext=text=x") << "128";
}

void TestThumbsWorker::thumbnailSizeFromSettings()
{
    // A size the capture cannot make, read from settings.ini, gave every new video no picture
    // and no message.
    QFETCH(QByteArray, stored);
    QFETCH(QString, size);
    newForm("[Settings]\r\nThumbnailSize=" + stored + "\r\n");
    QCOMPARE(m_form->ThumbnailSize, size);
    const QString dir = folder(QStringLiteral("stored size"));
    QVERIFY(QFile::copy(m_sample, dir + "/v.mp4"));
    listAndWait(dir);
    QCOMPARE(pictureOf("v.mp4"), Shown::Pictured);
    QCOMPARE(QImage(png(1)).width(), std::max(size.toInt(), m_form->CellPixels()));
}

void TestThumbsWorker::thumbnailTimeInput_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("time");
    QTest::newRow("abc") << "abc" << true << "0";
    QTest::newRow("12000") << "12000" << true << "9999";
    QTest::newRow("-5") << "-5" << true << "0";
    QTest::newRow("45") << "45" << true << "45";
    QTest::newRow("cancel") << "45" << false << "0";
}

void TestThumbsWorker::thumbnailTimeInput()
{
    QFETCH(QString, typed);
    QFETCH(bool, accept);
    QFETCH(QString, time);
    newForm();
    const QString dir = folder(QStringLiteral("time"));
    QVERIFY(WriteFile(dir + "/notes.txt", "x"));
    QVERIFY(QFile::copy(m_sample, dir + "/v.mp4"));
    listAndWait(dir);
    // The command asks only when a video is selected.
    m_form->ListView1->selectionModel()->select(m_form->Items->index(rowOf("v.mp4")),
                                                QItemSelectionModel::Select);
    m_form->SetStatusPanelText(3, QString());
    DialogAnswerer answer([&](QWidget *dialog) {
        auto *input = qobject_cast<QInputDialog *>(dialog);
        input->setTextValue(typed);
        accept ? input->accept() : input->reject();
    });
    m_form->ChangeThumbnailTime1Click();
    QCOMPARE(m_form->ThumbnailTime, time);
    if (accept)
        QTRY_VERIFY_WITH_TIMEOUT(m_form->StatusPanelText(3).startsWith("Elapsed"), kWait);
    waitIdle();
    QCOMPARE(m_form->ThumbnailTime, QStringLiteral("0"));
    QCOMPARE(m_form->StatusPanelText(3).isEmpty(), !accept);
}

void TestThumbsWorker::largeThumbnailIsScaledIntoItsCell()
{
    newForm("[Settings]\r\nThumbnailSize=1000\r\n");
    const QString dir = folder(QStringLiteral("large"));
    QVERIFY(QFile::copy(m_sample, dir + "/v.mp4"));
    listAndWait(dir);
    QCOMPARE(QImage(png(1)).size(), QSize(1000, 1000));
    // At the video's own shape (160 x 90), no larger than the cell.
    const QPixmap shown = m_form->Items->picture(rowOf("v.mp4"));
    QCOMPARE(shown.width(), 128);
    QVERIFY2(std::abs(shown.height() - 72) <= 1, qPrintable(QString::number(shown.height())));
}

void TestThumbsWorker::parallelMode()
{
    newForm();
    m_form->EnableMultiThreading1->setChecked(true);
    const QString dir = folder(QStringLiteral("parallel"));
    for (int i = 0; i < 8; ++i)
        QVERIFY(QFile::copy(m_sample, dir + QStringLiteral("/p%1.mp4").arg(i)));
    QVERIFY(WriteFile(dir + "/notes.txt", "x"));
    listAndWait(dir);
    QSet<int> numbers;
    QSet<qint64> pictures;
    for (int i = 0; i < 8; ++i) {
        const QString name = QStringLiteral("p%1.mp4").arg(i);
        numbers << m_form->FindThumbnail(dir + u'/' + name);
        QCOMPARE(pictureOf(name), Shown::Pictured);
        pictures << m_form->Items->picture(rowOf(name)).cacheKey();
    }
    QCOMPARE(numbers, (QSet<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    QCOMPARE(pictures.size(), 8); // each its own
    QCOMPARE(videosHandedToTool().size(), 8);
    QCOMPARE(m_form->VideoNo(), 8);
    QCOMPARE(int(m_form->ThumbnailIndex().lines().size()), 8);
}

void TestThumbsWorker::resizeStormCapturesEachVideoOnce_data()
{
    QTest::addColumn<bool>("parallel");
    QTest::newRow("sequential") << false;
    QTest::newRow("parallel") << true;
}

void TestThumbsWorker::resizeStormCapturesEachVideoOnce()
{
    QFETCH(bool, parallel);
    newForm();
    m_form->EnableMultiThreading1->setChecked(parallel);
    const QString dir = folder(QStringLiteral("storm"));
    for (int i = 0; i < 20; ++i)
        QVERIFY(QFile::copy(m_sample, dir + QStringLiteral("/s%1.mp4").arg(i)));
    m_form->Edit1->setText(dir);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    for (int i = 0; i < 50; ++i) {
        m_form->resize(800 + i % 7, 520 + i % 5);
        QCoreApplication::processEvents();
    }
    // The listing that follows the storm once it has settled, and its run's end.
    QTRY_VERIFY_WITH_TIMEOUT(!m_form->findChild<QTimer *>("ResizeSettleTimer")->isActive(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(m_form->StatusPanelText(3).startsWith("Elapsed Time: "), kWait);
    waitIdle();
    // Each video took one number. (A batch run given up after a quiet spell, on a machine under
    // load, hands its videos to the tool again, one by one, under the same numbers.)
    QStringList handed = videosHandedToTool();
    handed.removeDuplicates();
    QCOMPARE(handed.size(), 20);
    QCOMPARE(m_form->VideoNo(), 20);
    QCOMPARE(int(m_form->ThumbnailIndex().lines().size()), 20);
    QCOMPARE(SettingsBytesWithoutBrowsingKeys(DataFolder + "settings.ini"),
             kBom + "[Settings]\r\nVideoNo=20\r\n\r\n");
    QCOMPARE(ReadFile(DataFolder + "thumbnails.txt").count("\r\n"), 20);
    for (int i = 0; i < 20; ++i)
        QVERIFY(pictureOf(QStringLiteral("s%1.mp4").arg(i)) == Shown::Pictured);
    m_form->hide();
}

void TestThumbsWorker::stalledCaptureDelaysOnlyItsItem()
{
    ThumbnailEngine::SetQuietLimit(300);
    newForm({}, {}, QStringLiteral("stall"));
    // The stalled video has its long try in one slot; the other listing uses the other.
    m_form->EnableMultiThreading1->setChecked(true);
    const QString dir = folder(QStringLiteral("slow"));
    QVERIFY(QFile::copy(m_sample, dir + "/a-stall.mp4"));
    for (int i = 0; i < 3; ++i)
        QVERIFY(QFile::copy(m_sample, dir + QStringLiteral("/v%1.mp4").arg(i)));
    m_form->Edit1->setText(dir);
    QVERIFY(ListAndWait(*m_form));
    for (int i = 0; i < 3; ++i)
        QTRY_VERIFY_WITH_TIMEOUT(pictureOf(QStringLiteral("v%1.mp4").arg(i)) == Shown::Pictured,
                                 kWait);
    QCOMPARE(pictureOf("a-stall.mp4"), Shown::Pending);

    // A newer listing of another folder: the stalled capture's picture must not reach whatever
    // item now stands at its row.
    const QString other = folder(QStringLiteral("other"));
    for (int i = 0; i < 4; ++i)
        QVERIFY(QFile::copy(m_sample, other + QStringLiteral("/o%1.mp4").arg(i)));
    m_form->Edit1->setText(other);
    QVERIFY(ListAndWait(*m_form));
    QTRY_VERIFY_WITH_TIMEOUT(m_form->StatusPanelText(3).startsWith("Elapsed Time: "), kWait);
    for (int i = 0; i < 4; ++i)
        QVERIFY(pictureOf(QStringLiteral("o%1.mp4").arg(i)) == Shown::Pictured);
    // The stalled capture was ended with its folder (or dropped, when it had not started).

    // Back to the first folder: the others come from the cache, the stalled one waits, and
    // the run's elapsed time waits for its last picture.
    m_form->Edit1->setText(dir);
    QVERIFY(ListAndWait(*m_form));
    for (int i = 0; i < 3; ++i)
        QTRY_VERIFY_WITH_TIMEOUT(pictureOf(QStringLiteral("v%1.mp4").arg(i)) == Shown::Pictured,
                                 kWait);
    QCOMPARE(pictureOf("a-stall.mp4"), Shown::Pending);
    QCOMPARE(m_form->Items->picturedCount(), 3);
    QVERIFY(!m_form->StatusPanelText(3).startsWith("Elapsed Time: "));

    QVERIFY(WriteFile(m_release, "go"));
    QTRY_VERIFY_WITH_TIMEOUT(m_form->StatusPanelText(3).startsWith("Elapsed Time: "), kWait);
    QVERIFY(pictureOf("a-stall.mp4") == Shown::Pictured);
    waitIdle();
    QCOMPARE(m_form->Items->picturedCount(), 4);
    // The stalled batch was given up and split; the stalled video ran alone at most once per
    // listing of its folder (its long try, ended or never started when the folder was left,
    // then its capture on the way back; on a busy machine that one may go quiet and get its
    // last try).
    int stalledAlone = 0;
    for (const QStringList &call : RecordedCalls(m_log))
        stalledAlone +=
            call.count(QStringLiteral("-i")) == 1 && call.contains(dir + "/a-stall.mp4");
    QVERIFY2(stalledAlone >= 1 && stalledAlone <= 3, qPrintable(QString::number(stalledAlone)));
    QStringList handed = videosHandedToTool();
    handed.removeDuplicates();
    QCOMPARE(handed.size(), 4 + 4);
    // The late capture is in the saved index.
    QVERIFY(ReadFile(DataFolder + "thumbnails.txt").contains((dir + "/a-stall.mp4|").toUtf8()));
}

void TestThumbsWorker::lateCaptureNeverReachesAnotherList()
{
    ThumbnailEngine::SetQuietLimit(300);
    newForm({}, {}, QStringLiteral("stall"));
    m_form->EnableMultiThreading1->setChecked(true);
    const QString dir = folder(QStringLiteral("first"));
    QVERIFY(QFile::copy(m_sample, dir + "/stall.mp4"));
    m_form->Edit1->setText(dir);
    QVERIFY(ListAndWait(*m_form));
    QTRY_COMPARE_WITH_TIMEOUT(RecordedCalls(m_log).size(), 1, kWait);
    QVERIFY(m_form->Thumbnails->Busy());

    // The newer list has a video at the same row.
    const QString other = folder(QStringLiteral("second"));
    QVERIFY(QFile::copy(m_sample, other + "/other.mp4"));
    m_form->Edit1->setText(other);
    QVERIFY(ListAndWait(*m_form));
    QTRY_COMPARE_WITH_TIMEOUT(pictureOf("other.mp4"), Shown::Pictured, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(m_form->StatusPanelText(3).startsWith("Elapsed Time: "), kWait);

    QVERIFY(WriteFile(m_release, "go"));
    waitIdle();
    QCOMPARE(m_form->Items->picturedCount(), 1);
    QCOMPARE(pictureOf("other.mp4"), Shown::Pictured);
    // The left folder's capture was ended at the switch: it left no entry and no file.
    const QByteArray index = ReadFile(DataFolder + "thumbnails.txt");
    QVERIFY(!index.contains("stall.mp4"));
    QVERIFY(!QFile::exists(png(1)));
}

void TestThumbsWorker::runEndPurgesTo1000Lines()
{
    QByteArray index = kBom;
    for (int i = 1; i <= 1003; ++i)
        index += QStringLiteral("/gone/v%1.mp4|%1\r\n").arg(i).toUtf8();
    newForm("[Settings]\r\nVideoNo=1003\r\n", index);
    for (int i = 1; i <= 5; ++i)
        QVERIFY(WriteFile(png(i), "png"));
    listAndWait(folder(QStringLiteral("empty")));
    QByteArray expected = kBom;
    for (int i = 4; i <= 1003; ++i)
        expected += QStringLiteral("/gone/v%1.mp4|%1\r\n").arg(i).toUtf8();
    QCOMPARE(ReadFile(DataFolder + "thumbnails.txt"), expected);
    for (int i = 1; i <= 3; ++i)
        QVERIFY(!QFile::exists(png(i)));
    QVERIFY(QFile::exists(png(4)));
    QVERIFY(QFile::exists(png(5)));
}

void TestThumbsWorker::reorderingKeepsTheElapsedTime()
{
    // Each key pressed in the filter box and each sort started a run that had nothing to do,
    // and its "Elapsed Time: 0.000 sec" replaced the time of the run that made the pictures.
    newForm();
    const QString dir = folder(QStringLiteral("reorder"));
    QVERIFY(QFile::copy(m_sample, dir + QStringLiteral("/clip one.mp4")));
    QVERIFY(QFile::copy(m_sample, dir + QStringLiteral("/clip two.mp4")));
    QVERIFY(WriteFile(dir + QStringLiteral("/notes.txt"), "x"));
    // Files written just before their listing are looked at again by the live folder, which
    // may still be writing them: a run of its own, with a time of its own. These are old.
    for (const char *name : {"/clip one.mp4", "/clip two.mp4", "/notes.txt"}) {
        QFile file(dir + QLatin1String(name));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                 QFileDevice::FileModificationTime));
    }
    listAndWait(dir);
    const QString told = m_form->StatusPanelText(3);
    QVERIFY2(told.startsWith("Elapsed Time: "), qPrintable(told));
    QCOMPARE(RecordedCalls(m_log).size(), 1);

    QSignalSpy finished(m_form->Thumbnails, &ThumbnailEngine::RunFinished);
    const auto waitForRunOfView = [&] {
        const quint64 run = m_form->Thumbnails->CurrentListing();
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(finished.cbegin(), finished.cend(),
                                             [&](const QList<QVariant> &args) {
                                                 return args.at(0).toULongLong() == run;
                                             }),
                                 kWait);
    };
    m_form->FilterEdit->setFocus();
    QTest::keyClick(m_form->FilterEdit, Qt::Key_C);
    waitForRunOfView();
    QCOMPARE(m_form->StatusPanelText(3), told);
    QTest::keyClick(m_form->FilterEdit, Qt::Key_Backspace);
    waitForRunOfView();
    m_form->SortbySize1->trigger();
    waitForRunOfView();
    m_form->ReverseOrder1->trigger();
    waitForRunOfView();
    QCOMPARE(m_form->StatusPanelText(3), told);
    QCOMPARE(RecordedCalls(m_log).size(), 1); // nothing was captured again
}

void TestThumbsWorker::failedFinalSaveStopsThere()
{
    // thumbnails.txt made a folder: the ERROR box showed, yet the run went on to store VideoNo
    // and to show its elapsed time. What settings.ini holds as the picture arrives (the
    // numbers the run reserved) is what it keeps.
    newForm("[Settings]\r\nVideoNo=41\r\n");
    QVERIFY(QDir().mkpath(DataFolder + "thumbnails.txt"));
    const QString dir = folder(QStringLiteral("failed save"));
    QVERIFY(QFile::copy(m_sample, dir + QStringLiteral("/clip.mp4")));
    QByteArray settingsAtPicture;
    connect(m_form->Thumbnails, &ThumbnailEngine::PictureReady, m_form.get(),
            [&] { settingsAtPicture = ReadFile(DataFolder + "settings.ini"); });
    DialogAnswerer answer;
    m_form->Edit1->setText(dir);
    QVERIFY(ListAndWait(*m_form));
    QTRY_COMPARE_WITH_TIMEOUT(answer.seen.size(), 1, kWait);
    QCOMPARE(answer.seen[0].title, QStringLiteral("ERROR"));
    waitIdle();
    QCOMPARE(pictureOf("clip.mp4"), Shown::Pictured); // the picture was made all the same
    QVERIFY(!settingsAtPicture.isEmpty());
    QCOMPARE(ReadFile(DataFolder + "settings.ini"), settingsAtPicture);
    QVERIFY(!ReadFile(DataFolder + "settings.ini").contains("VideoNo=42\r\n"));
    QVERIFY2(!m_form->StatusPanelText(3).startsWith("Elapsed Time: "),
             qPrintable(m_form->StatusPanelText(3)));
    QCOMPARE(answer.seen.size(), 1);
}

void TestThumbsWorker::errorOfARunIsShown()
{
    newForm();
    QVERIFY(QDir().mkpath(DataFolder + "thumbnails.txt")); // the index cannot be written
    const QString dir = folder(QStringLiteral("error"));
    QVERIFY(WriteFile(dir + "/notes.txt", "x"));
    {
        DialogAnswerer answer;
        m_form->Edit1->setText(dir);
        QVERIFY(ListAndWait(*m_form));
        QTRY_COMPARE_WITH_TIMEOUT(answer.seen.size(), 1, kWait);
        QCOMPARE(answer.seen[0].title, QStringLiteral("ERROR"));
        QVERIFY(answer.seen[0].text.startsWith("Cannot create file \"" + DataFolder +
                                               "thumbnails.txt\"."));
        QCOMPARE(answer.seen[0].icon, QMessageBox::Critical);
        // The failed save is told once, and the final step stops there: no elapsed time.
        waitIdle();
        QCOMPARE(answer.seen.size(), 1);
        QVERIFY2(!m_form->StatusPanelText(3).startsWith("Elapsed Time: "),
                 qPrintable(m_form->StatusPanelText(3)));
    }
    {
        // While the window is closing, a failing worker shows nothing: the failure is told,
        // and no box comes of it.
        DialogAnswerer answer;
        QSignalSpy failed(m_form->Thumbnails, &ThumbnailEngine::RunFailed);
        QVERIFY(ListAndWait(*m_form));
        AppRunning = false;
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!m_form->Thumbnails->Busy(), kWait);
        QVERIFY(answer.seen.isEmpty());
    }
}

void TestThumbsWorker::elapsedTimeUsesLocaleSeparator()
{
    newForm();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString dir = folder(QStringLiteral("locale"));
    QVERIFY(WriteFile(dir + "/notes.txt", "x"));
    listAndWait(dir);
    QVERIFY2(QRegularExpression("^Elapsed Time: \\d+,\\d{3} sec$")
                 .match(m_form->StatusPanelText(3))
                 .hasMatch(),
             qPrintable(m_form->StatusPanelText(3)));
}

QTEST_MAIN(TestThumbsWorker)
#include "test_thumbs_worker.moc"
