// Where the program starts and what its command line answers: the start folder rules called
// directly, and the built program run as a child process.
#include <QtTest>

#include <QProcess>

#include "core/settingsini.h"
#include "core/startfolder.h"
#include "tests/common/testsupport.h"

// Checks the start folder at two levels. startFolder() calls the rules inside this process, with
// HOME pointed at a prepared home; programStartsThere() runs the built program with its own
// environment and reads the folder from its output. The remaining tests compare the help and
// version texts. The data rows write "<home>" because the home is made only when a row runs.
class TestDesktopStart : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void startFolder_data();
    void startFolder();
    void programStartsThere_data();
    void programStartsThere();
    void helpAndVersionNeedNoDisplay_data();
    void helpAndVersionNeedNoDisplay();
    void helpTellsWhereTheProgramStarts();

private:
    // A home made for one case: with or without a Videos folder.
    QString makeHome(bool withVideos);
    QString m_root;
    // HOME as it was after InitTestEnvironment(), put back after each test.
    QByteArray m_savedHome;
    // Counts the homes made so far, so that no case meets a Videos folder left by an earlier one.
    int m_homes = 0;
};

void TestDesktopStart::initTestCase()
{
    InitTestEnvironment();
    m_root = TestRoot() + QStringLiteral("/start");
    m_savedHome = qgetenv("HOME");
    QVERIFY(WriteFile(m_root + QStringLiteral("/folder with spaces $(x) ü/clip.mp4"), "v"));
}

void TestDesktopStart::cleanup()
{
    // Runs after a failed row too, so a changed HOME does not reach the next test.
    qputenv("HOME", m_savedHome);
}

QString TestDesktopStart::makeHome(bool withVideos)
{
    // Counted up before use: the first home is home1, the next home2.
    const QString home = m_root + QStringLiteral("/home%1").arg(++m_homes);
    QDir().mkpath(withVideos ? home + QStringLiteral("/Videos") : home);
    return home;
}

void TestDesktopStart::startFolder_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("homeHasVideos");
    QTest::addColumn<QString>("expected"); // "<home>" stands for the case's home folder
    const QString folder = TestRoot() + QStringLiteral("/start/folder with spaces $(x) ü");
    const QString file = folder + QStringLiteral("/clip.mp4");
    // The encoded form, as a file manager would pass it: a space becomes %20 and ü becomes %C3%BC.
    const QString uri = QString::fromUtf8(QUrl::fromLocalFile(folder).toEncoded());
    QTest::newRow("folder argument") << QStringList{folder} << true << folder;
    // The slash at the end is dropped from the result; the root below is the case that must keep
    // its slash.
    QTest::newRow("folder argument with a trailing slash")
        << QStringList{folder + u'/'} << true << folder;
    QTest::newRow("file:// address") << QStringList{uri} << true << folder;
    QTest::newRow("root") << QStringList{QStringLiteral("/")} << true << QStringLiteral("/");
    QTest::newRow("after --") << QStringList{QStringLiteral("--"), folder} << false << folder;
    // A file does not stand for the folder it lies in; the rules go on as if no folder had been
    // given.
    QTest::newRow("a file is no folder")
        << QStringList{file} << true << QStringLiteral("<home>/Videos");
    QTest::newRow("missing folder") << QStringList{folder + QStringLiteral("/missing")} << true
                                    << QStringLiteral("<home>/Videos");
    QTest::newRow("web address") << QStringList{QStringLiteral("http://127.0.0.1:9/")} << false
                                 << QStringLiteral("<home>");
    QTest::newRow("no argument, videos folder")
        << QStringList{} << true << QStringLiteral("<home>/Videos");
    QTest::newRow("no argument, no videos folder")
        << QStringList{} << false << QStringLiteral("<home>");
    // The second argument is a good folder, but the first is a file, so the result is the home
    // folder and the second is not tried.
    QTest::newRow("only the first argument counts")
        << QStringList{file, folder} << false << QStringLiteral("<home>");
}

void TestDesktopStart::startFolder()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, homeHasVideos);
    QFETCH(QString, expected);
    const QString home = makeHome(homeHasVideos);
    // Environment variables hold bytes, so the path is converted the way Qt encodes file names.
    qputenv("HOME", QFile::encodeName(home));
    expected.replace(QStringLiteral("<home>"), home);
    QCOMPARE(StartFolder(arguments), expected);
}

