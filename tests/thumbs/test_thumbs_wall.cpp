// The wall over a big collection: a folder bigger than the cache's limit stays cached whole, the
// limit is a setting, the zoom, sharper pictures for bigger cells, the folder on screen as it
// changes, and "Change Thumbnail Time..." only for videos.
#include <QtTest>

#include <QAction>
#include <QImage>
#include <QInputDialog>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>

#include "core/appglobals.h"
#include "tests/common/testsupport.h"
#include "tests/thumbs/thumbsfixtures.h"
#include "thumbs/exitpolicy.h"
#include "thumbs/thumbnailengine.h"
#include "ui/appform.h"
#include "ui/folderitemsmodel.h"

using namespace ThumbsFixtures;

namespace {
constexpr int kWait = 120000;
} // namespace

class TestThumbsWall : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void folderBiggerThanTheLimitStaysCachedWhole();
    void changeThumbnailTimeWantsAVideo();
    void zoomCommands_data();
    void zoomCommands();
    void zoomInCapturesSharperPictures();
    void zoomRoundTripDrawsTheSame();
    void folderOnScreenFollowsItsFiles();

private:
    // A program folder with a tool: the fast stand-in (a ready PNG for every output) or the
    // recording one over real ffmpeg. The window over it.
    void newForm(bool fastTool, const QByteArray &settings = {});
    void listAndWait(const QString &folder);
    int toolRuns() const;
    QString folder(const QString &name);
    int rowOf(const QString &name) const { return m_form->Items->rowOfPath(m_listed + name); }

    std::unique_ptr<TAppForm> m_form;
    QString m_sample;
    QString m_program;
    QString m_log;
    QString m_listed;
    int m_testNo = 0;
};

void TestThumbsWall::initTestCase()
{
    InitTestEnvironment();
    m_sample = TestRoot() + QStringLiteral("/sample.mp4");
    QVERIFY(MakeVideo(m_sample, 1));
}

void TestThumbsWall::init()
{
    ++m_testNo;
    AppRunning = true;
}

void TestThumbsWall::cleanup()
{
    QTRY_VERIFY_WITH_TIMEOUT(!ThumbnailWorkBusy(), kWait);
    m_form.reset();
}

void TestThumbsWall::newForm(bool fastTool, const QByteArray &settings)
{
    m_program = TestRoot() + QStringLiteral("/prog %1").arg(m_testNo);
    QVERIFY(QDir().mkpath(m_program));
    SetProgramFolder(m_program);
    m_log = m_program + QStringLiteral("/calls");
    if (fastTool) {
        // Every ".png" argument gets a ready 128-pixel picture; each run leaves one line.
        const QString ready = m_program + QStringLiteral("/ready.png");
        QImage picture(128, 128, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(ready));
        QVERIFY(WriteScript(m_program + QStringLiteral("/ffmpeg"),
                            QStringLiteral("echo run >> %1\n"
                                           "for a in \"$@\"; do case \"$a\" in *.png) cp %2 "
                                           "\"$a\";; esac; done\n")
                                .arg(ShellQuoted(m_log), ShellQuoted(ready))));
    } else {
        QVERIFY(WriteRecordingTool(m_program + QStringLiteral("/ffmpeg"), m_log));
    }
    if (!settings.isEmpty())
        QVERIFY(WriteFile(m_program + QStringLiteral("/settings.ini"), settings));
    m_form = std::make_unique<TAppForm>();
    m_form->resize(800, 600);
}

QString TestThumbsWall::folder(const QString &name)
{
    const QString path = TestRoot() + QStringLiteral("/videos%1/%2/").arg(m_testNo).arg(name);
    QDir().mkpath(path);
    return path;
}

void TestThumbsWall::listAndWait(const QString &path)
{
    m_listed = path;
    m_form->SetStatusPanelText(3, QString());
    m_form->Edit1->setText(path);
    QVERIFY(ListAndWait(*m_form));
    QTRY_VERIFY_WITH_TIMEOUT(m_form->StatusPanelText(3).startsWith("Elapsed Time: "), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!ThumbnailWorkBusy(), kWait);
}

int TestThumbsWall::toolRuns() const
{
    QFile log(m_log);
    if (QFileInfo(m_log).isDir())
        return int(RecordedCalls(m_log).size());
    return log.open(QIODevice::ReadOnly) ? int(log.readAll().count('\n')) : 0;
}

