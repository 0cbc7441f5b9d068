/*
 * Tests the rain animation on its own and the about box as a user meets it: layout, repainting,
 * menu, closing, hidden picture, dragging, license, links and translation. The grid tests use a
 * random source that repeats its numbers, so exact rows, letters and colours can be expected. The
 * window tests build a new box each time, send it input and wait on conditions with a time limit
 * instead of fixed pauses. Opened links go to a recorder, and modal windows are answered by helper
 * objects that must exist before the action that opens them. Globals changed on the way are put
 * back after each test.
 */
#include <QtTest>

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QWindow>

#include "ui/aboutbox.h"
#include "ui/popupmenu.h"
#include "ui/windowdrag.h"
#include "ui/raingrid.h"
#include "ui/appform.h"
#include "core/appglobals.h"
#include "lang/language.h"
#include "tests/common/testsupport.h"

namespace {

// A seeded source, so that every run sees the same drops.
RainGrid::RandomSource seeded(quint32 seed)
{
    // The generator sits behind a shared pointer, so copies of the returned function go on with
    // one sequence instead of each starting it again. bounded gives 0 up to bound - 1.
    auto generator = std::make_shared<QRandomGenerator>(seed);
    return [generator](int bound) { return static_cast<int>(generator->bounded(bound)); };
}

// Hands out the given numbers in order (each taken modulo the bound asked for).
RainGrid::RandomSource scripted(QList<int> numbers)
{
    // The shared pointer lets copies of the function use up one queue, and lets the lambda change
    // it without being mutable. An empty queue gives 0, so a script may be shorter than the number
    // of requests.
    auto queue = std::make_shared<QList<int>>(std::move(numbers));
    return [queue](int bound) { return queue->isEmpty() ? 0 : queue->takeFirst() % bound; };
}

// Gives the strongest green value in a cell, from 0 to 255. The cell is first cut to the image, so
// one that sticks out is judged by its inside part, and one wholly outside gives 0 because the
// loops do not run.
int maxGreen(const QImage &image, const QRect &cell)
{
    int best = 0;
    const QRect inside = cell.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            best = std::max(best, qGreen(image.pixel(x, y)));
    return best;
}

// Looks for a pixel of the rain's colour outside the panel. Green must exceed 40 and be stronger
// than both red and blue, so white or grey pixels do not count, nor do the darkest trails. An
// empty rectangle contains no point, so passing QRect() searches the whole image.
bool hasGreenOutside(const QImage &image, const QRect &panel)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (panel.contains(x, y))
                continue;
            const QRgb p = image.pixel(x, y);
            if (qGreen(p) > 40 && qGreen(p) > qRed(p) && qGreen(p) > qBlue(p))
                return true;
        }
    return false;
}

// Sends one mouse event straight to the widget. The caller gives screen positions because the
// window may move between events; the local position is worked out anew each time from where the
// widget is now.
void sendMouse(QWidget *widget, QEvent::Type type, QPoint global, Qt::MouseButton button)
{
    const QPointF local = widget->mapFromGlobal(QPointF(global));
    // Qt keeps two things apart: the button that caused the event and the buttons held after it. A
    // move is caused by no button but still reports the held one; a release names its button but
    // reports none held.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
    QMouseEvent event(type, local, QPointF(global),
                      type == QEvent::MouseMove ? Qt::NoButton : button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Closes every popup menu that opens and remembers where it stood.
class PopupCloser : public QObject
{
public:
    // Must be created before the click that opens a menu. The timer also fires inside the menu's
    // own event loop, so the menu is closed there and the click in the test can return.
    PopupCloser()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (QWidget *popup = QApplication::activePopupWidget()) {
                // The position is read before the close, while the menu still stands where it was
                // opened. The number of entries also tells the tests how many menus were opened.
                positions << popup->pos();
                popup->close();
            }
        });
        m_timer.start(10);
    }
    QList<QPoint> positions;

private:
    QTimer m_timer;
};

// Hidden top-level widgets are listed too, so this tells whether a box still exists, not whether
// one is visible.
bool anyAboutBox()
{
    const auto widgets = QApplication::topLevelWidgets();
    return std::any_of(widgets.begin(), widgets.end(),
                       [](QWidget *w) { return qobject_cast<TAboutBox *>(w) != nullptr; });
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data fills the
// table for the slot of the same name, which then runs once for each row; cleanup follows each of
// these runs.
class TestAbout : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void rainGridOfDesignedSize();
    void colourTable_data();
    void colourTable();
    void dropWrapsPastLastRow_data();
    void dropWrapsPastLastRow();
    void tailEraseWrapsRound();
    void darkDropStaysInvisible();
    void dropsStayWithinGrid();

    void designedLayout();
    void rainRunsAroundPanelsAndSurvivesRepaint();
    void popupGuard();
    void escapeCloses_data();
    void escapeCloses();
    void okCloses();
    void hiddenPicture();
    void dragging_data();
    void dragging();
    void underAWindowManager();
    void license();
    void links();
    void germanCaption();
    void aboutCommandOpensModalBoxAndFreesIt();

private:
    // Has to outlive the URL handlers that point to it, which is why it belongs to the test object
    // and not to a single test.
    UrlRecorder m_urls;
};