void TestDesktopStart::programStartsThere_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("remembered"); // the last folder settings.ini holds
    QTest::addColumn<QString>("expected");
    const QString folder = TestRoot() + QStringLiteral("/start/folder with spaces $(x) ü");
    const QString last = TestRoot() + QStringLiteral("/start/last ü");
    // Both folders exist, so this row shows that the argument goes before the remembered folder.
    QTest::newRow("clipvane FOLDER") << QStringList{folder} << last << folder;
    QTest::newRow("clipvane file://FOLDER")
        << QStringList{QString::fromUtf8(QUrl::fromLocalFile(folder).toEncoded())} << QString()
        << folder;
    QTest::newRow("clipvane") << QStringList{} << QString() << QStringLiteral("<home>/Videos");
    QTest::newRow("Qt's own options are no folder")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen")} << QString()
        << QStringLiteral("<home>/Videos");
    QTest::newRow("clipvane, last folder remembered") << QStringList{} << last << last;
    // The "gone" folder is never created, so the program has to fall back to Videos.
    QTest::newRow("clipvane, remembered folder gone")
        << QStringList{} << last + QStringLiteral("/gone") << QStringLiteral("<home>/Videos");
}

void TestDesktopStart::programStartsThere()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, remembered);
    QFETCH(QString, expected);
    const QString home = makeHome(true);
    expected.replace(QStringLiteral("<home>"), home);
    // Must exist before the program starts, or the remembered folder would count as missing.
    QVERIFY(QDir().mkpath(TestRoot() + QStringLiteral("/start/last ü")));
    // The built program keeps its settings beside itself.
    IniStore settings(QFileInfo(QStringLiteral(CLIPVANE_EXECUTABLE)).absolutePath() +
                      QStringLiteral("/settings.ini"));
    // Written for each row, even when empty, so that a folder left in the settings by an earlier
    // run does not decide this one.
    UpdateSettingsKeys(settings, {{QStringLiteral("LastFolder"), remembered}});
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Changed for the child process only; this process keeps its own HOME.
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The start folder is read from an informational log message, which this rule switches on.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("clipvane.startup.info=true"));
    program.setProcessEnvironment(env);
    // Qt writes its log to standard error by default; merged, one readAll() gets both streams.
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(CLIPVANE_EXECUTABLE), arguments);
    QVERIFY(program.waitForStarted());
    QByteArray output;
    // The line end belongs to the match: without it, an expected /home1 would also be found in
    // /home1/Videos.
    const QByteArray wanted = "start folder: " + expected.toUtf8() + '\n';
    // The macro evaluates its expression again and again, so each pass appends what has arrived
    // since the last one and no output is lost.
    QTRY_VERIFY_WITH_TIMEOUT((output += program.readAll()).contains("start folder:"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT((output += program.readAll()).contains('\n'), 5000);
    // The program is asked to end, as a desktop session does, and ends.
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
    // Picks up what was written between the last read and the end of the process, before the whole
    // output is searched.
    output += program.readAll();
    QVERIFY2(output.contains(wanted), output.constData());
}

void TestDesktopStart::helpAndVersionNeedNoDisplay_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("firstLine");
    QTest::newRow("--help") << QStringLiteral("--help")
                            << QStringLiteral("Usage: clipvane [FOLDER]");
    QTest::newRow("-h") << QStringLiteral("-h") << QStringLiteral("Usage: clipvane [FOLDER]");
    QTest::newRow("--version") << QStringLiteral("--version") << QStringLiteral("Clipvane 1.2.0.0");
    QTest::newRow("-v") << QStringLiteral("-v") << QStringLiteral("Clipvane 1.2.0.0");
}

void TestDesktopStart::helpAndVersionNeedNoDisplay()
{
    QFETCH(QString, option);
    QFETCH(QString, firstLine);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With no display to reach and no platform chosen, the options must be answered before
    // anything needs a window system.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    program.setProcessEnvironment(env);
    // A valid folder follows the option, so the test also shows that the option goes first and the
    // program ends instead of opening it.
    program.start(QStringLiteral(CLIPVANE_EXECUTABLE), {option, QStringLiteral("/")});
    QVERIFY(program.waitForFinished(30000));
    // Checked before the exit code, which means something only if the process did not crash.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    QCOMPARE(out.section(u'\n', 0, 0), firstLine);
    QVERIFY(out.endsWith(u'\n'));
    // The channels are separate here, so a warning about the missing display would show up and
    // fail the test.
    QCOMPARE(program.readAllStandardError(), QByteArray());
}

void TestDesktopStart::helpTellsWhereTheProgramStarts()
{
    // Without a folder the program starts in the folder it showed last (programStartsThere):
    // the help said it starts in the Videos folder.
    const QString help = HelpText(QStringLiteral("clipvane")).simplified();
    QVERIFY2(help.contains(QStringLiteral("Without one, clipvane starts in the folder it showed "
                                          "last, else in your Videos folder, or in your home "
                                          "folder when there is none.")),
             qPrintable(help));
}

// Runs with a QCoreApplication: the windows belong to the child processes, so the test itself
// needs no display.
QTEST_GUILESS_MAIN(TestDesktopStart)
#include "test_desktop_start.moc"