// Found: the cache kept the newest 1000 pictures, so a folder of 2000 was never cached and F5
// right after its first listing captured 1000 videos again.
void TestThumbsWall::folderBiggerThanTheLimitStaysCachedWhole()
{
    newForm(true);
    const QString big = folder(QStringLiteral("big"));
    for (int i = 0; i < 2000; ++i)
        QVERIFY(WriteFile(big + QStringLiteral("clip %1.mp4").arg(i, 4, 10, QChar('0')), "v"));
    listAndWait(big);
    QVERIFY(toolRuns() > 0);
    const int firstVisit = toolRuns();
    listAndWait(big); // F5
    QCOMPARE(toolRuns(), firstVisit);
    QCOMPARE(ReadFile(DataFolder + "thumbnails.txt").count('\n'), 2000);

    // The limit is the user's: raised above what five more folders bring, the big folder
    // survives them.
    DialogAnswerer answer([](QWidget *dialog) {
        auto *input = qobject_cast<QInputDialog *>(dialog);
        QCOMPARE(input->windowTitle(), QStringLiteral("Change Thumbnail Limit"));
        QVERIFY(input->labelText().contains(QStringLiteral("2000 pictures")));
        QCOMPARE(input->textValue(), QStringLiteral("1000"));
        input->setTextValue(QStringLiteral("2500"));
        input->accept();
    });
    m_form->ChangeThumbnailLimit1Click();
    QCOMPARE(answer.seen.size(), 1);
    QVERIFY(ReadFile(DataFolder + "settings.ini").contains("ThumbnailLimit=2500\r\n"));
    for (int f = 0; f < 5; ++f) {
        const QString other = folder(QStringLiteral("other%1").arg(f));
        for (int i = 0; i < 100; ++i)
            QVERIFY(WriteFile(other + QStringLiteral("o%1.mp4").arg(i), "v"));
        listAndWait(other);
    }
    const int beforeReturn = toolRuns();
    listAndWait(big);
    QCOMPARE(toolRuns(), beforeReturn);
    // The next program start takes the limit from settings.ini.
    m_form = std::make_unique<TAppForm>();
    QCOMPARE(m_form->Thumbnails->ThumbnailLimit(), 2500);
}

// Found: "Change Thumbnail Time..." with nothing selected did nothing and said nothing.
void TestThumbsWall::changeThumbnailTimeWantsAVideo()
{
    newForm(true);
    const QString dir = folder(QStringLiteral("time"));
    QVERIFY(WriteFile(dir + "v.mp4", "v"));
    QVERIFY(WriteFile(dir + "notes.txt", "x"));
    listAndWait(dir);
    QVERIFY(!m_form->ChangeThumbnailTime1->isEnabled());
    m_form->ListView1->setCurrentIndex(m_form->Items->index(rowOf("notes.txt")));
    QVERIFY(!m_form->ChangeThumbnailTime1->isEnabled());
    {
        DialogAnswerer answer;
        m_form->ChangeThumbnailTime1Click(); // a caller that skips the menu asks nothing
        QCOMPARE(answer.seen.size(), 0);
    }
    m_form->ListView1->selectionModel()->select(m_form->Items->index(rowOf("v.mp4")),
                                                QItemSelectionModel::Select);
    QVERIFY(m_form->ChangeThumbnailTime1->isEnabled());
    m_form->ListView1->clearSelection();
    QVERIFY(!m_form->ChangeThumbnailTime1->isEnabled());
}

void TestThumbsWall::zoomCommands_data()
{
    QTest::addColumn<QList<int>>("keys"); // key codes with Ctrl; 0: a wheel notch up, 1: down
    QTest::addColumn<int>("cell");
    QTest::newRow("Ctrl+plus") << QList<int>{Qt::Key_Plus} << 160;
    QTest::newRow("Ctrl+equal") << QList<int>{Qt::Key_Equal} << 160;
    QTest::newRow("Ctrl+minus") << QList<int>{Qt::Key_Minus} << 112;
    QTest::newRow("Ctrl+0 after zooming")
        << QList<int>{Qt::Key_Plus, Qt::Key_Plus, Qt::Key_0} << 128;
    QTest::newRow("wheel up") << QList<int>{0} << 160;
    QTest::newRow("wheel down twice") << QList<int>{1, 1} << 96;
    QTest::newRow("no larger than 512") << QList<int>(20, Qt::Key_Plus) << 512;
    QTest::newRow("no smaller than 64") << QList<int>(20, 1) << 64;
}

