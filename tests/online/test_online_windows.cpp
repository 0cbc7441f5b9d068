/*
 * Tests the new-version notice by itself and then the main window's update check, which ends in
 * that notice. The notice takes its version text, link and countdown from globals, so a test sets
 * them before it makes the window. Links that are clicked end up in m_catcher instead of a
 * browser. The main window tests prepare the store on disk and the server first, then create
 * TAppForm, which starts the check by its own timer; its menu item becomes enabled when the check
 * is over.
 */
#include <QtTest>

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>

#include "ui/appform.h"
#include "core/appglobals.h"
#include "core/settingsini.h"
#include "ui/tnewver.h"
#include "ui/windowdrag.h"
#include "online/updatecheck.h"
#include "online/checklog.h"
#include "online/downloadlink.h"
#include "online/md5hex.h"
#include "tests/common/testsupport.h"
#include "tests/online/standinserver.h"

class TestOnlineWindows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // New-version notice
    void newVerPlacementAndTexts();
    void newVerLinkChoice_data();
    void newVerLinkChoice();
    void newVerLeavesOtherProgramsFocus();
    void newVerClosesOnEleventhTick();
    void newVerDragging_data();
    void newVerDragging();
    void newVerLinkHoverColour();

    // Update check from the main window
    void mainWindowAnnounces();
    void mainWindowWithNotificationsOff();
    void mainWindowWithSilentServer();
    void mainWindowWithEndlessServer();

private:
    void clearStore();
    void writeStore(const QString &name, const QString &value);
    QString readStore(const QString &name);

    QTemporaryDir m_dir;
    QSslCertificate m_certificate;
    StandInServer *m_server = nullptr;
    // Receives the addresses the program opens, through its slot "open". It stays registered with
    // QDesktopServices until cleanupTestCase, so it has to live at least that long.
    UrlRecorder m_catcher;
};

void TestOnlineWindows::initTestCase()
{
    InitTestEnvironment();
    QuietOffscreenLimits();
    QString error;
    m_server = StartStandInServer(m_dir.path(), &m_certificate, &error);
    QVERIFY2(m_server, qPrintable(error));
    TrustCertificate(m_certificate, true);
    // The scheme "file" is caught as well, so that a local address accepted by mistake is recorded
    // and not opened on the machine that runs the tests.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_catcher, "open");
}

void TestOnlineWindows::init()
{
    CompanyName = QStringLiteral("MERIDALE");
    ProductName = QStringLiteral("Clipvane");
    AppTitle = QStringLiteral("MERIDALE - Clipvane");
    AppVersion = QStringLiteral("1.2");
    m_server->Clear();
    m_server->httpsBehaviour = StandInServer::Answer;
    m_server->httpBehaviour = StandInServer::Answer;
    ServerHost = m_server->HostPort();
    m_catcher.urls.clear();
    // The notice counts this global down and closes when the eleventh tick uses it up; a test that
    // ticks would otherwise leave the next one a shorter countdown.
    CloseCountdown = 11;
    // Used by the tests that make a notice without an update check.
    NewVersionText = QStringLiteral("9.9");
    DownloadUrl.clear();
}

// Closing a notice only hides it and it has no parent, so it has to be deleted here. The loop runs
// over a copy of the window list, which the deletions do not change.
void TestOnlineWindows::cleanup()
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows)
        if (qobject_cast<TNewVer *>(w))
            delete w;
}

void TestOnlineWindows::cleanupTestCase()
{
    // The handlers are taken back while m_catcher still exists.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    TrustCertificate(m_certificate, false);
    delete m_server;
}

// Makes the next main window start as if the program had never run. The open store object is let
// go before its folder is removed. The folder is named by the MD5 of AppTitle, so init must have
// set that title first.
void TestOnlineWindows::clearStore()
{
    UpdateStore.reset();
    QDir(UpdateStoreFile::FolderPath(Md5Hex(AppTitle))).removeRecursively();
}

// Writes through a store object of its own that is gone on return, so call it before the main
// window is created, which then finds the value on disk.
void TestOnlineWindows::writeStore(const QString &name, const QString &value)
{
    UpdateStoreFile store(Md5Hex(AppTitle));
    store.Open();
    store.WriteString(name, value);
}

