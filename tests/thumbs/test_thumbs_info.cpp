// What a video is, for the list's tooltip: read from what the capture run prints, kept in the
// picture, and asked for once for a picture made before pictures kept it.
#include <QtTest>

#include <QHelpEvent>
#include <QLineEdit>
#include <QListView>
#include <QtEndian>

#include "core/appglobals.h"
#include "core/folderlisting.h"
#include "tests/common/testsupport.h"
#include "tests/thumbs/thumbsfixtures.h"
#include "thumbs/capturestage.h"
#include "thumbs/exitpolicy.h"
#include "thumbs/picturefreshness.h"
#include "ui/appform.h"
#include "ui/folderitemsmodel.h"

using namespace ThumbsFixtures;

namespace {

constexpr int kWait = 120000;

// A PNG as pictures were before they kept what the video is: the info chunk taken out.
QByteArray withoutInfoChunk(const QByteArray &png)
{
    QByteArray out = png.left(8);
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const qsizetype length = qsizetype(qFromBigEndian<quint32>(png.constData() + at));
        const QByteArray chunk = png.mid(at, 12 + length);
        if (!(chunk.mid(4, 4) == "tEXt" && chunk.mid(8).startsWith("X-Clipvane::Info")))
            out += chunk;
        at += 12 + length;
    }
    return out;
}

} // namespace

class TestThumbsInfo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void batchRunTellsEachVideoWhatItIs();
    void tooltipAsksOncePerOldPicture();

private:
    // The window over the program folder (which holds the recording tool and the data).
    void newForm();
    void listAndWait(const QString &folder);
    QString hover(const QString &path);
    int toolRuns() const { return int(RecordedCalls(m_log).size()); }

    std::unique_ptr<TAppForm> m_form;
    QString m_program;
    QString m_log;
};

void TestThumbsInfo::initTestCase()
{
    InitTestEnvironment();
    QVERIFY(!RealFfmpeg().isEmpty());
}

void TestThumbsInfo::cleanup()
{
    QTRY_VERIFY_WITH_TIMEOUT(!ThumbnailWorkBusy(), kWait);
    m_form.reset();
}

// Found: hovering a video showed only its name. The run's log is read per input: a metadata text
// that forges another input's error or header, a path that breaks its own line, and an input the
// tool cannot open must not move what is said to the wrong video.
void TestThumbsInfo::batchRunTellsEachVideoWhatItIs()
{
    const QString dir = TestRoot() + QStringLiteral("/batch/");
    m_program = TestRoot() + QStringLiteral("/batch program");
    m_log = m_program + QStringLiteral("/calls");
    QVERIFY(QDir().mkpath(m_program));
    QVERIFY(WriteRecordingTool(m_program + QStringLiteral("/ffmpeg"), m_log));
    SetProgramFolder(m_program);

    const QString forger = dir + QStringLiteral("forger.mp4");
    const QString broken = dir + QStringLiteral("broken.mp4");
    const QString odd = dir + QStringLiteral("clip 'ü' $(x).mkv");
    const QString split = dir + QStringLiteral("line\nbreak.mp4");
    QVERIFY(MakeVideoFrom(split, QStringLiteral("testsrc2=s=320x180:r=30000/1001:d=2"),
                          {"-c:v", "libx264", "-preset", "ultrafast"}));
    QVERIFY(MakeVideoFrom(odd, QStringLiteral("testsrc2=s=160x120:r=25:d=3"), {"-c:v", "mpeg4"}));
    const QString forgery = QStringLiteral("x\n[error] %1: Invalid data found when processing "
                                           "input\n[info] Input #2, mov, from '%1':\n"
                                           "[info]   Duration: 09:09:09.00\n"
                                           "[info]     Stream #2:0: Video: forged, 9x9, 9 fps")
                                .arg(odd);
    QVERIFY(MakeVideoFrom(forger, QStringLiteral("testsrc2=s=96x64:r=10:d=1"),
                          {"-c:v", "libx264", "-preset", "ultrafast", "-metadata",
                           QStringLiteral("comment=") + forgery}));
    QVERIFY(WriteFile(broken, "no video at all"));

    const std::vector<BatchCaptureItem> items{{forger, dir + QStringLiteral("1.png")},
                                              {broken, dir + QStringLiteral("2.png")},
                                              {odd, dir + QStringLiteral("3.png")},
                                              {split, dir + QStringLiteral("4.png")}};
    std::vector<CaptureOutcome> outcomes(items.size(), CaptureOutcome::Killed);
    std::vector<VideoInfo> infos(items.size());
    CaptureLimits limits;
    CaptureVideos(
        items, QStringLiteral("0"), QStringLiteral("64"), limits,
        [&](int i, const VideoInfo &info) { infos[size_t(i)] = info; },
        [&](int i, CaptureOutcome outcome) { outcomes[size_t(i)] = outcome; });

    QCOMPARE(outcomes,
             std::vector<CaptureOutcome>({CaptureOutcome::Picture, CaptureOutcome::VideoFailed,
                                          CaptureOutcome::Picture, CaptureOutcome::Picture}));
    // The broken input is named and left out; the other three make their pictures in one run.
    QCOMPARE(toolRuns(), 2);
    const struct
    {
        int width, height;
        double rate, seconds;
        const char *codec;
    } expected[] = {{96, 64, 10, 1, "h264"},
                    {0, 0, 0, -1, ""},
                    {160, 120, 25, 3, "mpeg4"},
                    {320, 180, 29.97, 2, "h264"}};
    for (size_t i = 0; i < items.size(); ++i) {
        const VideoInfo &info = infos[i];
        QCOMPARE(info.width, expected[i].width);
        QCOMPARE(info.height, expected[i].height);
        QCOMPARE(info.frameRate, expected[i].rate);
        QVERIFY2(qAbs(info.seconds - expected[i].seconds) < 0.2, qPrintable(items[i].videoPath));
        QCOMPARE(info.codec, QString::fromLatin1(expected[i].codec));
    }
}

