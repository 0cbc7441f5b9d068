/*
 * Tests commands that end or restart the program, which would take the test down with them, by
 * running them in a child process of the same executable. main() sends a run with "--child" to
 * runChild(), which builds the form and triggers one command; any other run executes the tests.
 * The parent then judges the child by its exit code, by the dialogs it wrote to a report and by
 * the files left on disk.
 */
#include <QAbstractButton>
#include <QAction>
#include <QPushButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include "ui/appform.h"
#include "core/appglobals.h"

#include "tests/common/testsupport.h"

namespace {

// A child run of this test program ends with this code when a command returned instead of
// ending the process.
constexpr int kCommandReturned = 3;

// Gives title|text|buttons, as in "Confirmation|Restart Application?|No,Yes". The buttons are
// sorted because their order depends on the platform. A dialog that is no message box leaves the
// last two parts empty.
QString dialogLine(QWidget *dialog)
{
    auto *box = qobject_cast<QMessageBox *>(dialog);
    QStringList buttons;
    if (box) {
        const auto list = box->buttons();
        for (QAbstractButton *b : list)
            buttons << b->text();
        buttons.sort();
    }
    return dialog->windowTitle() + u'|' + (box ? box->text() : QString()) + u'|' +
           buttons.join(u',');
}

// The child runs: "exit" chooses File > Exit while workers are busy; "reset <answer> <data
// folder> <program folder> <program file> <report>" chooses Reset to Defaults and answers its
// question, writing every dialog it saw into the report.
int runChild(const QStringList &args)
{
    AppRunning = true;
    ServerHost = QStringLiteral("127.0.0.1:9");
    SetProgramFilePath(QStringLiteral(CLIPVANE_EXECUTABLE));
    if (args.value(0) == QStringLiteral("exit")) {
        SetProgramFolder(args.value(1));
        TAppForm form;
        // Stand-ins for thumbnail workers that never finish: a pooled task and a thread.
        static QSemaphore never;
        // Nobody releases the semaphore, so both workers block for good. An orderly shutdown waits
        // for the global thread pool and would hang here; the child can only finish if the command
        // ends the process directly.
        QThreadPool::globalInstance()->start([] { never.acquire(); });
        QThread *thread = QThread::create([] { never.acquire(); });
        thread->start();
        // Queued, so that the command runs inside the event loop started on the next line, as a
        // click would.
        QTimer::singleShot(0, form.Exit1, &QAction::trigger);
        QApplication::exec();
        return kCommandReturned;
    }
    if (args.value(0) == QStringLiteral("reset")) {
        const QString answer = args.value(1);
        SetProgramFolder(args.value(3));
        TAppForm form;
        DataFolder = args.value(2) + u'/';
        SetProgramFilePath(args.value(4));
        const QString report = args.value(5);
        DialogAnswerer answerer([answer, report](QWidget *dialog) {
            QFile file(report);
            if (file.open(QIODevice::Append))
                file.write((dialogLine(dialog) + u'\n').toUtf8());
            // The line must be on disk before the button is clicked: a Yes can end the process at
            // once, and buffered text would be lost.
            file.close();
            DialogAnswerer::ClickButton(answer)(dialog);
        });
        form.ResettoDefaults1->trigger();
        return kCommandReturned;
    }
    // An unknown mode has a code of its own, apart from 0 for an ended process and 3 for a command
    // that returned.
    return 2;
}

struct ChildRun
{
    bool finished = false;
    int exitCode = -1;
    QByteArray output;
};

ChildRun runChildProcess(const QStringList &args)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // "--child" becomes argument 1, where main() looks for it, and the mode and its values follow
    // from argument 2.
    process.start(QCoreApplication::applicationFilePath(),
                  QStringList{QStringLiteral("--child")} + args);
    ChildRun run;
    run.finished = process.waitForFinished(60000);
    if (!run.finished) {
        process.kill();
        process.waitForFinished(10000);
    }
    // A crashed or killed child reports -1, so it cannot be mistaken for one that ended with 0.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = process.readAll();
    return run;
}

} // namespace
class TestCommandsRestart : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        InitTestEnvironment();
        QVERIFY(m_work.isValid());
    }
    void exitEndsAtOnceWhileWorkersBusy();
    void resetToDefaults_data();
    void resetToDefaults();

private:
    QTemporaryDir m_work;
};

void TestCommandsRestart::exitEndsAtOnceWhileWorkersBusy()
{
    const QString program = m_work.filePath(QStringLiteral("exit program"));
    QDir().mkpath(program);
    const ChildRun run = runChildProcess({QStringLiteral("exit"), program});
    // A child held up by its workers runs into the time limit and fails here, before its exit code
    // is looked at.
    QVERIFY2(run.finished, "the program did not end");
    QCOMPARE(run.exitCode, 0);
}

