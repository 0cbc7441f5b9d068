// What the desktop shows of the program's windows: their titles as the window system gets
// them, and where a second copy's main window opens.
#include <QtTest>

#include <QApplication>
#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QMessageBox>

#include "core/appglobals.h"
#include "core/runningcopy.h"
#include "core/settingsini.h"
#include "ui/appform.h"
#include "ui/appsetup.h"
#include "ui/foldercompleter.h"
#include "tests/common/testsupport.h"

class TestDesktopWindows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void titlesGetNoSuffix();
    void secondCopyOpensOffset();
    void folderBoxOffersSubFolders();
};

void TestDesktopWindows::initTestCase()
{
    InitTestEnvironment();
    SetUpApplication();
}

void TestDesktopWindows::titlesGetNoSuffix()
{
    // Qt appends an application display name that was set to every window's title ("ERROR —
    // Clipvane", "Confirmation — Clipvane"). Without one, the display name follows the
    // application name: a changed name shows that none was set.
    QCOMPARE(QApplication::applicationName(), QStringLiteral("Clipvane"));
    QApplication::setApplicationName(QStringLiteral("probe"));
    const QString displayName = QApplication::applicationDisplayName();
    QApplication::setApplicationName(QStringLiteral("Clipvane"));
    QCOMPARE(displayName, QStringLiteral("probe"));
}

void TestDesktopWindows::secondCopyOpensOffset()
{
    // Both copies restored the remembered place, the second exactly on top of the first.
    const QString settings = TestRoot() + QStringLiteral("/program/settings.ini");
    const QRect remembered(40, 30, 500, 400);
    const auto remember = [&] {
        IniStore store(settings);
        UpdateSettingsKeys(store, {{QStringLiteral("WindowLeft"), QStringLiteral("40")},
                                   {QStringLiteral("WindowTop"), QStringLiteral("30")},
                                   {QStringLiteral("WindowWidth"), QStringLiteral("500")},
                                   {QStringLiteral("WindowHeight"), QStringLiteral("400")}});
    };
    remember();
    auto first = std::make_unique<TAppForm>();
    QCOMPARE(first->geometry(), remembered);
    {
        // Another copy over the same data folder: the first one still runs.
        TAppForm second;
        QCOMPARE(second.geometry(), remembered.translated(32, 32));
        // A third, while both run, steps further.
        TAppForm third;
        QCOMPARE(third.geometry(), remembered.translated(64, 64));
    }
    first.reset();
    // Once the others have ended (or died: the system drops their locks), the place is free.
    AppRunning = true;
    remember();
    {
        TAppForm alone;
        QCOMPARE(alone.geometry(), remembered);
        // A copy that is not a window (another program's process) counts the same way.
        RunningCopyMark other(DataFolder);
        QCOMPARE(other.Number(), 1);
    }
    {
        RunningCopyMark earlier(DataFolder);
        QCOMPARE(earlier.Number(), 0);
        TAppForm later;
        QCOMPARE(later.geometry(), remembered.translated(32, 32));
    }
}

void TestDesktopWindows::folderBoxOffersSubFolders()
{
    // Typing a folder offered nothing. (Typed key by key: the test types ASCII only.)
    const QString root = TestRoot() + QStringLiteral("/complete $(x) q/");
    for (const char *name : {"Videos", "Vids \"old\"", "Music", ".Videos cache"})
        QVERIFY(QDir().mkpath(root + QString::fromUtf8(name)));
    QVERIFY(WriteFile(root + QStringLiteral("Video notes.txt"), "x"));
    // The designed size: a remembered small one would grow with the status bar's texts, and
    // every resize lists the folder box's text, here half a path.
    QFile::remove(TestRoot() + QStringLiteral("/program/settings.ini"));
    TAppForm form;
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCoreApplication::sendPostedEvents(); // the layout settles
    DialogAnswerer boxes;
    auto *offer = form.Edit1->findChild<FolderCompleter *>();
    QVERIFY(offer);
    QSignalSpy read(offer, &FolderCompleter::foldersRead);
    form.Edit1->setFocus();
    form.Edit1->clear();
    QTest::keyClicks(form.Edit1, root + QStringLiteral("vi"));
    // The folder is read on another thread: nothing is offered until its answer comes back.
    QCOMPARE(offer->completer()->model()->rowCount(), 0);
    QVERIFY(read.wait(30000));
    QCOMPARE(read.constLast().at(0).toString(), root);
    const auto offered = [&] {
        QStringList paths;
        QAbstractItemModel *shown = offer->completer()->completionModel();
        for (int row = 0; row < shown->rowCount(); ++row)
            paths << shown->index(row, 0).data().toString();
        return paths;
    };
    // Folders only, their names starting with what was typed, letter case aside.
    QCOMPARE(offered(), (QStringList{root + QStringLiteral("Videos/"),
                                     root + QStringLiteral("Vids \"old\"/")}));
    QTRY_VERIFY(offer->completer()->popup()->isVisible());
    // A name starting with "." asks for the hidden ones.
    form.Edit1->clear();
    QTest::keyClicks(form.Edit1, root + QStringLiteral(".v"));
    QVERIFY(read.wait(30000));
    QCOMPARE(offered(), QStringList{root + QStringLiteral(".Videos cache/")});
    QVERIFY2(boxes.seen.isEmpty(), qPrintable(boxes.seen.value(0).text));
}

QTEST_MAIN(TestDesktopWindows)
#include "test_desktop_windows.moc"
