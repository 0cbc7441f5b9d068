// Closing the window or Exit ends the program at once while workers wait for main-thread steps
// and for capture tools that never end, and no tool is left running.
#include <QtTest>

#include "tests/common/testsupport.h"
#include "tests/thumbs/thumbsfixtures.h"

using namespace ThumbsFixtures;

class TestThumbsExit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void endsWithBusyWorkers_data();
    void endsWithBusyWorkers();

private:
    QString m_folder;
};

void TestThumbsExit::initTestCase()
{
    InitTestEnvironment();
    m_folder = TestRoot() + QStringLiteral("/videos with \"names\" $(x)");
    const QString sample = m_folder + QStringLiteral("/v0.mp4");
    QVERIFY(MakeVideo(sample, 1));
    for (int i = 1; i < 4; ++i)
        QVERIFY(QFile::copy(sample, m_folder + QStringLiteral("/v%1.mp4").arg(i)));
    for (int i = 0; i < 300; ++i)
        QVERIFY(WriteFile(m_folder + QStringLiteral("/note%1.txt").arg(i), "x"));
}

void TestThumbsExit::endsWithBusyWorkers_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("mode");
    QTest::newRow("close, sequential") << "close"
                                       << "sequential";
    QTest::newRow("exit, sequential") << "exit"
                                      << "sequential";
    QTest::newRow("close, parallel") << "close"
                                     << "parallel";
    QTest::newRow("exit, parallel") << "exit"
                                    << "parallel";
}

void TestThumbsExit::endsWithBusyWorkers()
{
    QFETCH(QString, how);
    QFETCH(QString, mode);
    const QString program = TestRoot() + QStringLiteral("/program %1 %2").arg(how, mode);
    QVERIFY(QDir().mkpath(program));
    // Every capture hangs, the way ffmpeg does on a stalled mount or a FIFO, in a wrapper
    // that waits for a child of its own.
    QVERIFY(WriteScript(program + QStringLiteral("/ffmpeg"),
                        QStringLiteral("sleep 600 &\necho $! >> %1\necho $$ >> %1\nwait\n")
                            .arg(ShellQuoted(program + QStringLiteral("/pids")))));

    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedChannels);
    helper.start(QStringLiteral(THUMBS_EXIT_HELPER), {program, m_folder, how, mode});
    QVERIFY(helper.waitForStarted());
    QVERIFY2(helper.waitForFinished(60000), "the program did not end");
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper.exitCode(), 0);

    const QList<QByteArray> pids = ReadFile(program + QStringLiteral("/pids")).split('\n');
    QVERIFY(pids.size() > 1);
    for (const QByteArray &pid : pids) {
        if (pid.isEmpty())
            continue;
        QTRY_VERIFY_WITH_TIMEOUT(ProcessGone(pid.toLongLong()), 20000);
    }
}

QTEST_MAIN(TestThumbsExit)
#include "test_thumbs_exit.moc"
