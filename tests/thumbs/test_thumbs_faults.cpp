// The thumbnail cache under faults a user meets sooner or later: a full disk, captures that
// hang or leave children behind, many captures at once, and a second copy of the program that
// shares the data folder.
#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#include <QtTest>

#include <QAction>
#include <QLineEdit>

#include "core/appglobals.h"
#include "tests/common/testsupport.h"
#include "tests/thumbs/thumbsfixtures.h"
#include "thumbs/captureframe.h"
#include "thumbs/exitpolicy.h"
#include "thumbs/thumbnailengine.h"
#include "ui/appform.h"
#include "ui/folderitemsmodel.h"

using namespace ThumbsFixtures;

namespace {
constexpr int kWait = 120000;
const QByteArray kBom("\xEF\xBB\xBF");
} // namespace

class TestThumbsFaults : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void fullDiskKeepsIndexAndSettings_data();
    void fullDiskKeepsIndexAndSettings();
    void capturesNeverOutnumberProcessors_data();
    void capturesNeverOutnumberProcessors();
    void toolLeavesNoProcessBehind_data();
    void toolLeavesNoProcessBehind();
    void twoCopiesShareOneDataFolder();

private:
    // A fresh program (and data) folder with the given stand-in ffmpeg, and a window over it.
    void newForm(const QString &toolBody, const QByteArray &settings = {},
                 const QByteArray &index = {});
    void list(const QString &folder);
    QString videos(const QString &name, int count);
    Shown pictureOf(const QString &name) const;
    QString elapsed() const { return m_form->StatusPanelText(3); }

    std::unique_ptr<TAppForm> m_form;
    QString m_program;
    QString m_sample;
    int m_testNo = 0;
};

void TestThumbsFaults::initTestCase()
{
    InitTestEnvironment();
    m_sample = TestRoot() + QStringLiteral("/sample.mp4");
    QVERIFY(MakeVideo(m_sample, 1));
}

void TestThumbsFaults::init()
{
    ++m_testNo;
    AppRunning = true;
}

void TestThumbsFaults::cleanup()
{
    QFile::remove(m_program + QStringLiteral("/release"));
    WriteFile(m_program + QStringLiteral("/release"), "go");
    QTRY_VERIFY_WITH_TIMEOUT(!ThumbnailWorkBusy(), kWait);
    QTest::qWait(50); // end handlers
    m_form.reset();
    ThumbnailEngine::SetQuietLimit(0);
    SetCaptureDeadline(60000);
}

void TestThumbsFaults::newForm(const QString &toolBody, const QByteArray &settings,
                               const QByteArray &index)
{
    m_program = TestRoot() + QStringLiteral("/program %1").arg(m_testNo);
    QVERIFY(QDir().mkpath(m_program));
    SetProgramFolder(m_program);
    QVERIFY(WriteScript(m_program + QStringLiteral("/ffmpeg"), toolBody));
    if (!settings.isEmpty())
        QVERIFY(WriteFile(m_program + QStringLiteral("/settings.ini"), settings));
    if (!index.isEmpty())
        QVERIFY(WriteFile(m_program + QStringLiteral("/thumbnails.txt"), index));
    m_form = std::make_unique<TAppForm>();
    QCOMPARE(DataFolder, m_program + u'/');
}

void TestThumbsFaults::list(const QString &folder)
{
    m_form->Edit1->setText(folder);
    QVERIFY(ListAndWait(*m_form));
}

QString TestThumbsFaults::videos(const QString &name, int count)
{
    const QString folder = TestRoot() + QStringLiteral("/videos%1/").arg(m_testNo) + name;
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i)
        QFile::copy(m_sample, folder + QStringLiteral("/%1%2.mp4").arg(name).arg(i));
    return folder;
}

Shown TestThumbsFaults::pictureOf(const QString &name) const
{
    return ShownAs(*m_form->Items, name);
}

void TestThumbsFaults::fullDiskKeepsIndexAndSettings_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("full file system") << "full";
    QTest::newRow("file size limit") << "limit";
}