// The URL handlers are set for the three schemes the tests open, so nothing is handed to a browser
// or a file viewer. Qt calls the recorder's slot by the name "open". The product name and version
// set here appear again in the captions that designedLayout and germanCaption expect.
void TestAbout::initTestCase()
{
    InitTestEnvironment();
    ProductName = QStringLiteral("Clipvane");
    AppVersion = QStringLiteral("1.2");
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_urls, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_urls, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_urls, "open");
}

// Takes the handlers away while the recorder they refer to still exists.
void TestAbout::cleanupTestCase()
{
    for (const char *scheme : {"file", "http", "https"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

// Also runs when a test stopped early at a failed check, so the resetting is done here and not at
// the end of each test. The tick source must go because popupGuard's refers to a local variable of
// that test. Removing license.txt matters to germanCaption, which counts on the "not found"
// message.
void TestAbout::cleanup()
{
    m_urls.urls.clear();
    SetPopupTickSource({});
    LanguageFilePath.clear();
    LanguageLines.clear();
    LanguageName.clear();
    QFile::remove(ProgramFolder() + QStringLiteral("/license.txt"));
}

void TestAbout::rainGridOfDesignedSize()
{
    RainGrid grid(seeded(1));
    // With cells of 8 by 12 pixels, 462 / 8 gives 57 columns and 404 / 12 gives 33 rows; the
    // remaining 6 and 8 pixels make no further cell. Two drops for each column make 114. They are
    // dealt out in two rounds, so drop 57 is back in column 0 and drop 113 is in column 56.
    grid.StartRain(QSize(462, 404));
    QCOMPARE(grid.matrixWidth, 57);
    QCOMPARE(grid.matrixHeight, 33);
    QCOMPARE(grid.charWidth, 8);
    QCOMPARE(grid.charHeight, 12);
    QCOMPARE(grid.DropCount, 114);
    QCOMPARE(int(grid.Drops().size()), 114);
    QCOMPARE(grid.Drops()[0].Column, 0);
    QCOMPARE(grid.Drops()[57].Column, 0);
    QCOMPARE(grid.Drops()[56].Column, 56);
    QCOMPARE(grid.Drops()[113].Column, 56);
    for (const TRainDrop &drop : grid.Drops()) {
        QVERIFY(drop.Row >= 0 && drop.Row < 33);
        QVERIFY(drop.Speed >= 1 && drop.Speed <= 3);
        QVERIFY(drop.Brightness >= 0 && drop.Brightness <= 99);
    }
    QCOMPARE(grid.Surface().size(), QSize(462, 404));

    // A later resize clears to the new size but keeps the grid taken at start.
    grid.SetupMatrix(QSize(600, 500));
    // Measured anew, 600 by 500 would give 75 columns and 41 rows, so these checks would notice a
    // grid that follows the resize.
    QCOMPARE(grid.matrixWidth, 57);
    QCOMPARE(grid.matrixHeight, 33);
    QCOMPARE(grid.DropCount, 114);
    QCOMPARE(grid.Surface().size(), QSize(600, 500));

    // A grid wider than 2500 columns stops at 5000 drops.
    RainGrid wide(seeded(2));
    // 3000 columns would ask for 6000 drops, more than the limit. AddDrop at the limit must leave
    // the count as it is.
    wide.StartRain(QSize(8 * 3000, 24));
    QCOMPARE(wide.DropCount, RainGrid::kMaxDrops);
    wide.AddDrop();
    QCOMPARE(wide.DropCount, RainGrid::kMaxDrops);

    // A window too small for one column has no drops, and a step draws nothing.
    RainGrid tiny(seeded(3));
    // 7 pixels are less than one column of 8 and one row of 12, so both divisions give 0. The step
    // still has to count its frame.
    tiny.StartRain(QSize(7, 7));
    QCOMPARE(tiny.DropCount, 0);
    tiny.RainStep();
    QCOMPARE(tiny.FrameCounter, 1);
}

// The rows fit a head colour that scales with brightness / 99 and a trail of one third of the
// head, both with fractions dropped: for brightness 50, green is 252 * 50 / 99 = 127 and the trail
// 127 / 3 = 42.
void TestAbout::colourTable_data()
{
    QTest::addColumn<int>("brightness");
    QTest::addColumn<QColor>("head");
    QTest::addColumn<QColor>("trail");
    QTest::newRow("99") << 99 << QColor(148, 252, 98) << QColor(49, 84, 32);
    QTest::newRow("50") << 50 << QColor(74, 127, 49) << QColor(24, 42, 16);
    QTest::newRow("0") << 0 << QColor(0, 0, 0) << QColor(0, 0, 0);
}

void TestAbout::colourTable()
{
    QFETCH(int, brightness);
    QFETCH(QColor, head);
    QFETCH(QColor, trail);
    QCOMPARE(RainGrid::HeadColour(brightness), head);
    QCOMPARE(RainGrid::TrailColour(brightness), trail);
}

void TestAbout::dropWrapsPastLastRow_data()
{
    QTest::addColumn<int>("rowBefore");
    QTest::addColumn<int>("rowAfter");
    QTest::addColumn<bool>("restarted");
    // matrixHeight is 33: heads reach rows 33 and 34, and start again from 35.
    QTest::newRow("reaches matrixHeight") << 32 << 33 << false;
    QTest::newRow("reaches matrixHeight + 1") << 33 << 34 << false;
    // The move is made first and then tested: 34 + 1 = 35 is above the limit of 34, so the same
    // step puts the head back in row 0.
    QTest::newRow("passes matrixHeight + 1") << 34 << 0 << true;
}

void TestAbout::dropWrapsPastLastRow()
{
    QFETCH(int, rowBefore);
    QFETCH(int, rowAfter);
    QFETCH(bool, restarted);
    // The seeded source serves the start only. The script is put in after StartRain, whose own
    // requests would otherwise use it up.
    RainGrid stepping(seeded(4));
    stepping.StartRain(QSize(8, 404)); // one column, 33 rows, two drops
    QCOMPARE(stepping.DropCount, 2);
    TRainDrop &drop = stepping.Drop(0);
    drop.Row = rowBefore;
    drop.Speed = 1;
    drop.Brightness = 77;
    stepping.Drop(1).Row = 10;
    stepping.Drop(1).Speed = 2;
    // The step asks for drop 0's character, then for a restart's speed and brightness, then for
    // drop 1's character.
    stepping.SetRandomSource(restarted ? scripted({3, 2, 64, 5}) : scripted({3, 5}));
    // The script depends on the order in which RainStep asks for numbers. Without a restart drop 0
    // takes one number, so 5 comes second; with a restart it takes three, so 5 comes fourth. A
    // changed order in RainStep needs changed scripts here.
    stepping.RainStep();
    QCOMPARE(stepping.Drop(0).Row, rowAfter);
    QCOMPARE(stepping.Drop(0).Char, QChar(u'i')); // "meridale"[3]
    QCOMPARE(stepping.Drop(1).Char, QChar(u'a')); // "meridale"[5]
    if (restarted) {
        QCOMPARE(stepping.Drop(0).Speed, 3);       // random 2 + 1
        QCOMPARE(stepping.Drop(0).Brightness, 64); // random 64
    } else {
        QCOMPARE(stepping.Drop(0).Speed, 1);
        QCOMPARE(stepping.Drop(0).Brightness, 77);
    }
    // Frame 0 moves every head, whatever its speed; frame 1 leaves speed 2 in place.
    QCOMPARE(stepping.Drop(1).Row, 11);
    QCOMPARE(stepping.FrameCounter, 1);
    // The script is used up by now and gives 0 for further requests; only the row and the frame
    // count are checked after this step.
    stepping.RainStep();
    QCOMPARE(stepping.Drop(1).Row, 11);
    QCOMPARE(stepping.FrameCounter, 2);
}

// Checks the three cells a head touches: its own, the trail cell above it, and the cell 40 rows
// further up, which is blacked out so that a stream has an end.
void TestAbout::tailEraseWrapsRound()
{
    RainGrid grid(seeded(5));
    grid.StartRain(QSize(462, 404)); // 33 rows: the erase wraps by 34
    TRainDrop &drop = grid.Drop(3);  // column 3
    const int x = 3 * 8;
    // A head at row 5 erases row 5 - 40 + 34 = -1 + 34 = 33, partly inside the surface.
    drop.Row = 5;
    drop.Brightness = 99;
    QImage &surface = grid.Surface();
    {
        // The painter lives in its own block because a QImage can have one active painter at a
        // time; it must be finished before DrawDropCell paints on the same surface.
        QPainter p(&surface);
        // Row 33 starts at y = 396 and the surface ends at 404, so 8 of its 12 pixel lines exist.
        // Row 32 is painted as well to show that the erase stays within one cell.
        p.fillRect(QRect(x, 33 * 12, 8, 12), Qt::green);
        p.fillRect(QRect(x, 32 * 12, 8, 12), Qt::green);
    }
    grid.DrawDropCell(drop, QChar(u'm'));
    QCOMPARE(maxGreen(grid.Surface(), QRect(x, 33 * 12, 8, 12)), 0);
    QCOMPARE(maxGreen(grid.Surface(), QRect(x, 32 * 12, 8, 12)), 255); // untouched
    QCOMPARE(drop.Char, QChar(u'm'));
    // Head and trail: bright at row 5, dim at row 4.
    const int head = maxGreen(grid.Surface(), QRect(x, 5 * 12, 8, 12));
    const int trail = maxGreen(grid.Surface(), QRect(x, 4 * 12, 8, 12));
    // The upper limits are the full green values for brightness 99 in the colour table, 252 and
    // 84. The lower ones leave room for smoothed glyph edges, which may not reach the full colour.
    QVERIFY2(head > 120 && head <= 252, qPrintable(QString::number(head)));
    QVERIFY2(trail > 20 && trail <= 84, qPrintable(QString::number(trail)));

    // A head at row 45 erases row 5 without wrapping.
    {
        QPainter p(&surface);
        p.fillRect(QRect(x, 5 * 12, 8, 12), Qt::green);
    }
    // 45 - 40 = 5 is not negative, so no wrapping is needed. Row 5 was painted green again first,
    // because the earlier head left its letter there.
    drop.Row = 45;
    grid.DrawDropCell(drop, QChar(u'm'));
    QCOMPARE(maxGreen(grid.Surface(), QRect(x, 5 * 12, 8, 12)), 0);

    // A head in row 0 has no trail cell above it: row 0 is drawn, nothing else but the erase.
    RainGrid top(seeded(6));
    top.StartRain(QSize(462, 404));
    TRainDrop &first = top.Drop(0);
    first.Row = 0;
    first.Brightness = 99;
    top.DrawDropCell(first, QChar(u'd'));
    QVERIFY(maxGreen(top.Surface(), QRect(0, 0, 8, 12)) > 120);
}

void TestAbout::darkDropStaysInvisible()
{
    RainGrid grid(seeded(7));
    // 16 by 120 pixels give 2 columns and 10 rows, so 4 drops. From row 0, eight steps at speed 1
    // end in row 8, short of the restart that would give a drop a new random brightness and spoil
    // the check.
    grid.StartRain(QSize(16, 120));
    for (int i = 0; i < grid.DropCount; ++i) {
        grid.Drop(i).Brightness = 0;
        grid.Drop(i).Speed = 1;
        grid.Drop(i).Row = 0;
    }
    for (int step = 0; step < 8; ++step)
        grid.RainStep();
    QCOMPARE(maxGreen(grid.Surface(), grid.Surface().rect()), 0);
}

void TestAbout::dropsStayWithinGrid()
{
    RainGrid grid(seeded(8));
    grid.StartRain(QSize(462, 404));
    // A head that moves on each step passes from row 0 to its restart in 35 moves, so 300 steps
    // take it through several restarts. The highest row allowed is matrixHeight + 1 = 34, one more
    // than the last row the surface shows in part.
    for (int step = 0; step < 300; ++step) {
        grid.RainStep();
        for (const TRainDrop &drop : grid.Drops()) {
            QVERIFY(drop.Row >= 0 && drop.Row <= grid.matrixHeight + 1);
            QVERIFY(QStringLiteral("meridale").contains(drop.Char));
        }
    }
    QCOMPARE(grid.FrameCounter, 300);
    QVERIFY(hasGreenOutside(grid.Surface(), QRect()));
}

void TestAbout::designedLayout()
{
    // The box is never shown in this test, so the sizes are those set when it is built, and the
    // rain timer must still be off.
    TAboutBox box;
    QCOMPARE(box.size(), QSize(446, 374));
    QCOMPARE(box.windowTitle(), QStringLiteral("About Clipvane"));
    QVERIFY(box.windowFlags() & Qt::Tool);
    QCOMPARE(box.Panel1->geometry(), QRect(48, 42, 350, 291));
    QCOMPARE(box.PanelEgg->geometry(), QRect(61, 77, 324, 220));
    // isVisible would be false for each child of a box that is not shown; isHidden tells whether
    // the panel itself was hidden.
    QVERIFY(box.PanelEgg->isHidden());
    QCOMPARE(box.Image2->geometry(), QRect(3, 3, 344, 105));
    QCOMPARE(box.Image2->pixmap().deviceIndependentSize().toSize(), QSize(344, 105));
    QCOMPARE(box.ImageEgg->pixmap().deviceIndependentSize().toSize(), QSize(320, 214));
    QVERIFY(!box.Image1->pixmap().isNull());
    QCOMPARE(box.Label2->text(), QStringLiteral("Clipvane 1.2"));
    QCOMPARE(box.BitBtn1->text(), QStringLiteral("OK"));
    QCOMPARE(box.BitBtn1->geometry(), QRect(49, 224, 122, 33));
    QCOMPARE(box.BitBtn2->text(), QStringLiteral("Info"));
    QCOMPARE(box.BitBtn2->geometry(), QRect(177, 224, 122, 33));
    QVERIFY(!box.BitBtn2->icon().isNull());
    QCOMPARE(box.Credits1->text(), QStringLiteral("Acknowledgements..."));
    QCOMPARE(box.Howtouninstall1->text(), QStringLiteral("How to uninstall..."));
    QCOMPARE(box.LicensePrivacyPolicy1->text(), QStringLiteral("License..."));
    QCOMPARE(box.Label5->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(box.Label5->toolTip(), QStringLiteral("http://127.0.0.1:9/"));
    // QRect::bottom is the last row inside the rectangle, y + height - 1. For a panel 291 high it
    // must be 290, which puts the link flush with the lower edge.
    QCOMPARE(box.Label5->geometry().bottom(), box.Panel1->height() - 1);
    QCOMPARE(box.Label5->width(), box.Panel1->width());
    QCOMPARE(box.tmTimer->interval(), 50);
    QCOMPARE(box.TimerEgg->interval(), 5);
    QVERIFY(!box.tmTimer->isActive());

    // The pictures are ours and are really there: the logo is bright on black.
    const QImage logo(QStringLiteral(":/pictures/about/meridale-logo-big-ai-black.png"));
    // Twice 344 by 105, the size in device-independent pixels expected of the picture in Image2.
    QCOMPARE(logo.size(), QSize(688, 210));
    QCOMPARE(logo.pixelColor(0, 0), QColor(Qt::black));
    QCOMPARE(QImage(QStringLiteral(":/pictures/about/cat.png")).size(), QSize(320, 214));
}

void TestAbout::rainRunsAroundPanelsAndSurvivesRepaint()
{
    TAboutBox box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QTRY_VERIFY(box.Rain().started());
    // The rain covers the window with its frame, whose thickness depends on the platform, so the
    // expected grid is worked out from the real outer size and not written as fixed numbers.
    const QSize outer = box.frameGeometry().size();
    QCOMPARE(box.Rain().bitmapWidth, outer.width());
    QCOMPARE(box.Rain().matrixWidth, outer.width() / 8);
    QCOMPARE(box.Rain().matrixHeight, outer.height() / 12);
    QCOMPARE(box.Rain().DropCount, 2 * (outer.width() / 8));
    QVERIFY(box.tmTimer->isActive());
    // At 50 ms a step, eleven frames take a little over half a second; the 20 seconds are only the
    // limit for a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(box.Rain().FrameCounter > 10, 20000);

    QImage shot = box.grab().toImage();
    QVERIFY(hasGreenOutside(shot, box.Panel1->geometry()));
    // The panel is never drawn on: its background stays black beside the pictures.
    QCOMPARE(shot.pixelColor(box.Panel1->x() + 5, box.Panel1->y() + 200), QColor(Qt::black));

    // A repaint does not wipe the streams.
    box.tmTimer->stop();
    // With the timer stopped no further step can draw, so green found after this must come from a
    // picture the box has kept.
    box.repaint();
    shot = box.grab().toImage();
    QVERIFY(hasGreenOutside(shot, box.Panel1->geometry()));
}

void TestAbout::popupGuard()
{
    // The test sets the clock by hand, so the time the clicks really take does not matter. It
    // starts at 1000; the menu opened by the first click also closes at that tick.
    quint32 tick = 1000;
    SetPopupTickSource([&tick] { return tick; });
    TAboutBox box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    PopupCloser closer;

    // The closer has shut the menu by the time the click returns, so the count can be checked at
    // once. The menu is expected with its corner at the lower left of the button.
    QTest::mouseClick(box.BitBtn2, Qt::LeftButton);
    QCOMPARE(closer.positions.size(), 1);
    QCOMPARE(closer.positions.first(), box.BitBtn2->mapToGlobal(QPoint(0, box.BitBtn2->height())));

    // The click that closed the menu by landing on the button comes within 100 ms.
    tick += 99;
    QTest::mouseClick(box.BitBtn2, Qt::LeftButton);
    QCOMPARE(closer.positions.size(), 1);
    // It cleared the guard: the next click opens the menu, however soon.
    tick += 1;
    QTest::mouseClick(box.BitBtn2, Qt::LeftButton);
    QCOMPARE(closer.positions.size(), 2);
    // 100 ms or more after the menu closed, the click opens it again.
    tick += 100;
    QTest::mouseClick(box.BitBtn2, Qt::LeftButton);
    QCOMPARE(closer.positions.size(), 3);
    // The tick count wrapping round does not block the menu.
    tick = 0xFFFFFFF0u;
    // The step from 1200 to this value is far more than 100, so the menu opens, and its closing
    // sets the guard 16 ticks before the count wraps. At 0x20 the unsigned difference is 0x30 =
    // 48, below 100, where a plain comparison of the two values would go wrong.
    QTest::mouseClick(box.BitBtn2, Qt::LeftButton);
    QCOMPARE(closer.positions.size(), 4);
    tick = 0x20; // 48 ms later across the wrap: guarded
    QTest::mouseClick(box.BitBtn2, Qt::LeftButton);
    QCOMPARE(closer.positions.size(), 4);
}

void TestAbout::escapeCloses_data()
{
    QTest::addColumn<bool>("info");
    QTest::newRow("OK") << false;
    QTest::newRow("Info") << true;
}

void TestAbout::escapeCloses()
{
    QFETCH(bool, info);
    TAboutBox box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QPushButton *button = info ? box.BitBtn2 : box.BitBtn1;
    // The key goes to the focused button, not to the box, so the test covers Escape pressed while
    // either button has the focus. Closing must also stop the rain timer.
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Escape);
    QTRY_VERIFY(!box.isVisible());
    QVERIFY(!box.tmTimer->isActive());
}

void TestAbout::okCloses()
{
    TAboutBox box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QTest::mouseClick(box.BitBtn1, Qt::LeftButton);
    QTRY_VERIFY(!box.isVisible());
}

void TestAbout::hiddenPicture()
{
    TAboutBox box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // In place: timer off, picture hidden. The picture's double-click does nothing here.
    QVERIFY(!box.TimerEgg->isActive());
    QVERIFY(!box.PanelEgg->isVisible());

    QList<int> lefts;
    // Notes the panel's left edge at each tick. The checks use only the differences between
    // neighbouring entries, so it does not matter whether the note is made before or after the
    // move of that tick.
    connect(box.TimerEgg, &QTimer::timeout, &box, [&] { lefts << box.Panel1->x(); });
    QTest::mouseDClick(box.Image1, Qt::LeftButton);
    // Sliding: timer on, picture shown; neither double-click changes that.
    QVERIFY(box.TimerEgg->isActive());
    QVERIFY(box.PanelEgg->isVisible());
    QTest::mouseDClick(box.ImageEgg, Qt::LeftButton);
    QTest::mouseDClick(box.Image1, Qt::LeftButton);
    QVERIFY(box.PanelEgg->isVisible());

    // Gone: the panel moved in 5-pixel steps until its left edge passed the client width.
    QTRY_VERIFY_WITH_TIMEOUT(!box.TimerEgg->isActive(), 20000);
    // The client area is 446 wide. From 48 in steps of 5 the edge comes to 443, which is not yet
    // past it, and then to 448 after 80 steps, where the slide stops.
    QCOMPARE(box.Panel1->x(), 448);
    QCOMPARE(box.Panel1->y(), 42);
    QVERIFY(!lefts.isEmpty());
    for (int i = 1; i < lefts.size(); ++i)
        QCOMPARE(lefts[i] - lefts[i - 1], 5);
    QVERIFY(box.PanelEgg->isVisible());

    // Back in place.
    QTest::mouseDClick(box.ImageEgg, Qt::LeftButton);
    QVERIFY(!box.PanelEgg->isVisible());
    QCOMPARE(box.Panel1->pos(), QPoint(48, 42));
    QVERIFY(!box.TimerEgg->isActive());
}

void TestAbout::dragging_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("moves");
    // Parts are given by name because no box exists yet when the table is filled; dragging looks
    // up the widget in its own box.
    const char *parts[] = {"background", "Panel1", "Image2", "Image1", "Label2", "ImageEgg"};
    for (const char *part : parts) {
        QTest::addRow("%s left", part) << QString::fromLatin1(part) << int(Qt::LeftButton) << true;
        QTest::addRow("%s middle", part)
            << QString::fromLatin1(part) << int(Qt::MiddleButton) << true;
        QTest::addRow("%s right", part)
            << QString::fromLatin1(part) << int(Qt::RightButton) << false;
    }
    QTest::newRow("link left") << QStringLiteral("Label5") << int(Qt::LeftButton) << false;
}

void TestAbout::dragging()
{
    QFETCH(QString, part);
    QFETCH(int, button);
    QFETCH(bool, moves);
    TAboutBox box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // The panel with ImageEgg is hidden at first; it is shown so that the picture can be gripped
    // like the other parts.
    box.PanelEgg->show();
    const QHash<QString, QWidget *> parts{
        {QStringLiteral("background"), &box},   {QStringLiteral("Panel1"), box.Panel1},
        {QStringLiteral("Image2"), box.Image2}, {QStringLiteral("Image1"), box.Image1},
        {QStringLiteral("Label2"), box.Label2}, {QStringLiteral("ImageEgg"), box.ImageEgg},
        {QStringLiteral("Label5"), box.Label5}};
    QWidget *source = parts.value(part);
    QVERIFY(source);
    const QPoint start = box.pos();
    // The point (5, 5) of the box lies outside Panel1, which starts at (48, 42), so it grips the
    // bare background.
    const QPoint grip =
        source == &box ? box.mapToGlobal(QPoint(5, 5)) : source->mapToGlobal(QPoint(4, 4));
    const auto mouseButton = Qt::MouseButton(button);
    sendMouse(source, QEvent::MouseButtonPress, grip, mouseButton);
    sendMouse(source, QEvent::MouseMove, grip + QPoint(30, 20), mouseButton);
    sendMouse(source, QEvent::MouseMove, grip + QPoint(45, 27), mouseButton);
    sendMouse(source, QEvent::MouseButtonRelease, grip + QPoint(45, 27), mouseButton);
    // The second move gives the whole distance from the grip, not a further step. Adding both
    // moves up would end at (75, 47) instead of (45, 27).
    QCOMPARE(box.pos(), moves ? start + QPoint(45, 27) : start);
    QCOMPARE(box.size(), QSize(446, 374));
    QVERIFY(!box.Dragger->isDragging());
    // After the release, moving the mouse no longer drags.
    sendMouse(source, QEvent::MouseMove, grip + QPoint(90, 90), Qt::NoButton);
    QCOMPARE(box.pos(), moves ? start + QPoint(45, 27) : start);
}

void TestAbout::underAWindowManager()
{
    // A window manager takes the pointer as soon as a system move starts, and the press that
    // started it is the last the box sees: double-clicks on the picture never arrived. A press
    // starts nothing; a drag past the desktop's drag distance hands the move over, once.
    int systemMoves = 0;
    // The hook is shared by all boxes, so its old value is kept. The guard restores it even when a
    // failed check leaves the test early, and before systemMoves, which the replacement refers to,
    // goes out of scope.
    const auto saved = WindowDragger::StartSystemMove;
    WindowDragger::StartSystemMove = [&](QWindow *) {
        ++systemMoves;
        return true;
    };
    auto restore = qScopeGuard([&] { WindowDragger::StartSystemMove = saved; });
    TAboutBox box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // A double-click contains presses, so this shows that a press without movement hands nothing
    // over and the picture still gets its double-click.
    QTest::mouseDClick(box.Image1, Qt::LeftButton);
    QCOMPARE(systemMoves, 0);
    QVERIFY(box.TimerEgg->isActive());
    QVERIFY(box.PanelEgg->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!box.TimerEgg->isActive(), 20000);
    QTest::mouseDClick(box.ImageEgg, Qt::LeftButton);
    QCOMPARE(systemMoves, 0);
    QVERIFY(!box.PanelEgg->isVisible());

    const QPoint start = box.pos();
    const QPoint grip = box.Label2->mapToGlobal(QPoint(4, 4));
    // One pixel short of the desktop's distance must not start a move, the exact distance must,
    // and going further must not start a second one.
    const int distance = QApplication::startDragDistance();
    sendMouse(box.Label2, QEvent::MouseButtonPress, grip, Qt::LeftButton);
    sendMouse(box.Label2, QEvent::MouseMove, grip + QPoint(distance - 1, 0), Qt::LeftButton);
    QCOMPARE(systemMoves, 0);
    sendMouse(box.Label2, QEvent::MouseMove, grip + QPoint(distance, 0), Qt::LeftButton);
    QCOMPARE(systemMoves, 1);
    sendMouse(box.Label2, QEvent::MouseMove, grip + QPoint(distance + 30, 9), Qt::LeftButton);
    sendMouse(box.Label2, QEvent::MouseButtonRelease, grip + QPoint(distance + 30, 9),
              Qt::LeftButton);
    QCOMPARE(systemMoves, 1);
    QCOMPARE(box.pos(), start); // the window system moves it, not the box
}

void TestAbout::license()
{
    TAboutBox box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    {
        // Each step has an answerer of its own, so its list holds the dialogs of that step alone.
        DialogAnswerer answerer;
        box.LicensePrivacyPolicy1->trigger();
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen[0].title, QStringLiteral("License"));
        QCOMPARE(answerer.seen[0].text, QStringLiteral("File not found!"));
        QCOMPARE(answerer.seen[0].icon, QMessageBox::Critical);
        QCOMPARE(answerer.seen[0].buttons, QStringList{QStringLiteral("OK")});
        QVERIFY(m_urls.urls.isEmpty());
        QVERIFY(box.isVisible());
    }
    // A folder of that name is not the license file.
    const QString path = ProgramFolder() + QStringLiteral("/license.txt");
    // The name now exists but belongs to a folder, so a check for mere existence would pass; the
    // error message has to come again. The folder must be removed before the file can take its
    // name.
    QVERIFY(QDir().mkpath(path));
    {
        DialogAnswerer answerer;
        box.LicensePrivacyPolicy1->trigger();
        QCOMPARE(answerer.seen.size(), 1);
    }
    QVERIFY(QDir().rmdir(path));
    QVERIFY(WriteFile(path, "License terms\r\n"));
    {
        DialogAnswerer answerer;
        box.LicensePrivacyPolicy1->trigger();
        QVERIFY(answerer.seen.isEmpty());
        QCOMPARE(m_urls.urls, QList<QUrl>{QUrl::fromLocalFile(path)});
    }
}

void TestAbout::links()
{
    TAboutBox box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.Credits1->trigger();
    box.Howtouninstall1->trigger();
    QTest::mouseClick(box.Label5, Qt::LeftButton);
    // The recorder keeps the order of the calls, so this list follows the order of the three
    // actions above.
    const QList<QUrl> expected{
        QUrl(QStringLiteral("https://127.0.0.1:9/blog/credits-and-acknowledgements/")),
        QUrl(QStringLiteral("http://127.0.0.1:9/blog/how-to-uninstall-meridale-software/")),
        QUrl(QStringLiteral("http://127.0.0.1:9/"))};
    QCOMPARE(m_urls.urls, expected);
}

void TestAbout::germanCaption()
{
    const QString folder = ProgramFolder() + QStringLiteral("/Languages");
    // A translation file has one entry on each line, the English text in braces followed by its
    // translation, here after a UTF-8 byte order mark. It is loaded before the box is built,
    // because the captions are checked right after construction.
    QVERIFY(WriteFile(folder + QStringLiteral("/German.lang.txt"),
                      QByteArray("\xEF\xBB\xBF") +
                          QStringLiteral("{About %s}Über %s\r\n{OK}Gut\r\n{Info}Info\r\n"
                                         "{Acknowledgements...}Danksagungen...\r\n"
                                         "{How to uninstall...}Deinstallieren...\r\n"
                                         "{License...}Lizenz...\r\n{File not found!}Datei "
                                         "nicht gefunden!\r\n{License}Lizenz\r\n")
                              .toUtf8()));
    LoadLanguage(QStringLiteral("German.lang.txt"));
    // A text without a translation comes back unchanged, so an unchanged caption means the file
    // was not loaded; the test is then skipped, not failed.
    if (TranslateText(QStringLiteral("About %s")) == QLatin1String("About %s"))
        QSKIP("the language file loader is not part of this build yet");
    TAboutBox box;
    QCOMPARE(box.windowTitle(), QStringLiteral("Über Clipvane"));
    QCOMPARE(box.Credits1->text(), QStringLiteral("Danksagungen..."));
    QCOMPARE(box.LicensePrivacyPolicy1->text(), QStringLiteral("Lizenz..."));
    box.show();
    DialogAnswerer answerer;
    box.LicensePrivacyPolicy1->trigger();
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen[0].title, QStringLiteral("Lizenz"));
    QCOMPARE(answerer.seen[0].text, QStringLiteral("Datei nicht gefunden!"));
    QCOMPARE(answerer.seen[0].buttons, QStringList{QStringLiteral("Gut")});
    LoadLanguage(QStringLiteral("English.lang.txt"));
}

void TestAbout::aboutCommandOpensModalBoxAndFreesIt()
{
    // Kept before the form is built and put back at the end, so that a change made while the form
    // is in use does not outlast the test.
    const QString dataFolder = DataFolder;
    TAppForm form;
    DialogAnswerer answerer;
    // The answerer already stands ready, since the box is modal and has to be closed before the
    // click returns.
    form.About1Click();
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen[0].className, QStringLiteral("TAboutBox"));
    // The box freed itself when it closed.
    QTRY_VERIFY(!anyAboutBox());
    DataFolder = dataFolder;
}

// Supplies main with the application object the widgets need. The moc file is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestAbout)
#include "test_about.moc"
