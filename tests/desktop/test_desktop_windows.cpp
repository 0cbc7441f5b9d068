// What the desktop shows of the program's windows: their titles as the window system gets
// them, and where a second copy's main window opens.
#include <QtTest>

#include <QApplication>
#include <QMessageBox>

#include "ui/appsetup.h"
#include "tests/common/testsupport.h"

class TestDesktopWindows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void titlesGetNoSuffix();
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

QTEST_MAIN(TestDesktopWindows)
#include "test_desktop_windows.moc"
