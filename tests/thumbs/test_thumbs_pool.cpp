// The thumbnail engine's task pool: a task that throws ends itself only, and a thread the system
// will not make is told, so that the work ends with a message instead of waiting for good (or
// the program aborting) under a low memory limit.
#include <QtTest>

#include <atomic>
#include <new>

#include "tests/common/testsupport.h"
#include "thumbs/taskpool.h"

class TestThumbsPool : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void throwingTaskEndsItselfOnly();
    void idleThreadsEndAndNewOnesCome();
    void threadTheSystemRefusesIsTold();
    void listingUnderAMemoryLimitEndsAndSaves();
    void largeFolderIsListedWithoutItsHelperThreads();

private:
    // Runs the helper; its output lines, and whether it ended by itself with exit code 0.
    QStringList runHelper(const QStringList &arguments, bool &ended);
};

void TestThumbsPool::initTestCase()
{
    InitTestEnvironment();
}

void TestThumbsPool::throwingTaskEndsItselfOnly()
{
    // A worker's std::bad_alloc reached the thread's end and aborted the program.
    TaskPool pool(1);
    std::atomic<int> ran{0};
    QVERIFY(pool.Start([] { throw std::bad_alloc(); }));
    QVERIFY(pool.Start([] { throw 42; }));
    QVERIFY(pool.Start([&] { ++ran; }));
    QTRY_COMPARE_WITH_TIMEOUT(ran.load(), 1, 60000);
    QCOMPARE(WorkFailureText(std::bad_alloc()), QStringLiteral("Out of memory"));
}

void TestThumbsPool::idleThreadsEndAndNewOnesCome()
{
    TaskPool pool(2);
    pool.SetIdleMs(1);
    std::atomic<int> ran{0};
    for (int round = 1; round <= 3; ++round) {
        for (int i = 0; i < 5; ++i)
            QVERIFY(pool.Start([&] { ++ran; }));
        QTRY_COMPARE_WITH_TIMEOUT(ran.load(), 5 * round, 60000);
    }
}

QStringList TestThumbsPool::runHelper(const QStringList &arguments, bool &ended)
{
    QProcess helper;
    helper.start(QStringLiteral(THUMBS_MEMORY_HELPER), arguments);
    ended = helper.waitForFinished(120000) && helper.exitStatus() == QProcess::NormalExit &&
            helper.exitCode() == 0;
    if (helper.state() != QProcess::NotRunning) {
        helper.kill();
        helper.waitForFinished();
    }
    return QString::fromUtf8(helper.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

void TestThumbsPool::threadTheSystemRefusesIsTold()
{
    bool ended = false;
    QCOMPARE(runHelper({QStringLiteral("pool")}, ended), QStringList{"refused"});
    QVERIFY(ended);
}

void TestThumbsPool::listingUnderAMemoryLimitEndsAndSaves()
{
    // Under a low `ulimit -v` the program aborted ("QThread::start: Thread creation error", then
    // an exception no one caught) and thumbnails.txt was never written; a pool thread that could
    // not be made also kept its task for good.
    const QString data = TestRoot() + QStringLiteral("/data/");
    QVERIFY(QDir().mkpath(data + QStringLiteral("temp")));
    const QString video = TestRoot() + QStringLiteral("/v/clip.mp4");
    QVERIFY(WriteFile(video, "not much of a video"));
    // The line with a number the program never writes goes at the next save: it shows the save.
    QVERIFY(WriteFile(data + QStringLiteral("thumbnails.txt"),
                      "\xEF\xBB\xBF/v/made.mp4|5\r\n/v/odd.mp4|2x\r\n"));
    QVERIFY(WriteFile(data + QStringLiteral("temp/5.png"), "a picture made before"));
    bool ended = false;
    const QStringList lines = runHelper({QStringLiteral("engine"), data, video}, ended);
    QVERIFY2(ended, qPrintable(lines.join(u'\n')));
    QVERIFY2(lines.contains(QStringLiteral("failed: ") + TaskPool::RefusalText()),
             qPrintable(lines.join(u'\n')));
    QVERIFY(lines.contains(QStringLiteral("finished")));
    QCOMPARE(ReadFile(data + QStringLiteral("thumbnails.txt")),
             QByteArray("\xEF\xBB\xBF/v/made.mp4|5\r\n"));
    QVERIFY(QFile::exists(data + QStringLiteral("temp/5.png")));
}

void TestThumbsPool::largeFolderIsListedWithoutItsHelperThreads()
{
    // A large folder is examined over a few threads; one that could not be made ended the
    // program (a std::system_error left the listing with its other threads still running).
    const QString folder = TestRoot() + QStringLiteral("/large");
    QVERIFY(QDir().mkpath(folder));
    for (int i = 0; i < 5000; ++i) {
        QFile file(folder + QStringLiteral("/f%1.mp4").arg(i));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    bool ended = false;
    QCOMPARE(runHelper({QStringLiteral("folder"), folder}, ended), QStringList{"5000"});
    QVERIFY(ended);
}

QTEST_MAIN(TestThumbsPool)
#include "test_thumbs_pool.moc"