void TestCommandsRestart::resetToDefaults_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("withTemp");
    QTest::newRow("Yes") << QStringLiteral("Yes") << true;
    QTest::newRow("No") << QStringLiteral("No") << true;
    QTest::newRow("Yes without temp folder") << QStringLiteral("Yes") << false;
}

void TestCommandsRestart::resetToDefaults()
{
    QFETCH(QString, answer);
    QFETCH(bool, withTemp);
    // The row's name is part of the path, as in "reset Yes", so files of one row cannot affect the
    // next.
    const QString root = m_work.filePath(QStringLiteral("reset %1").arg(QTest::currentDataTag()));
    const QString data = root + QStringLiteral("/data");
    const QString outside = root + QStringLiteral("/outside");
    QVERIFY(
        WriteFile(data + QStringLiteral("/settings.ini"), "[Settings]\r\nThumbnailSize=300\r\n"));
    QVERIFY(WriteFile(data + QStringLiteral("/thumbnails.txt"), "/v/a.mp4=1\r\n"));
    QVERIFY(WriteFile(outside + QStringLiteral("/precious.png"), "precious"));
    if (withTemp) {
        QVERIFY(WriteFile(data + QStringLiteral("/temp/1.png"), "1"));
        QVERIFY(WriteFile(data + QStringLiteral("/temp/more/2.png"), "2"));
        // The reset deletes "temp"; the link in it checks that the deletion does not reach the
        // folder outside.
        QVERIFY(QFile::link(outside, data + QStringLiteral("/temp/link to outside")));
    }
    // A stand-in for the program file records that it was started; the real program never runs.
    const QString standIn = root + QStringLiteral("/stand in $(x)/clipvane");
    // The marker lies beside the data folder, out of reach of the reset. The script puts it in
    // single quotes because its path contains spaces.
    const QString marker = root + QStringLiteral("/started.txt");
    QVERIFY(WriteFile(standIn, "#!/bin/sh\necho \"started $#\" > '" + marker.toUtf8() + "'\n"));
    QVERIFY(QFile::setPermissions(standIn, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString report = root + QStringLiteral("/dialogs.txt");
    const QString program = root + QStringLiteral("/program");
    QDir().mkpath(program);

    const ChildRun run =
        runChildProcess({QStringLiteral("reset"), answer, data, program, standIn, report});
    QVERIFY2(run.finished, run.output.constData());
    const QStringList dialogs =
        QString::fromUtf8(ReadFile(report)).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(!dialogs.isEmpty(), run.output.constData());
    QCOMPARE(dialogs[0], QStringLiteral("Confirmation|Restart Application?|No,Yes"));

    const bool yes = answer == QStringLiteral("Yes");
    // Yes removes both files even when "temp" is missing, so the error in that row comes after
    // they are gone.
    QCOMPARE(QFileInfo::exists(data + QStringLiteral("/settings.ini")), !yes);
    QCOMPARE(QFileInfo::exists(data + QStringLiteral("/thumbnails.txt")), !yes);
    QCOMPARE(ReadFile(outside + QStringLiteral("/precious.png")), QByteArray("precious"));
    if (yes && withTemp) {
        QCOMPARE(run.exitCode, 0); // ended at once
        QCOMPARE(dialogs.size(), 1);
        QVERIFY(!QFileInfo::exists(data + QStringLiteral("/temp")));
        QVERIFY(!QFileInfo(data + QStringLiteral("/temp")).isSymLink());
        QTRY_COMPARE_WITH_TIMEOUT(ReadFile(marker), QByteArray("started 0\n"), 30000);
    } else {
        QCOMPARE(run.exitCode, kCommandReturned);
        if (withTemp) {
            QCOMPARE(dialogs.size(), 1);
            QCOMPARE(ReadFile(data + QStringLiteral("/temp/more/2.png")), QByteArray("2"));
        } else {
            // The missing folder makes a second dialog with the error, the command returns with
            // code 3, and no restart follows.
            QCOMPARE(dialogs.size(), 2);
            QCOMPARE(dialogs[1], QStringLiteral("Clipvane|The specified path was not found.|OK"));
        }
        QVERIFY(!QFileInfo::exists(marker));
    }
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // Checked before the tests are set up: QTest would otherwise try to read the child's arguments
    // as its own options.
    if (args.value(1) == QStringLiteral("--child"))
        return runChild(args.mid(2));
    TestCommandsRestart test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_commands_restart.moc"
