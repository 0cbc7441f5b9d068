// The thumbnail worker's batch captures in the main window: numbering in list order, pictures
// that reach their items, and broken files that cost one run of the tool, not one per listing.
#include <QtTest>

#include <QAction>
#include <QLineEdit>

#include "core/appglobals.h"
#include "tests/common/testsupport.h"
#include "tests/thumbs/thumbsfixtures.h"
#include "thumbs/batchcapture.h"
#include "thumbs/exitpolicy.h"
#include "thumbs/thumbnailengine.h"
#include "ui/appform.h"
#include "ui/folderitemsmodel.h"

using namespace ThumbsFixtures;

namespace {
constexpr int kWait = 90000;
const QByteArray kBom("\xEF\xBB\xBF");
} // namespace

class TestThumbsBatchWorker : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void numbersFollowListOrder_data();
    void numbersFollowListOrder();
    void brokenFilesCostOnce();
    void unreadableFilesSayWhy_data();
    void unreadableFilesSayWhy();
    void hangingFileInParallelMode();

private:
    void newForm();
    void listAndWait(const QString &folder);
    QList<QStringList> runs() const { return RecordedCalls(m_program + "/calls"); }
    // The inputs of one recorded run.
    static QStringList inputsOf(const QStringList &call);
    Shown pictureOf(const QString &name) const;
    QString png(int number) const { return DataFolder + QStringLiteral("temp/%1.png").arg(number); }

    std::unique_ptr<TAppForm> m_form;
    QString m_program;
    QString m_sample;
    int m_testNo = 0;
};

void TestThumbsBatchWorker::initTestCase()
{
    InitTestEnvironment();
    m_sample = TestRoot() + QStringLiteral("/sample.mp4");
    QVERIFY(MakeVideo(m_sample, 2));
}

void TestThumbsBatchWorker::init()
{
    AppRunning = true;
    ThumbnailEngine::SetQuietLimit(0);
    m_program = TestRoot() + QStringLiteral("/prog%1").arg(++m_testNo);
}

void TestThumbsBatchWorker::cleanup()
{
    WriteFile(m_program + "/release", "go"); // lets a stalled stand-in finish
    QTRY_VERIFY_WITH_TIMEOUT(!ThumbnailWorkBusy(), kWait);
    QTest::qWait(50); // end handlers
    m_form.reset();
    SetCaptureDeadline(60000);
}

void TestThumbsBatchWorker::newForm()
{
    QVERIFY(QDir().mkpath(m_program));
    SetProgramFolder(m_program);
    // Stalls every run that names a file with "hangs" in its name, until the test ends.
    QVERIFY(WriteRecordingTool(m_program + "/ffmpeg", m_program + "/calls", "hangs",
                               m_program + "/release"));
    m_form = std::make_unique<TAppForm>();
}

void TestThumbsBatchWorker::listAndWait(const QString &path)
{
    m_form->SetStatusPanelText(3, QString());
    m_form->Edit1->setText(path);
    QVERIFY(ListAndWait(*m_form));
    QTRY_VERIFY_WITH_TIMEOUT(m_form->StatusPanelText(3).startsWith("Elapsed Time: "), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!ThumbnailWorkBusy(), kWait);
    QTest::qWait(20);
}

QStringList TestThumbsBatchWorker::inputsOf(const QStringList &call)
{
    QStringList inputs;
    for (qsizetype i = 0; i + 1 < call.size(); ++i)
        if (call[i] == QLatin1String("-i"))
            inputs << call[i + 1];
    return inputs;
}

Shown TestThumbsBatchWorker::pictureOf(const QString &name) const
{
    return ShownAs(*m_form->Items, name);
}

void TestThumbsBatchWorker::numbersFollowListOrder_data()
{
    QTest::addColumn<bool>("parallel");
    QTest::newRow("sequential") << false;
    QTest::newRow("parallel") << true;
}