QString TestOnlineWindows::readStore(const QString &name)
{
    IniStore ini(UpdateStoreFile::FolderPath(Md5Hex(AppTitle)) + QStringLiteral("store.ini"));
    return ini.ReadString(QStringLiteral("Settings"), name, QStringLiteral("<none>"));
}

// Uses a version text too long for one line, so that the fixed size of the notice is checked with
// a wrapped link.
void TestOnlineWindows::newVerPlacementAndTexts()
{
    NewVersionText = QStringLiteral("10.0 (a long release name that has to wrap inside the link)");
    QWidget main;
    main.setWindowTitle(QStringLiteral("main"));
    main.show();
    main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main));

    auto *notice = new TNewVer(&main);
    // The constructor does not show the window; the notice appears by itself once the event loop
    // runs, hence the waits below.
    QVERIFY(!notice->isVisible());
    QVERIFY(notice->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(notice->windowFlags() & Qt::WindowStaysOnTopHint);
    // The window passed in does not become the parent, so it does not delete the notice when it
    // goes.
    QVERIFY(!notice->parent());
    QTRY_VERIFY(notice->isVisible());
    QTRY_COMPARE(notice->windowOpacity(), 1.0);

    const QRect screen = QApplication::primaryScreen()->geometry();
    QCOMPARE(notice->size(), QSize(320, 68));
    QCOMPARE(notice->y(), screen.y() + 5);
    // The notice sits 5 pixels from the top and right edges: on a screen 800 wide that starts at
    // 0, its 320 pixels begin at x = 475.
    QCOMPARE(notice->x() + notice->width(), screen.x() + screen.width() - 5);

    QCOMPARE(notice->Label1->text(), QStringLiteral("UPDATE AVAILABLE"));
    QCOMPARE(notice->Label2->text(),
             QStringLiteral("Click to download Clipvane ") + NewVersionText);
    QVERIFY(notice->Label2->wordWrap());
    QVERIFY(notice->Label2->font().underline());
    QVERIFY(notice->Label1->font().bold());
    QVERIFY(notice->Image1->pixmap().isNull() == false);
    // The keyboard stays with the main window.
    QTRY_COMPARE(QApplication::activeWindow(), &main);
}

// Only http and https addresses with a valid host may be opened. For the rest "opened" is empty,
// and the link falls back to the maker's home page.
void TestOnlineWindows::newVerLinkChoice_data()
{
    QTest::addColumn<QString>("downloadUrl");
    QTest::addColumn<QString>("opened"); // empty: the maker's home page
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("https") << QStringLiteral("https://127.0.0.1/get/clipvane-9.9.tar.gz")
                           << QStringLiteral("https://127.0.0.1/get/clipvane-9.9.tar.gz");
    // The expected address has the scheme in lower case, as QUrl normalises it.
    QTest::newRow("http in capitals")
        << QStringLiteral("HTTP://127.0.0.1/get") << QStringLiteral("http://127.0.0.1/get");
    // Blanks and bars are not a reason to refuse an address: they are encoded as %20 and %7C.
    QTest::newRow("blanks and bar")
        << kSpacedDownloadAddress << "https://127.0.0.1/get/Clip%20vane%209.9%7Cfull.run";
    QTest::newRow("blank in the host") << QStringLiteral("https://127.0 .0.1/get") << QString();
    QTest::newRow("local path") << QStringLiteral("/home/user/clipvane.run") << QString();
    QTest::newRow("file address") << QStringLiteral("file:///etc/passwd") << QString();
    QTest::newRow("other scheme") << QStringLiteral("javascript:alert(1)") << QString();
    QTest::newRow("text") << QStringLiteral("see our site") << QString();
}

void TestOnlineWindows::newVerLinkChoice()
{
    QFETCH(QString, downloadUrl);
    QFETCH(QString, opened);
    DownloadUrl = downloadUrl;
    const QString expected = opened.isEmpty() ? MakerHomePage() : opened;
    // Checks the function that picks the address first and then the window that uses it, so a
    // failure shows which of the two is at fault.
    QCOMPARE(NewVersionLinkAddress(downloadUrl), expected);

    auto *notice = new TNewVer();
    QTRY_VERIFY(notice->isVisible());
    QTest::mouseClick(notice->Label2, Qt::LeftButton);
    QCOMPARE(m_catcher.urls.size(), 1);
    // Compared in encoded form, because QUrl's default text would show %20 as a blank.
    QCOMPARE(m_catcher.urls.first().toString(QUrl::FullyEncoded), expected);
    // Following the link also closes the notice.
    QTRY_VERIFY(!notice->isVisible());
}