void TestThumbsWall::zoomCommands()
{
    QFETCH(QList<int>, keys);
    QFETCH(int, cell);
    newForm(true);
    m_form->show();
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    const QString dir = folder(QStringLiteral("zoom"));
    QVERIFY(WriteFile(dir + "v.mp4", "v"));
    listAndWait(dir);
    QCOMPARE(m_form->ListView1->iconSize(), QSize(128, 128));
    m_form->ListView1->setFocus();
    QWidget *viewport = m_form->ListView1->viewport();
    for (int key : keys) {
        if (key > 1) {
            QTest::keyClick(m_form->ListView1, Qt::Key(key), Qt::ControlModifier);
            continue;
        }
        const QPoint at = viewport->rect().center();
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, key == 0 ? 120 : -120),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    }
    // At once, before the zoom has settled.
    QCOMPARE(m_form->Zoom(), cell);
    QCOMPARE(m_form->ListView1->iconSize(), QSize(cell, cell));
    QCOMPARE(m_form->ListView1->gridSize().width(), cell + 22);
    QCOMPARE(m_form->Items->cellPixels(), m_form->CellPixels());
    // Remembered once settled, and taken up by the next start.
    if (cell != 128)
        QTRY_VERIFY(
            ReadFile(DataFolder + "settings.ini").contains("Zoom=" + QByteArray::number(cell)));
    QTRY_VERIFY_WITH_TIMEOUT(!ThumbnailWorkBusy(), kWait);
    m_form = std::make_unique<TAppForm>();
    QCOMPARE(m_form->Zoom(), cell);
    QCOMPARE(m_form->ListView1->iconSize(), QSize(cell, cell));
}

