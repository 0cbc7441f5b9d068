// Hover-scrub: frames of the videos on screen made after their pictures, in order and evenly
// spread, shown as the mouse moves across a picture, cached across windows, dropped when the
// video changes, and nothing made while the View menu's switch is off.
#include <QtTest>

#include <QAction>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QToolTip>

#include "core/appglobals.h"
#include "tests/common/testsupport.h"
#include "tests/thumbs/scrubramp.h"
#include "tests/thumbs/thumbsfixtures.h"
#include "thumbs/exitpolicy.h"
#include "thumbs/scrubframes.h"
#include "thumbs/thumbnailengine.h"
#include "ui/appform.h"
#include "ui/folderitemsmodel.h"
#include "ui/hoverscrub.h"

using namespace ThumbsFixtures;

namespace {
constexpr int kWait = 120000;

} // namespace

class TestThumbsScrub : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void framesFollowThePictureInOrder();
    void mouseAcrossThePictureShowsTheFrames();
    void cachedFramesComeBackWithoutTheTool();
    void changedVideoDropsItsFrames();
    void offInTheViewMenuMakesNothing();

private:
    void newForm(const QByteArray &settings = {});
    void showAndList(const QString &folder);
    QString folder(const QString &name);
    int scrubRuns() const;
    HoverScrub &scrub() const { return *m_form->Scrub; }
    int rowOf(const QString &name) const { return m_form->Items->rowOfPath(m_listed + name); }
    void moveMouse(const QPoint &at);

    std::unique_ptr<TAppForm> m_form;
    QString m_program;
    QString m_log;
    QString m_listed;
    int m_testNo = 0;
};

void TestThumbsScrub::initTestCase()
{
    InitTestEnvironment();
}

void TestThumbsScrub::init()
{
    ++m_testNo;
    AppRunning = true;
    m_program = TestRoot() + QStringLiteral("/prog %1").arg(m_testNo);
    QVERIFY(QDir().mkpath(m_program));
    SetProgramFolder(m_program);
    m_log = m_program + QStringLiteral("/calls");
    QVERIFY(WriteRecordingTool(m_program + QStringLiteral("/ffmpeg"), m_log));
}

void TestThumbsScrub::cleanup()
{
    QTRY_VERIFY_WITH_TIMEOUT(!ThumbnailWorkBusy(), kWait);
    m_form.reset();
}

void TestThumbsScrub::newForm(const QByteArray &settings)
{
    if (!settings.isEmpty())
        QVERIFY(WriteFile(m_program + QStringLiteral("/settings.ini"), settings));
    m_form = std::make_unique<TAppForm>();
    m_form->resize(800, 600);
}

QString TestThumbsScrub::folder(const QString &name)
{
    // Spaces, quotes and a "$(...)" in the folder's name: the tool's arguments stay a vector.
    const QString path =
        TestRoot() + QStringLiteral("/videos %1/it's $(x) %2/").arg(m_testNo).arg(name);
    QDir().mkpath(path);
    return path;
}

void TestThumbsScrub::showAndList(const QString &path)
{
    m_listed = path;
    m_form->SetStatusPanelText(3, QString());
    m_form->Edit1->setText(path);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QVERIFY(ListAndWait(*m_form));
    QTRY_VERIFY_WITH_TIMEOUT(m_form->StatusPanelText(3).startsWith("Elapsed Time: "), kWait);
}

int TestThumbsScrub::scrubRuns() const
{
    int runs = 0;
    for (const QStringList &call : RecordedCalls(m_log, true))
        runs += IsScrubCall(call);
    return runs;
}