// The counterpart of newVerPlacementAndTexts: there the main window was active and keeps the
// keyboard, here it was not active and must not be made so.
void TestOnlineWindows::newVerLeavesOtherProgramsFocus()
{
    QWidget main;
    main.setWindowTitle(QStringLiteral("main"));
    main.show();
    main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    // Another program takes the keyboard: no window of this one is active any more.
    QApplication::setActiveWindow(nullptr);
    QCOMPARE(QApplication::activeWindow(), nullptr);

    auto *notice = new TNewVer(&main);
    QTRY_VERIFY(notice->isVisible());
    // The fade-in's end comes after the activation the notice would have asked for as it was
    // shown; the window system's events of that moment are delivered by now.
    QTRY_COMPARE(notice->windowOpacity(), 1.0);
    QCoreApplication::processEvents();
    // The main window is not brought over the other program's window. (The offscreen platform
    // activates every window it shows; a desktop's window manager honours the notice's wish
    // to be shown without activation.)
    QVERIFY(!main.isActiveWindow());
    QVERIFY(QApplication::activeWindow() != &main);
    QVERIFY(notice->testAttribute(Qt::WA_ShowWithoutActivating));
}

void TestOnlineWindows::newVerClosesOnEleventhTick()
{
    auto *notice = new TNewVer();
    QTRY_VERIFY(notice->isVisible());
    QTRY_COMPARE(notice->windowOpacity(), 1.0); // the fade-in has ended
    // From here on only the calls made by hand count; a tick of the real timer would upset the
    // comparison.
    notice->TimerClose->stop();
    for (int tick = 1; tick <= 10; ++tick) {
        notice->TimerCloseTimer();
        // The countdown goes from 11 to 10 on the first tick and stands at 1 after the tenth, with
        // the notice still open.
        QCOMPARE(CloseCountdown, 11 - tick);
    }
    // A closing tick starts the fade-out at once: ten ticks started none.
    QVERIFY(notice->findChildren<QPropertyAnimation *>().isEmpty());
    QCOMPARE(notice->windowOpacity(), 1.0);
    QVERIFY(notice->isVisible());
    // Started again so that the next check can show the closing tick stopping it. No events are
    // handled between the two calls, so the timer cannot tick by itself.
    notice->TimerClose->start();
    notice->TimerCloseTimer();
    QVERIFY(!notice->TimerClose->isActive());
    // The notice disappears only when the fade-out has ended.
    QTRY_VERIFY(!notice->isVisible());
    // Closing hides: the object lives on.
    QVERIFY(qobject_cast<TNewVer *>(notice));
}

// The left and middle buttons drag from the title, the picture and the frame. The right button
// does not, and the link and the close button keep their presses for themselves.
void TestOnlineWindows::newVerDragging_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("moves");
    QTest::newRow("title, left") << "Label1" << int(Qt::LeftButton) << true;
    QTest::newRow("picture, middle") << "Image1" << int(Qt::MiddleButton) << true;
    QTest::newRow("close column") << "Panel3" << int(Qt::LeftButton) << true;
    QTest::newRow("frame") << "Panel1" << int(Qt::LeftButton) << true;
    QTest::newRow("title, right") << "Label1" << int(Qt::RightButton) << false;
    QTest::newRow("link") << "Label2" << int(Qt::LeftButton) << false;
    QTest::newRow("close button") << "Button1" << int(Qt::LeftButton) << false;
}