// Found: on a screen with a scale factor of 2, or in a bigger cell, the pictures were soft: they
// had 128 pixels whatever the cell showed.
void TestThumbsWall::zoomInCapturesSharperPictures()
{
    newForm(false, "[Settings]\r\nThumbnailSize=128\r\n");
    const QString dir = folder(QStringLiteral("sharp"));
    QVERIFY(QFile::copy(m_sample, dir + "a.mp4"));
    QVERIFY(QFile::copy(m_sample, dir + "b.mp4"));
    listAndWait(dir);
    QCOMPARE(toolRuns(), 1);
    const int before = m_form->FindThumbnail(dir + "a.mp4");
    const QString png = DataFolder + QStringLiteral("temp/%1.png").arg(before);
    QCOMPARE(QImage(png).width(), 128);
    const auto shownWidth = [&](const QString &name) {
        const QPixmap picture = m_form->Items->picture(rowOf(name));
        return std::max(picture.width(), picture.height());
    };
    QCOMPARE(shownWidth("a.mp4"), m_form->CellPixels());

    m_form->SetZoom(256);
    // Captured again at the cell's pixels; the bigger picture replaces the smaller one.
    QTRY_VERIFY_WITH_TIMEOUT(m_form->FindThumbnail(dir + "a.mp4") != before, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(shownWidth("b.mp4"), m_form->CellPixels(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!ThumbnailWorkBusy(), kWait);
    const int after = m_form->FindThumbnail(dir + "a.mp4");
    QCOMPARE(QImage(DataFolder + QStringLiteral("temp/%1.png").arg(after)).width(),
             m_form->CellPixels());
    QVERIFY(!QFile::exists(png));
    QCOMPARE(shownWidth("a.mp4"), m_form->CellPixels());
    const int runs = toolRuns();
    QVERIFY(runs > 1);

    // Back to a smaller cell, and in again: the pictures in hand and in the cache will do.
    m_form->SetZoom(128);
    m_form->SetZoom(256);
    listAndWait(dir);
    QCOMPARE(toolRuns(), runs);
    // "Change Thumbnail Size..." stays the least a picture is captured at.
    QCOMPARE(m_form->CaptureSize(), QString::number(m_form->CellPixels()));
    m_form->ThumbnailSize = QStringLiteral("1000");
    QCOMPARE(m_form->CaptureSize(), QStringLiteral("1000"));
}

// Found: after Ctrl+plus the captions were cut in half, and after Ctrl+0 the pictures stayed
// drawn at the bigger size over their neighbours until F5.
void TestThumbsWall::zoomRoundTripDrawsTheSame()
{
    newForm(true);
    m_form->show();
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    const QString dir = folder(QStringLiteral("round trip"));
    for (int i = 0; i < 6; ++i)
        QVERIFY(WriteFile(dir + QStringLiteral("a long name of clip number %1.mp4").arg(i), "v"));
    QVERIFY(WriteFile(dir + "notes.txt", "x"));
    QVERIFY(QDir().mkpath(dir + "sub folder"));
    listAndWait(dir);
    m_form->ListView1->setFocus();
    const auto shot = [&] { return m_form->ListView1->viewport()->grab().toImage(); };
    QTRY_VERIFY(shot() == shot()); // laid out
    const QImage before = shot();

    QTest::keyClick(m_form->ListView1, Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyClick(m_form->ListView1, Qt::Key_Plus, Qt::ControlModifier);
    QTRY_VERIFY(shot() != before);
    // Every caption shows whole at the bigger size: its two lines fit under the picture.
    const QModelIndex first = m_form->Items->index(rowOf("a long name of clip number 0.mp4"));
    const QRect cell = m_form->ListView1->visualRect(first);
    QVERIFY(cell.height() >= m_form->Zoom() + 2 * m_form->ListView1->fontMetrics().lineSpacing());
    QVERIFY(cell.width() <= m_form->ListView1->gridSize().width());
    // Listed again at the bigger size, then back: nothing keeps the bigger cells.
    listAndWait(dir);
    m_form->ListView1->setFocus();
    QTest::keyClick(m_form->ListView1, Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(m_form->Zoom(), 128);
    QTRY_COMPARE(shot(), before);
}

// Found: a video copied into the folder on screen was still missing 10 s later; only F5
// showed it.
void TestThumbsWall::folderOnScreenFollowsItsFiles()
{
    newForm(false);
    const QString dir = folder(QStringLiteral("live"));
    QVERIFY(QFile::copy(m_sample, dir + "b.mp4"));
    QVERIFY(WriteFile(dir + "notes.txt", "x"));
    QVERIFY(WriteFile(dir + "old name.txt", "x"));
    QVERIFY(QDir().mkpath(dir + "sub"));
    listAndWait(dir);
    const quint64 generation = m_form->Items->generation();
    m_form->ListView1->selectionModel()->select(m_form->Items->index(rowOf("notes.txt")),
                                                QItemSelectionModel::Select);
    const int runs = toolRuns();

    // A new video, a rename, a removal, and a file in a sub-folder.
    QVERIFY(QFile::copy(m_sample, dir + "a.mp4"));
    QVERIFY(QFile::rename(dir + "old name.txt", dir + "new name.txt"));
    QVERIFY(QFile::remove(dir + "b.mp4"));
    QVERIFY(WriteFile(dir + "sub/deep.mp4", "v"));
    QTRY_VERIFY_WITH_TIMEOUT(rowOf("a.mp4") >= 0 && rowOf("b.mp4") < 0 &&
                                 rowOf("new name.txt") >= 0 && rowOf("old name.txt") < 0,
                             5000);
    QCOMPARE(m_form->Items->count(), 4);
    QCOMPARE(rowOf("a.mp4"), 1); // in its place of the order: after the folder
    QCOMPARE(m_form->Items->item(0).caption, QStringLiteral("sub"));
    QTRY_VERIFY_WITH_TIMEOUT(m_form->Items->item(rowOf("a.mp4")).state == PictureState::Pictured,
                             kWait);
    QCOMPARE(m_form->Items->generation(), generation); // no new listing
    const std::vector<int> selected = m_form->SelectedRows();
    QCOMPARE(selected.size(), size_t(1));
    QCOMPARE(m_form->Items->item(selected[0]).caption, QStringLiteral("notes.txt"));
    QCOMPARE(m_form->StatusPanelText(0), QStringLiteral("4 items"));
    QTRY_VERIFY_WITH_TIMEOUT(!ThumbnailWorkBusy(), kWait);
    QCOMPARE(toolRuns(), runs + 1);

    // A video replaced under its name gets a new picture.
    const int number = m_form->FindThumbnail(dir + "a.mp4");
    QVERIFY(MakeVideo(m_program + "/other.mp4", 2, QStringLiteral("96x54")));
    QVERIFY(QFile::copy(m_program + "/other.mp4", dir + "a.tmp"));
    QVERIFY(QFile::remove(dir + "a.mp4"));
    QVERIFY(QFile::rename(dir + "a.tmp", dir + "a.mp4"));
    QTRY_VERIFY_WITH_TIMEOUT(m_form->FindThumbnail(dir + "a.mp4") > number, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!ThumbnailWorkBusy(), kWait);
    QVERIFY(m_form->Items->item(rowOf("a.mp4")).state == PictureState::Pictured);
    QCOMPARE(m_form->Items->generation(), generation);
}

QTEST_MAIN(TestThumbsWall)
#include "test_thumbs_wall.moc"