void TestThumbsBatchWorker::numbersFollowListOrder()
{
    QFETCH(bool, parallel);
    newForm();
    m_form->EnableMultiThreading1->setChecked(parallel);
    const QString dir = TestRoot() + QStringLiteral("/videos%1").arg(m_testNo);
    const int count = kBatchMaxVideos + 4;
    QStringList names;
    for (int i = 1; i <= count; ++i) {
        names << QStringLiteral("v%1.mp4").arg(i, 2, 10, QLatin1Char('0'));
        QVERIFY(QFile::copy(m_sample, dir + u'/' + names.constLast()) ||
                (QDir().mkpath(dir) && QFile::copy(m_sample, dir + u'/' + names.constLast())));
    }
    QVERIFY(WriteFile(dir + "/notes.txt", "x"));
    listAndWait(dir);

    // Two runs of the tool: a full batch, then the rest, each with its inputs in list order.
    names.clear();
    for (int row = 0; row < m_form->Items->count(); ++row)
        if (m_form->Items->item(row).caption.endsWith(".mp4"))
            names << m_form->Items->item(row).caption;
    QCOMPARE(names.size(), count);
    QStringList paths;
    for (const QString &name : names)
        paths << dir + u'/' + name;
    const QList<QStringList> calls = runs();
    QCOMPARE(calls.size(), 2);
    QStringList handed = inputsOf(calls[0]) + inputsOf(calls[1]);
    if (parallel) { // the two batches may run in either order
        handed.sort();
        QStringList sorted = paths;
        sorted.sort();
        QCOMPARE(handed, sorted);
    } else {
        QCOMPARE(handed, paths);
    }
    QCOMPARE(std::max(inputsOf(calls[0]).size(), inputsOf(calls[1]).size()), kBatchMaxVideos);
    if (!parallel)
        QCOMPARE(inputsOf(calls[0]), paths.mid(0, kBatchMaxVideos));

    // Numbers follow the list, as one capture after another would give them.
    QByteArray expected = kBom;
    for (int i = 0; i < count; ++i) {
        QCOMPARE(m_form->FindThumbnail(paths[i]), i + 1);
        QCOMPARE(QImage(png(i + 1)).size(), QSize(128, 128));
        QVERIFY(pictureOf(names[i]) == Shown::Pictured);
    }
    QCOMPARE(m_form->Items->picturedCount(), count);
    QCOMPARE(SettingsBytesWithoutBrowsingKeys(DataFolder + "settings.ini"),
             kBom + "[Settings]\r\nVideoNo=" + QByteArray::number(count) + "\r\n\r\n");
}

void TestThumbsBatchWorker::brokenFilesCostOnce()
{
    newForm();
    const QString dir = TestRoot() + QStringLiteral("/broken%1").arg(m_testNo);
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(QFile::copy(m_sample, dir + "/good.mp4"));
    QVERIFY(WriteFile(dir + "/random.mp4", QByteArray(4000, '\x3c')));
    QVERIFY(MakeAudioOnly(dir + "/audio.mp4"));
    for (int i = 0; i < 20; ++i)
        QVERIFY(WriteFile(dir + QStringLiteral("/empty%1.mp4").arg(i), QByteArray()));
    listAndWait(dir);
    QVERIFY(pictureOf("good.mp4") == Shown::Pictured);
    const int runsAfterFirst = int(runs().size());
    QCOMPARE(m_form->VideoNo(), 3); // the empty files took no number
    const QByteArray failures = ReadFile(DataFolder + "capturefailures.txt");
    QCOMPARE(failures.count('\n'), 2);
    QVERIFY(failures.contains(QUrl::toPercentEncoding(dir + "/random.mp4")));
    QVERIFY(failures.contains(QUrl::toPercentEncoding(dir + "/audio.mp4")));

    // Listed again, and by a new start of the program: the broken files are not tried again.
    listAndWait(dir);
    m_form.reset();
    m_form = std::make_unique<TAppForm>();
    listAndWait(dir);
    QCOMPARE(int(runs().size()), runsAfterFirst);
    QCOMPARE(m_form->VideoNo(), 3);
    // "Cannot be read", not "not yet".
    QCOMPARE(pictureOf("random.mp4"), Shown::Unreadable);

    // Once a file changes it is tried again: here it has become a good video.
    QFile::remove(dir + "/random.mp4");
    QVERIFY(QFile::copy(m_sample, dir + "/random.mp4"));
    listAndWait(dir);
    QCOMPARE(int(runs().size()), runsAfterFirst + 1);
    QCOMPARE(inputsOf(runs().constLast()), QStringList{dir + "/random.mp4"});
    QVERIFY(pictureOf("random.mp4") == Shown::Pictured);
    QCOMPARE(ReadFile(DataFolder + "capturefailures.txt").count('\n'), 1);
    for (const QStringList &call : runs())
        for (const QString &input : inputsOf(call))
            QVERIFY2(!input.contains("/empty"), qPrintable(input));
}