void TestOnlineWindows::newVerDragging()
{
    QFETCH(QString, from);
    QFETCH(int, button);
    QFETCH(bool, moves);
    auto *notice = new TNewVer();
    QTRY_VERIFY(notice->isVisible());
    // The notice must not close by itself while it is being dragged.
    notice->TimerClose->stop();
    auto *source = notice->findChild<QWidget *>(from);
    QVERIFY(source);
    QCOMPARE(notice->isAncestorOf(source), true);
    const QPoint start = notice->pos();
    const QPointF local(2, 2);
    const QPointF global = source->mapToGlobal(local);
    const auto b = Qt::MouseButton(button);
    // Sends an event straight to a widget, with its local position worked out from the global one.
    // As in real mouse events, a move names no button of its own and only reports those held down.
    auto send = [&](QWidget *to, QEvent::Type type, QPointF globalPos, Qt::MouseButtons held) {
        QMouseEvent event(type, to->mapFromGlobal(globalPos), globalPos,
                          type == QEvent::MouseMove ? Qt::NoButton : b, held, Qt::NoModifier);
        QApplication::sendEvent(to, &event);
    };
    // The press goes to the widget under test, but the moves and the release go to Label1: once a
    // drag has begun, it must not matter which child gets the events.
    send(source, QEvent::MouseButtonPress, global, b);
    send(notice->Label1, QEvent::MouseMove, global + QPointF(30, 20), b);
    send(notice->Label1, QEvent::MouseMove, global + QPointF(40, 25), b);
    send(notice->Label1, QEvent::MouseButtonRelease, global + QPointF(40, 25), Qt::NoButton);
    QCOMPARE(notice->Dragger->isDragging(), false);
    // The distance is measured from the press: moves to (30, 20) and then (40, 25) shift the
    // window by (40, 25), not by their sum (70, 45).
    QCOMPARE(notice->pos(), moves ? start + QPoint(40, 25) : start);
    // After the release, moving no longer drags.
    send(notice->Label1, QEvent::MouseMove, global + QPointF(80, 80), Qt::NoButton);
    QCOMPARE(notice->pos(), moves ? start + QPoint(40, 25) : start);
    // The release came down outside the link: no click.
    QCOMPARE(m_catcher.urls.size(), 0);
}

void TestOnlineWindows::newVerLinkHoverColour()
{
    auto *notice = new TNewVer();
    QTRY_VERIFY(notice->isVisible());
    const QPalette palette = QApplication::palette(notice);
    const QPoint inside = notice->Label2->mapToGlobal(notice->Label2->rect().center());
    // UpdateLinkColour takes a position in screen coordinates, so hovering can be tested without
    // moving the real pointer.
    notice->UpdateLinkColour(inside);
    QCOMPARE(notice->Label2->palette().color(QPalette::WindowText),
             palette.color(QPalette::Highlight));
    notice->UpdateLinkColour(notice->Image1->mapToGlobal(QPoint(1, 1)));
    QCOMPARE(notice->Label2->palette().color(QPalette::WindowText),
             palette.color(QPalette::WindowText));
    // The timer follows the mouse pointer by itself.
    QCursor::setPos(inside);
    // Not every platform lets a program move the pointer, so the timer is tested only if the
    // pointer has really arrived.
    if (QCursor::pos() == inside)
        QTRY_COMPARE(notice->Label2->palette().color(QPalette::WindowText),
                     palette.color(QPalette::Highlight));
}