void TestThumbsFaults::fullDiskKeepsIndexAndSettings()
{
    // The index once became an empty file with no message when the disk was full.
    QFETCH(QString, fault);
    if (fault == "full" && ::geteuid() != 0)
        QSKIP("mounting a small file system needs root; the file size limit row covers it");
    QByteArray index = kBom;
    for (int i = 1; i <= 20; ++i)
        index += QStringLiteral("/gone/v%1.mp4|%1\r\n").arg(i).toUtf8();
    const QByteArray settings = kBom + "[Settings]\r\nVideoNo=20\r\n\r\n";
    const QString program = TestRoot() + QStringLiteral("/program %1").arg(m_testNo);
    QVERIFY(QDir().mkpath(program));
    if (fault == "full")
        QVERIFY(QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=256k", "tmpfs", program}) ==
                0);
    auto unmount = qScopeGuard([&] {
        if (fault == "full")
            QProcess::execute("umount", {"-l", program});
    });
    newForm(QStringLiteral("exit 1\n"), settings, index);
    const QString folder = videos(QStringLiteral("none"), 0);
    QVERIFY(WriteFile(folder + "/notes.txt", "x"));

    struct rlimit old = {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    auto restore = qScopeGuard([&] {
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldSignal);
    });
    if (fault == "full") {
        QFile filler(m_program + "/filler");
        QVERIFY(filler.open(QIODevice::WriteOnly));
        while (filler.write(QByteArray(4096, 'f')) > 0 && filler.flush()) {
        }
    } else {
        struct rlimit small = old;
        small.rlim_cur = 200; // room for the lock file, not for the index
        ::setrlimit(RLIMIT_FSIZE, &small);
    }

    DialogAnswerer answer;
    QSignalSpy ended(m_form->Thumbnails, &ThumbnailEngine::RunFinished);
    // Two runs fail alike: the user is told once. The second run is handed in as soon as the
    // first has begun, as two listings in a row once did.
    list(folder);
    m_form->ListThumbnails();
    // A run whose final step failed ends without a time, after its failure was told; work
    // counts as under way until its result has been taken in: once the failed run has ended
    // and all is idle, every box that was coming has come. (Right after a listing the engine
    // may not have begun its work yet, so idleness alone proves nothing.)
    const auto failedRunEnded = [&ended] {
        for (const QList<QVariant> &run : std::as_const(ended))
            if (run.at(1).toString().isEmpty())
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(failedRunEnded(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!ThumbnailWorkBusy(), kWait);
    QCOMPARE(answer.seen.size(), 1);
    QCOMPARE(answer.seen[0].title, QStringLiteral("ERROR"));
    QVERIFY2(
        answer.seen[0].text.startsWith("Cannot create file \"" + DataFolder + "thumbnails.txt\". "),
        qPrintable(answer.seen[0].text));
    QCOMPARE(ReadFile(DataFolder + "thumbnails.txt"), index);
    QCOMPARE(SettingsBytesWithoutBrowsingKeys(DataFolder + "settings.ini"), settings);
    m_form.reset();
}

void TestThumbsFaults::capturesNeverOutnumberProcessors_data()
{
    QTest::addColumn<bool>("parallel");
    QTest::newRow("sequential") << false;
    QTest::newRow("parallel") << true;
}

void TestThumbsFaults::capturesNeverOutnumberProcessors()
{
    // Slow captures (a slow mount): batches that go quiet are ended and split, but no more
    // tools run at once than there are capture slots: one in sequential mode, one per processor
    // with multi-threading. Each tool counts the live ones as it starts.
    QFETCH(bool, parallel);
    ThumbnailEngine::SetQuietLimit(50);
    const QString live = TestRoot() + QStringLiteral("/live%1").arg(m_testNo);
    const QString counts = TestRoot() + QStringLiteral("/counts%1").arg(m_testNo);
    QVERIFY(QDir().mkpath(live));
    newForm(QStringLiteral("live=%1\n"
                           ": > \"$live/$$\"\n"
                           "n=0\n"
                           "for f in \"$live\"/*; do\n"
                           "  kill -0 \"${f##*/}\" 2>/dev/null && n=$((n+1))\n"
                           "done\n"
                           "echo $n >> %2\n"
                           "sleep 0.5\n"
                           "%3 \"$@\"\n"
                           "rm -f \"$live/$$\"\n")
                .arg(ShellQuoted(live), ShellQuoted(counts), ShellQuoted(RealFfmpeg())));
    m_form->EnableMultiThreading1->setChecked(parallel);
    const QString folder = videos(QStringLiteral("slow"), 8);
    list(folder);
    QTRY_VERIFY_WITH_TIMEOUT(elapsed().startsWith("Elapsed Time: "), kWait);
    // The elapsed time comes with the run's last picture.
    for (int i = 0; i < 8; ++i)
        QVERIFY(pictureOf(QStringLiteral("slow%1.mp4").arg(i)) == Shown::Pictured);
    const QList<QByteArray> seen = ReadFile(counts).trimmed().split('\n');
    QVERIFY(seen.size() > 1); // the first batch run was given up
    int most = 0;
    for (const QByteArray &n : seen)
        most = std::max(most, n.toInt());
    if (!parallel)
        QCOMPARE(m_form->Thumbnails->CaptureSlots(), 1);
    QVERIFY2(most <= m_form->Thumbnails->CaptureSlots(), qPrintable(QString::number(most)));
}

void TestThumbsFaults::toolLeavesNoProcessBehind_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<bool>("hangs");
    QTest::newRow("hangs") << "echo $$ >> \"$pids\"\nexec sleep 600\n" << true;
    QTest::newRow("hangs waiting for a child")
        << "sleep 600 &\necho $! >> \"$pids\"\necho $$ >> \"$pids\"\nwait\n"
        << true;
    QTest::newRow("forks a child and ends")
        << "sleep 600 &\necho $! >> \"$pids\"\n\"$ffmpeg\" \"$@\"\n"
        << false;
}

void TestThumbsFaults::toolLeavesNoProcessBehind()
{
    QFETCH(QString, tool);
    QFETCH(bool, hangs);
    SetCaptureDeadline(1500);
    const QString pids = TestRoot() + QStringLiteral("/pids%1").arg(m_testNo);
    const QString calls = TestRoot() + QStringLiteral("/calls%1").arg(m_testNo);
    newForm(QStringLiteral("pids=%1\nffmpeg=%2\necho x >> %3\n")
                .arg(ShellQuoted(pids), ShellQuoted(RealFfmpeg()), ShellQuoted(calls)) +
            tool);
    const QString folder = videos(QStringLiteral("clip"), 1);
    list(folder);
    QTRY_VERIFY_WITH_TIMEOUT(elapsed().startsWith("Elapsed Time: "), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!ThumbnailWorkBusy(), kWait);
    const QList<QByteArray> started = ReadFile(pids).trimmed().split('\n');
    QVERIFY(!started.isEmpty());
    for (const QByteArray &pid : started)
        QTRY_VERIFY_WITH_TIMEOUT(ProcessGone(pid.toLongLong()), 20000);

    const QByteArray index = ReadFile(DataFolder + "thumbnails.txt");
    if (hangs) {
        // Ended at the deadline: nothing indexed, and the next listing tries again.
        QCOMPARE(pictureOf("clip0.mp4"), Shown::Pending);
        QVERIFY(!index.contains("clip0.mp4"));
        QVERIFY(!QFile::exists(DataFolder + "temp/1.png"));
        list(folder);
        QTRY_VERIFY_WITH_TIMEOUT(elapsed().startsWith("Elapsed Time: "), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!ThumbnailWorkBusy(), kWait);
        QCOMPARE(ReadFile(calls), QByteArray("x\nx\n"));
    } else {
        QVERIFY(pictureOf("clip0.mp4") == Shown::Pictured);
        QVERIFY(index.contains("clip0.mp4|1\r\n"));
    }
}

void TestThumbsFaults::twoCopiesShareOneDataFolder()
{
    // Two copies of the program list different folders at the same time over one data folder:
    // no number is handed out twice, every entry is kept, and every picture is its video's.
    // The tool records which video went to which picture.
    const QString calls = TestRoot() + QStringLiteral("/calls%1").arg(m_testNo);
    QVERIFY(QDir().mkpath(calls));
    m_program = TestRoot() + QStringLiteral("/program %1").arg(m_testNo);
    QVERIFY(QDir().mkpath(m_program));
    QVERIFY(WriteRecordingTool(m_program + QStringLiteral("/ffmpeg"), calls));
    const QString a = videos(QStringLiteral("a"), 20);
    const QString b = videos(QStringLiteral("b"), 10);

    auto runCopy = [&](QProcess &copy, const QString &folder, const QString &mode) {
        copy.setProcessChannelMode(QProcess::ForwardedChannels);
        copy.start(QStringLiteral(THUMBS_INSTANCE_HELPER), {m_program, folder, mode});
    };
    QProcess first;
    QProcess second;
    runCopy(first, a, QStringLiteral("sequential"));
    // Two copies that start at the same instant may both test the program folder with
    // "chk.tmp" at once, and the loser keeps its data in the per-user folder instead. The
    // second starts once the first has chosen the folder and made its temp folder there.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_program + "/temp"), kWait);
    runCopy(second, b, QStringLiteral("parallel"));
    for (QProcess *copy : {&first, &second}) {
        QVERIFY(copy->waitForFinished(kWait));
        QCOMPARE(copy->exitCode(), 0);
    }

    // Every entry is kept, under a number of its own, whose picture the tool made from its video.
    // A run over several videos names their inputs in the order of their pictures.
    QHash<QString, QString> madeFrom; // picture -> video
    int pictures = 0;
    for (const QStringList &call : RecordedCalls(calls)) {
        QStringList inputs;
        QStringList outputs;
        for (int i = 0; i < call.size(); ++i) {
            if (call[i] == QLatin1String("-i") && i + 1 < call.size())
                inputs << call[i + 1];
            else if (call[i].endsWith(QLatin1String(".png")))
                outputs << call[i];
        }
        QCOMPARE(outputs.size(), inputs.size());
        for (int i = 0; i < outputs.size(); ++i)
            madeFrom.insert(outputs[i], inputs[i]);
        pictures += int(outputs.size());
    }
    const QStringList lines = QString::fromUtf8(ReadFile(m_program + "/thumbnails.txt").mid(3))
                                  .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 30);
    QSet<QString> numbers;
    for (const QString &line : lines) {
        const QString video = line.section(u'|', 0, 0);
        const QString number = line.section(u'|', 1);
        numbers.insert(number);
        QCOMPARE(madeFrom.value(m_program + "/temp/" + number + ".png"), video);
    }
    QCOMPARE(numbers.size(), 30);
    // Each copy reserved its numbers in a block; at rest settings.ini holds the last one used.
    int largest = 0;
    for (const QString &number : std::as_const(numbers))
        largest = std::max(largest, number.toInt());
    QVERIFY(ReadFile(m_program + "/settings.ini")
                .contains("VideoNo=" + QByteArray::number(largest) + "\r\n"));

    // Each video was captured once; a second listing comes from the cache: nothing is captured
    // again.
    QCOMPARE(pictures, 30);
    const int captured = RecordedCalls(calls).size();
    QProcess again;
    runCopy(again, b, QStringLiteral("sequential"));
    QVERIFY(again.waitForFinished(kWait));
    QCOMPARE(again.exitCode(), 0);
    QCOMPARE(RecordedCalls(calls).size(), captured);
}

QTEST_MAIN(TestThumbsFaults)
#include "test_thumbs_faults.moc"