void TestThumbsScrub::moveMouse(const QPoint &at)
{
    QWidget *viewport = m_form->ListView1->viewport();
    QMouseEvent move(QEvent::MouseMove, QPointF(at), viewport->mapToGlobal(QPointF(at)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
}

void TestThumbsScrub::framesFollowThePictureInOrder()
{
    const QString dir = folder(QStringLiteral("order"));
    QVERIFY(MakeRamp(dir + QStringLiteral("ramp ü.mp4"), 5));
    newForm();
    showAndList(dir);
    const QString video = dir + QStringLiteral("ramp ü.mp4");
    QTRY_VERIFY_WITH_TIMEOUT(!scrub().Frames().Strip(video).isNull(), kWait);

    // One run of the tool for every frame, after the picture's own run.
    const QList<QStringList> calls = RecordedCalls(m_log, true);
    QCOMPARE(scrubRuns(), 1);
    QVERIFY(!IsScrubCall(calls.first()));
    QVERIFY(IsScrubCall(calls.last()));
    // A short video is read once (what its picture's run told of it reached the frames' run).
    QCOMPARE(calls.last().count(QStringLiteral("-i")), 1);

    const QImage strip = scrub().Frames().Strip(video);
    QCOMPARE(strip.height(), m_form->Items->cellPixels());
    QCOMPARE(strip.width(), kScrubSteps * strip.height());
    // Each tile is the key frame at or before its even point: 0, 0.5, 1.0 ... seconds, so the
    // luma climbs by 20 from tile to tile (about 23 grey steps once turned into full-range RGB).
    for (int i = 0; i < kScrubSteps; ++i) {
        const double expected = RampGrey(20 + 20 * i);
        QVERIFY2(qAbs(TileBrightness(strip, i) - expected) < 8,
                 qPrintable(QStringLiteral("tile %1: %2").arg(i).arg(TileBrightness(strip, i))));
    }
    const int number = m_form->Thumbnails->FindThumbnail(video);
    QVERIFY(QFileInfo::exists(ScrubFilePath(m_form->ThumbnailFolder(), number)));
}

void TestThumbsScrub::mouseAcrossThePictureShowsTheFrames()
{
    const QString dir = folder(QStringLiteral("mouse"));
    QVERIFY(MakeRamp(dir + QStringLiteral("ramp.mp4"), 5));
    newForm();
    showAndList(dir);
    const QString video = dir + QStringLiteral("ramp.mp4");
    QTRY_VERIFY_WITH_TIMEOUT(!scrub().Frames().Strip(video).isNull(), kWait);
    const int row = rowOf(QStringLiteral("ramp.mp4"));
    QListView *list = m_form->ListView1;
    const QModelIndex index = m_form->Items->index(row);
    const QRect cell = list->visualRect(index);
    const int side = list->iconSize().height();
    const QRect square((cell.width() - side) / 2 + cell.x(), cell.y() + 4, side, side);
    const QPoint middle = square.center();
    const QImage before = list->viewport()->grab().toImage();
    const double pictureGrey = qGray(before.pixel(middle));

    // From the left edge to the right edge: frames from the start to the end, in order.
    int last = -1;
    double lastGrey = 0;
    for (int x = square.left(); x <= square.right(); x += side / kScrubSteps) {
        moveMouse(QPoint(x, middle.y()));
        const int frame = scrub().ShownFrame(row);
        QVERIFY(frame >= last);
        QVERIFY(frame >= 0);
        if (frame != last) {
            const QImage shown = list->viewport()->grab().toImage();
            const double grey = qGray(shown.pixel(middle));
            QVERIFY2(grey > lastGrey, qPrintable(QStringLiteral("frame %1").arg(frame)));
            lastGrey = grey;
        }
        last = frame;
    }
    QCOMPARE(last, kScrubSteps - 1);
    // The mark at the cell's bottom runs nearly to its end at the last frame.
    const QColor mark = list->palette().color(QPalette::Active, QPalette::Highlight);
    const QImage atEnd = list->viewport()->grab().toImage();
    const QPoint markStart(cell.left() + 4, cell.bottom() - 1);
    const QPoint markNearEnd(cell.left() + cell.width() * 8 / 10, cell.bottom() - 1);
    QCOMPARE(atEnd.pixelColor(markStart), mark);
    QCOMPARE(atEnd.pixelColor(markNearEnd), mark);
    QVERIFY(before.pixelColor(markStart) != mark);
    QVERIFY(qAbs(lastGrey - pictureGrey) > 40); // the last frame is not the picture
    // The tooltip still comes when the mouse rests.
    QHelpEvent help(QEvent::ToolTip, middle, list->viewport()->mapToGlobal(middle));
    QApplication::sendEvent(list->viewport(), &help);
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY(QToolTip::text().contains(QStringLiteral("ramp.mp4")));
    QToolTip::hideText();

    // Leaving the cell brings the picture back.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(list->viewport(), &leave);
    QCOMPARE(scrub().ShownFrame(row), -1);
    QCOMPARE(list->viewport()->grab().toImage(), before);
}

void TestThumbsScrub::cachedFramesComeBackWithoutTheTool()
{
    const QString dir = folder(QStringLiteral("cache"));
    QVERIFY(MakeRamp(dir + QStringLiteral("a.mp4"), 3));
    QVERIFY(MakeRamp(dir + QStringLiteral("b.mp4"), 4));
    newForm();
    showAndList(dir);
    QTRY_VERIFY_WITH_TIMEOUT(!scrub().Frames().Strip(dir + "a.mp4").isNull() &&
                                 !scrub().Frames().Strip(dir + "b.mp4").isNull(),
                             kWait);
    const QImage made = scrub().Frames().Strip(dir + "b.mp4");
    QTRY_VERIFY_WITH_TIMEOUT(!ThumbnailWorkBusy(), kWait);
    const int callsBefore = int(RecordedCalls(m_log, true).size());
    QCOMPARE(scrubRuns(), 2);

    // A new window, as after a restart: the strips are read back, the tool is not run.
    m_form.reset();
    newForm();
    showAndList(dir);
    QTRY_VERIFY_WITH_TIMEOUT(!scrub().Frames().Strip(dir + "a.mp4").isNull() &&
                                 !scrub().Frames().Strip(dir + "b.mp4").isNull(),
                             kWait);
    QCOMPARE(scrub().Frames().ToolRuns(), 0);
    QCOMPARE(scrub().Frames().CacheReads(), 2);
    QCOMPARE(int(RecordedCalls(m_log, true).size()), callsBefore);
    QCOMPARE(scrub().Frames().Strip(dir + "b.mp4"), made);
}

void TestThumbsScrub::changedVideoDropsItsFrames()
{
    const QString dir = folder(QStringLiteral("change"));
    const QString video = dir + QStringLiteral("v.mp4");
    QVERIFY(MakeRamp(video, 3));
    newForm();
    showAndList(dir);
    QTRY_VERIFY_WITH_TIMEOUT(!scrub().Frames().Strip(video).isNull(), kWait);
    const int oldNumber = m_form->Thumbnails->FindThumbnail(video);
    const QString oldStrip = ScrubFilePath(m_form->ThumbnailFolder(), oldNumber);
    QVERIFY(QFileInfo::exists(oldStrip));
    QTRY_VERIFY_WITH_TIMEOUT(!ThumbnailWorkBusy(), kWait);
    m_form.reset();

    // The video is replaced by a longer one: a new picture, new frames, the old strip gone.
    QVERIFY(MakeRamp(video, 5));
    newForm();
    showAndList(dir);
    QTRY_VERIFY_WITH_TIMEOUT(scrub().Frames().ToolRuns() == 1, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!scrub().Frames().Strip(video).isNull(), kWait);
    const int newNumber = m_form->Thumbnails->FindThumbnail(video);
    QVERIFY(newNumber != oldNumber);
    QVERIFY(QFileInfo::exists(ScrubFilePath(m_form->ThumbnailFolder(), newNumber)));
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(oldStrip), kWait);
    // The last tile is the new video's end, brighter than the old one's could be.
    const QImage strip = scrub().Frames().Strip(video);
    QVERIFY(TileBrightness(strip, kScrubSteps - 1) > RampGrey(20 + 40 * 3) + 10);
}

void TestThumbsScrub::offInTheViewMenuMakesNothing()
{
    const QString dir = folder(QStringLiteral("off"));
    QVERIFY(MakeRamp(dir + QStringLiteral("v.mp4"), 3));
    newForm();
    QVERIFY(m_form->HoverScrub1->isChecked()); // on by default
    m_form->HoverScrub1->trigger();
    QVERIFY(!m_form->HoverScrub1->isChecked());
    QVERIFY(ReadFile(DataFolder + "settings.ini").contains("HoverScrub=0"));
    m_form.reset();

    // Remembered: the next window starts with it off and makes no frames once the pictures
    // are in.
    newForm();
    QVERIFY(!m_form->HoverScrub1->isChecked());
    QSignalSpy asked(m_form->Scrub, &HoverScrub::Asked);
    showAndList(dir);
    QVERIFY(m_form->Items->picturedCount() == 1);
    m_form->Scrub->AskForScreen();
    QVERIFY(!asked.isEmpty());
    for (const QList<QVariant> &call : asked)
        QCOMPARE(call.at(0).toInt(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!ThumbnailWorkBusy(), kWait);
    QCOMPARE(scrubRuns(), 0);
    QVERIFY(!QDir(ScrubFolder(m_form->ThumbnailFolder())).exists() ||
            QDir(ScrubFolder(m_form->ThumbnailFolder())).isEmpty());

    // Turned on again, the frames of the screen come.
    m_form->HoverScrub1->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!scrub().Frames().Strip(dir + "v.mp4").isNull(), kWait);
    QCOMPARE(scrubRuns(), 1);
}

QTEST_MAIN(TestThumbsScrub)
#include "test_thumbs_scrub.moc"