void TestThumbsInfo::newForm()
{
    m_form = std::make_unique<TAppForm>();
    m_form->resize(800, 600);
    m_form->show();
}

void TestThumbsInfo::listAndWait(const QString &folder)
{
    m_form->SetStatusPanelText(3, QString());
    m_form->Edit1->setText(folder);
    QVERIFY(ListAndWait(*m_form));
    QTRY_VERIFY_WITH_TIMEOUT(m_form->StatusPanelText(3).startsWith("Elapsed Time: "), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!ThumbnailWorkBusy(), kWait);
}

// The mouse rests on the item: the view asks the model for its tooltip.
QString TestThumbsInfo::hover(const QString &path)
{
    QListView *view = m_form->ListView1;
    const QModelIndex index = m_form->Items->index(m_form->Items->rowOfPath(path));
    const QPoint at = view->visualRect(index).center();
    QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(view->viewport(), &help);
    return index.data(Qt::ToolTipRole).toString();
}

// Found: hovering a video showed only its name. A picture made before pictures kept what the
// video is costs one run of the tool when first hovered, and none after, nor after a restart;
// the capture itself tells it for nothing.
void TestThumbsInfo::tooltipAsksOncePerOldPicture()
{
    m_program = TestRoot() + QStringLiteral("/program");
    m_log = m_program + QStringLiteral("/calls");
    QVERIFY(QDir().mkpath(m_program));
    QVERIFY(WriteRecordingTool(m_program + QStringLiteral("/ffmpeg"), m_log));
    SetProgramFolder(m_program);
    const QString dir = TestRoot() + QStringLiteral("/videos/");
    const QString clip = dir + QStringLiteral("clip.mp4");
    const QString other = dir + QStringLiteral("other.mp4");
    QVERIFY(MakeVideoFrom(clip, QStringLiteral("testsrc2=s=320x180:r=30000/1001:d=2"),
                          {"-c:v", "libx264", "-preset", "ultrafast"}));
    QVERIFY(MakeVideo(other, 1));
    QVERIFY(QDir().mkpath(dir + QStringLiteral("Films")));
    QVERIFY(WriteFile(dir + QStringLiteral("notes.txt"), "notes"));
    const QString full = QStringLiteral("clip.mp4\nDuration: 0:02\n320 x 180, 29.97 fps, h264\n"
                                        "Size: ") +
                         FormatFileSize(QFileInfo(clip).size());

    newForm();
    listAndWait(dir);
    const int captureRuns = toolRuns();
    QCOMPARE(hover(clip), full);
    QCOMPARE(hover(dir + QStringLiteral("Films")), QStringLiteral("Films"));
    QCOMPARE(hover(dir + QStringLiteral("notes.txt")), QStringLiteral("notes.txt"));
    QTRY_VERIFY_WITH_TIMEOUT(!ThumbnailWorkBusy(), kWait);
    QCOMPARE(toolRuns(), captureRuns);

    // The pictures as they were made before they kept what the video is.
    m_form.reset();
    const QDir temp(DataFolder + QStringLiteral("temp"));
    const QStringList pngs = temp.entryList({QStringLiteral("*.png")}, QDir::Files);
    QCOMPARE(pngs.size(), 2);
    for (const QString &png : pngs)
        QVERIFY(WriteFile(temp.filePath(png), withoutInfoChunk(ReadFile(temp.filePath(png)))));

    newForm();
    listAndWait(dir);
    QCOMPARE(toolRuns(), captureRuns); // the pictures are taken from the cache
    QCOMPARE(hover(clip),
             QStringLiteral("clip.mp4\nSize: ") + FormatFileSize(QFileInfo(clip).size()));
    QTRY_COMPARE_WITH_TIMEOUT(hover(clip), full, kWait);
    QCOMPARE(toolRuns(), captureRuns + 1);
    const QStringList probe = RecordedCalls(m_log).constLast();
    QVERIFY2(probe.contains(clip) && !probe.join(u' ').contains(QStringLiteral(".png")),
             qPrintable(probe.join(u' ')));
    QCOMPARE(hover(clip), full);
    QTRY_VERIFY_WITH_TIMEOUT(!ThumbnailWorkBusy(), kWait);
    QCOMPARE(toolRuns(), captureRuns + 1);

    // The next start reads it from the picture.
    m_form.reset();
    newForm();
    listAndWait(dir);
    QCOMPARE(hover(clip), full);
    QTRY_VERIFY_WITH_TIMEOUT(!ThumbnailWorkBusy(), kWait);
    QCOMPARE(toolRuns(), captureRuns + 1);
}

QTEST_MAIN(TestThumbsInfo)
#include "test_thumbs_info.moc"