void TestThumbsBatchWorker::unreadableFilesSayWhy_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // "half": the first half of a real video
    QTest::addColumn<QString>("cause");
    QTest::newRow("zero bytes") << "empty.mp4" << QByteArray() << "empty file";
    QTest::newRow("text named .mkv") << "notes.mkv" << QByteArray("not a video\n") << "unreadable";
    QTest::newRow("TypeScript") << "main.ts" << QByteArray("export const answer: number = 42;\n")
                                << "no video stream";
    QTest::newRow("truncated video") << "half.mp4" << QByteArray("half") << "unreadable";
    QTest::newRow("random bytes named .avi")
        << "noise.avi" << QByteArray(5000, '\x9d') << "unreadable";
}

// Found: a zero-byte .mp4, a text file named .mkv and a TypeScript .ts kept the film that says
// "not yet" for good; a truncated video and random bytes got the page of a text file, and the
// tooltip told only the name and the size.
void TestThumbsBatchWorker::unreadableFilesSayWhy()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, cause);
    newForm();
    const QString dir = TestRoot() + QStringLiteral("/unreadable%1").arg(m_testNo);
    QVERIFY(QDir().mkpath(dir));
    if (content == "half") {
        const QByteArray whole = ReadFile(m_sample);
        content = whole.left(whole.size() / 2);
    }
    QVERIFY(WriteFile(dir + u'/' + name, content));
    QVERIFY(WriteFile(dir + "/notes.txt", "x"));
    listAndWait(dir);
    QCOMPARE(pictureOf(name), Shown::Unreadable);
    const int row = m_form->Items->rowOfPath(dir + u'/' + name);
    const QModelIndex index = m_form->Items->index(row);
    QCOMPARE(index.data(Qt::ToolTipRole).toString(), name + "\nCannot be read: " + cause);
    // A picture of its own: neither the film of "not yet" nor the page of another file.
    const QImage shown = index.data(Qt::DecorationRole).value<QPixmap>().toImage();
    const FolderItemsModel::BasePictures base = FolderItemsModel::LoadBasePictures();
    QVERIFY(!shown.isNull());
    QVERIFY(shown != base.pending.toImage());
    QVERIFY(shown != base.otherFile.toImage());
    const QModelIndex notes = m_form->Items->index(m_form->Items->rowOfPath(dir + "/notes.txt"));
    QCOMPARE(notes.data(Qt::DecorationRole).value<QPixmap>().toImage(), base.otherFile.toImage());
}

void TestThumbsBatchWorker::hangingFileInParallelMode()
{
    // One file of the batch hangs the tool: the run is given up, the others are captured one by
    // one, and the hanging one alone waits, with no picture.
    ThumbnailEngine::SetQuietLimit(500);
    newForm();
    m_form->EnableMultiThreading1->setChecked(true);
    const QString dir = TestRoot() + QStringLiteral("/hang%1").arg(m_testNo);
    QVERIFY(QDir().mkpath(dir));
    for (const char *name : {"a.mp4", "b hangs.mp4", "c.mp4", "d.mp4"})
        QVERIFY(QFile::copy(m_sample, dir + u'/' + QLatin1String(name)));
    QVERIFY(WriteFile(dir + "/e.mp4", QByteArray(999, 'e')));
    m_form->Edit1->setText(dir);
    QVERIFY(ListAndWait(*m_form));
    for (const char *name : {"a.mp4", "c.mp4", "d.mp4"})
        QTRY_VERIFY_WITH_TIMEOUT(pictureOf(QLatin1String(name)) == Shown::Pictured, kWait);
    QCOMPARE(pictureOf("b hangs.mp4"), Shown::Pending);                      // not yet
    QTRY_COMPARE_WITH_TIMEOUT(pictureOf("e.mp4"), Shown::Unreadable, kWait); // broken
    QVERIFY(m_form->Thumbnails->Busy()); // the hanging capture goes on, alone
    QVERIFY(!QFile::exists(DataFolder + "capturefailures.txt") ||
            !ReadFile(DataFolder + "capturefailures.txt").contains("hangs"));
}

QTEST_MAIN(TestThumbsBatchWorker)
#include "test_thumbs_batchworker.moc"