// The whole way from an empty store to the notice. The menu item is disabled until the check has
// ended, and it is ticked because notifications are on when the store holds no choice.
void TestOnlineWindows::mainWindowAnnounces()
{
    clearStore();
    TAppForm form;
    QVERIFY(!form.UpdateNotifications1->isEnabled());
    QVERIFY(form.UpdateNotifications1->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(form.NewVer != nullptr, 30000);
    QVERIFY(form.UpdateNotifications1->isEnabled());
    QVERIFY(form.UpdateNotifications1->isChecked());
    // The timer that starts the check has done its work and must not start another.
    QVERIFY(!form.TimerChecker->isActive());
    QTRY_VERIFY(form.NewVer->isVisible());
    QCOMPARE(form.NewVer->Label2->text(), QStringLiteral("Click to download Clipvane 9.9"));
    QCOMPARE(readStore(QStringLiteral("LastUpdateCheckCount")), QStringLiteral("1"));
    // The https post was answered, so no second one over http follows.
    QCOMPARE(m_server->requests.size(), 1);
    delete form.NewVer;
}

void TestOnlineWindows::mainWindowWithNotificationsOff()
{
    clearStore();
    // Has to be written before the main window is created, which takes its choice from the store.
    writeStore(QStringLiteral("ShowUpdate"), QStringLiteral("0"));
    TAppForm form;
    QTRY_VERIFY_WITH_TIMEOUT(form.UpdateNotifications1->isEnabled(), 30000);
    QVERIFY(!form.UpdateNotifications1->isChecked());
    // With notifications off the server is not contacted at all, yet the menu item still becomes
    // enabled, so that the user can turn them on again.
    QCOMPARE(m_server->requests.size(), 0);
    QVERIFY(!form.NewVer);

    // The choice is written at once and takes effect at the next start.
    form.UpdateNotifications1->trigger();
    QVERIFY(form.UpdateNotifications1->isChecked());
    QCOMPARE(readStore(QStringLiteral("ShowUpdate")), QStringLiteral("1"));
    form.UpdateNotifications1->trigger();
    QVERIFY(!form.UpdateNotifications1->isChecked());
    QCOMPARE(readStore(QStringLiteral("ShowUpdate")), QStringLiteral("0"));
    form.UpdateNotifications1->trigger();
    QCOMPARE(readStore(QStringLiteral("ShowUpdate")), QStringLiteral("1"));
    // The global keeps the value read at the start although the file now holds "1": the change
    // does not affect the running program.
    QCOMPARE(ShowUpdate, 0);
}

void TestOnlineWindows::mainWindowWithSilentServer()
{
    clearStore();
    m_server->httpsBehaviour = StandInServer::Silent;
    m_server->httpBehaviour = StandInServer::Silent;
    TAppForm form;
    // The checks that follow are about a check under way, so its start has to be awaited first.
    QTRY_VERIFY_WITH_TIMEOUT(form.CheckStarted, 10000);
    // While the check waits for the server, the main thread goes on with its work.
    bool tick = false;
    // The timer fires only if the main thread's event loop is running, which a check that blocked
    // this thread would prevent.
    QTimer::singleShot(200, &form, [&tick] { tick = true; });
    QTRY_VERIFY(tick);
    // Shows that the tick came during the check and not after it.
    QVERIFY(!UpdateFinished.load());
    QVERIFY(!form.UpdateNotifications1->isEnabled());
    // Each of the two posts gives up after its 10 s time-outs.
    QTRY_VERIFY_WITH_TIMEOUT(form.UpdateNotifications1->isEnabled(), 50000);
    QVERIFY(UpdateFinished.load());
    QVERIFY(CheckFailed);
    // The log holds the https attempt first and then the http one, set apart by two carriage
    // returns.
    QVERIFY2(CheckLog.startsWith(QStringLiteral("HTTPS Response:\r")), qPrintable(CheckLog));
    QVERIFY2(CheckLog.contains(QStringLiteral("\r\rHTTP Response:\r")), qPrintable(CheckLog));
    QVERIFY(!form.NewVer);
    // A failed check leaves no time of a last check in the store.
    QCOMPARE(readStore(QStringLiteral("LastUpdateCheck")), QStringLiteral("<none>"));
}

void TestOnlineWindows::mainWindowWithEndlessServer()
{
    // A server that never stops sending once made the check grow without end and never
    // finish, so the menu item stayed disabled all run.
    clearStore();
    // The http side still answers, so a fallback to it would show as a plain connection further
    // down.
    m_server->httpsBehaviour = StandInServer::Endless;
    const qint64 memoryBefore = ResidentBytes();
    QElapsedTimer clock;
    clock.start();
    TAppForm form;
    // Waits up to 22 s although only 15 s are allowed (10000 + 2000 + 3000 ms), so that a check
    // that is merely too slow is reported with the time it took.
    QTRY_VERIFY_WITH_TIMEOUT(form.UpdateNotifications1->isEnabled(), 10000 + 2000 + 10000);
    QVERIFY2(clock.elapsed() < 10000 + 2000 + kDeadlineMarginMs,
             qPrintable(QString::number(clock.elapsed())));
    // The reply's first 64 KiB are kept and the transfer ended: its first lines are the answer.
    QVERIFY2(!CheckFailed, qPrintable(CheckLog));
    // The https reply counted as an answer, so there was no reason to turn to http.
    QCOMPARE(m_server->plainConnections, 0);
    QVERIFY(form.NewVer);
    const qint64 growth = ResidentBytes() - memoryBefore;
    QVERIFY2(growth < kMemoryGrowthLimit, qPrintable(QString::number(growth)));
}

QTEST_MAIN(TestOnlineWindows)
#include "test_online_windows.moc"
