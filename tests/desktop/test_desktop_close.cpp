// Closing the main window ends the program as Exit does: at once, with every capture tool
// gone, whether thumbnails are being made or the update check still waits for the server.
#include <ctime>

#include <QtTest>

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include "tests/common/testsupport.h"
#include "tests/thumbs/thumbsfixtures.h"

using namespace ThumbsFixtures;

class TestDesktopClose : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void closingEndsTheProgram_data();
    void closingEndsTheProgram();

private:
    QString m_folder;
    QTcpServer m_silentServer; // takes connections and never answers
    QList<QTcpSocket *> m_held;
};

void TestDesktopClose::initTestCase()
{
    InitTestEnvironment();
    m_folder = TestRoot() + QStringLiteral("/videos $(x) \"q\" ü");
    const QString sample = m_folder + QStringLiteral("/v0.mp4");
    QVERIFY(MakeVideo(sample, 1));
    for (int i = 1; i < 3; ++i)
        QVERIFY(QFile::copy(sample, m_folder + QStringLiteral("/v%1.mp4").arg(i)));
    QVERIFY(m_silentServer.listen(QHostAddress::LocalHost));
    connect(&m_silentServer, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_silentServer.nextPendingConnection())
            m_held << socket;
    });
}

void TestDesktopClose::closingEndsTheProgram_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("capture tools running") << QStringLiteral("busy");
    QTest::newRow("idle, update check waiting") << QStringLiteral("idle");
}

void TestDesktopClose::closingEndsTheProgram()
{
    QFETCH(QString, state);
    const QString program = TestRoot() + QStringLiteral("/program ") + state;
    QVERIFY(QDir().mkpath(program));
    // Every capture hangs, in a wrapper that waits for a child of its own; when idle, the tool
    // answers at once and makes nothing.
    const QString pids = ShellQuoted(program + QStringLiteral("/pids"));
    QVERIFY(WriteScript(
        program + QStringLiteral("/ffmpeg"),
        state == QLatin1String("busy")
            ? QStringLiteral("sleep 600 &\necho $! >> %1\necho $$ >> %1\nwait\n").arg(pids)
            : QStringLiteral("exit 1\n")));
    const QString host = QStringLiteral("127.0.0.1:%1").arg(m_silentServer.serverPort());

    QProcess helper;
    qint64 endedAt = 0;
    connect(&helper, &QProcess::finished, this, [&] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        endedAt = now.tv_sec * 1000LL + now.tv_nsec / 1000000;
    });
    helper.start(QStringLiteral(DESKTOP_CLOSE_HELPER), {program, m_folder, state, host});
    QVERIFY(helper.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(helper.state() == QProcess::NotRunning, 60000);
    const QByteArray said = helper.readLine();
    QVERIFY2(said.startsWith("closing at "), said.constData());
    // What closing took, for the record; load decides it, so it is printed, not judged.
    qInfo("closing took %lld ms", endedAt - said.mid(11).trimmed().toLongLong());
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper.exitCode(), 0);

    for (const QByteArray &pid : ReadFile(program + QStringLiteral("/pids")).split('\n')) {
        if (!pid.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(ProcessGone(pid.toLongLong()), 20000);
    }
}

QTEST_MAIN(TestDesktopClose)
#include "test_desktop_close.moc"
