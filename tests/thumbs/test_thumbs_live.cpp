// The folder on screen as it changes behind the list: made again under its name, files written
// in place, and a storm of new files, watched at the cost of the folder, not of its files.
#include <QtTest>

#include <QDir>
#include <QFileSystemWatcher>
#include <QLineEdit>
#include <QListView>

#include <sys/stat.h>
#include <unistd.h>

#include "core/appglobals.h"
#include "core/filepath.h"
#include "tests/common/testsupport.h"
#include "tests/thumbs/thumbsfixtures.h"
#include "thumbs/exitpolicy.h"
#include "thumbs/thumbnailengine.h"
#include "ui/appform.h"
#include "ui/folderitemsmodel.h"

using namespace ThumbsFixtures;

namespace {

constexpr int kWait = 120000;

// The inotify watches this process holds, over all its inotify descriptors.
int InotifyWatches()
{
    int watches = 0;
    const QDir fds(QStringLiteral("/proc/self/fdinfo"));
    for (const QString &fd : fds.entryList(QDir::Files)) {
        QFile info(fds.filePath(fd));
        if (info.open(QIODevice::ReadOnly))
            watches += int(info.readAll().count("inotify wd:"));
    }
    return watches;
}

quint64 InodeOf(const QString &path)
{
    struct stat st
    {
    };
    return ::stat(FilePathToBytes(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

} // namespace

class TestThumbsLive : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void folderMadeAgainShowsItsNewFiles_data();
    void folderMadeAgainShowsItsNewFiles();
    void videoWrittenInPlaceGetsANewPicture();
    void stormOfNewFilesKeepsTwoWatches_data();
    void stormOfNewFilesKeepsTwoWatches();
    void unreadableVideoStaysSoWhenLookedAtAgain();

private:
    void newForm();
    void listAndWait(const QString &folder);
    int toolRuns() const { return int(RecordedCalls(m_log).size()); }
    QString folder(const QString &name);
    int rowOf(const QString &name) const { return m_form->Items->rowOfPath(m_listed + name); }
    bool hasPicture(const QString &name) const
    {
        return rowOf(name) >= 0 &&
               m_form->Items->item(rowOf(name)).state == PictureState::Pictured;
    }
    QImage shownPicture(const QString &name) const
    {
        return m_form->Items->picture(rowOf(name)).toImage();
    }

    std::unique_ptr<TAppForm> m_form;
    QString m_sample;
    QString m_square; // a video of another shape and length than the sample
    QString m_program;
    QString m_log;
    QString m_listed;
    int m_testNo = 0;
};

void TestThumbsLive::initTestCase()
{
    InitTestEnvironment();
    m_sample = TestRoot() + QStringLiteral("/sample.mp4");
    m_square = TestRoot() + QStringLiteral("/square.mp4");
    QVERIFY(MakeVideo(m_sample, 1));
    QVERIFY(MakeVideo(m_square, 2, QStringLiteral("90x90")));
}

void TestThumbsLive::init()
{
    ++m_testNo;
    AppRunning = true;
}

void TestThumbsLive::cleanup()
{
    QTRY_VERIFY_WITH_TIMEOUT(!ThumbnailWorkBusy(), kWait);
    m_form.reset();
}

void TestThumbsLive::newForm()
{
    m_program = TestRoot() + QStringLiteral("/prog %1").arg(m_testNo);
    QVERIFY(QDir().mkpath(m_program));
    SetProgramFolder(m_program);
    m_log = m_program + QStringLiteral("/calls");
    QVERIFY(WriteRecordingTool(m_program + QStringLiteral("/ffmpeg"), m_log));
    m_form = std::make_unique<TAppForm>();
    m_form->resize(800, 600);
}

QString TestThumbsLive::folder(const QString &name)
{
    const QString path = TestRoot() + QStringLiteral("/videos%1/%2/").arg(m_testNo).arg(name);
    QDir().mkpath(path);
    return path;
}

void TestThumbsLive::listAndWait(const QString &path)
{
    m_listed = path;
    m_form->SetStatusPanelText(3, QString());
    m_form->Edit1->setText(path);
    QVERIFY(ListAndWait(*m_form));
    QTRY_VERIFY_WITH_TIMEOUT(m_form->StatusPanelText(3).startsWith("Elapsed Time: "), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!ThumbnailWorkBusy(), kWait);
}

void TestThumbsLive::folderMadeAgainShowsItsNewFiles_data()
{
    QTest::addColumn<bool>("renamedAway"); // else removed with everything in it
    QTest::newRow("removed and made again") << false;
    QTest::newRow("renamed away and made again") << true;
}

// Found: the folder on screen deleted and made again with new files kept the old names and
// pictures until F5.
void TestThumbsLive::folderMadeAgainShowsItsNewFiles()
{
    QFETCH(bool, renamedAway);
    newForm();
    const QString dir = folder(QStringLiteral("again"));
    QVERIFY(QFile::copy(m_sample, dir + "a.mp4"));
    QVERIFY(WriteFile(dir + "notes.txt", "x"));
    listAndWait(dir);
    QVERIFY(hasPicture("a.mp4"));
    const int number = m_form->FindThumbnail(dir + "a.mp4");
    const QImage before = shownPicture("a.mp4");
    const quint64 generation = m_form->Items->generation();

    const QString gone = dir.chopped(1) + QStringLiteral(" old");
    if (renamedAway)
        QVERIFY(QDir().rename(dir, gone));
    else
        QVERIFY(QDir(dir).removeRecursively());
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(QFile::copy(m_square, dir + "a.mp4")); // another video under the old name
    QVERIFY(QFile::copy(m_sample, dir + "b.mp4"));
    QVERIFY(WriteFile(dir + "new.txt", "y"));
    QTRY_VERIFY_WITH_TIMEOUT(rowOf("notes.txt") < 0 && rowOf("b.mp4") >= 0 && rowOf("new.txt") >= 0,
                             10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_form->FindThumbnail(dir + "a.mp4") > number, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(hasPicture("b.mp4") && shownPicture("a.mp4") != before, kWait);
    QCOMPARE(m_form->Items->count(), 3);
    QCOMPARE(m_form->StatusPanelText(0), QStringLiteral("3 items"));

    // The folder made again is the one followed from now on.
    QVERIFY(WriteFile(dir + "later.txt", "z"));
    QTRY_VERIFY_WITH_TIMEOUT(rowOf("later.txt") >= 0, 10000);
    QCOMPARE(m_form->Items->generation(), generation); // no new listing
}

// Found: a shown video overwritten in place (same inode, new time and content) kept its old
// picture; so did its hard links.
void TestThumbsLive::videoWrittenInPlaceGetsANewPicture()
{
    newForm();
    const QString dir = folder(QStringLiteral("in place"));
    QVERIFY(QFile::copy(m_sample, dir + "a.mp4"));
    QCOMPARE(::link(FilePathToBytes(dir + "a.mp4").constData(),
                    FilePathToBytes(dir + "a link.mp4").constData()),
             0);
    QVERIFY(QFile::copy(m_sample, dir + "b.mp4"));
    listAndWait(dir);
    QVERIFY(hasPicture("a.mp4") && hasPicture("a link.mp4") && hasPicture("b.mp4"));
    const int numberA = m_form->FindThumbnail(dir + "a.mp4");
    const int numberLink = m_form->FindThumbnail(dir + "a link.mp4");
    const int numberB = m_form->FindThumbnail(dir + "b.mp4");
    const QImage before = shownPicture("a.mp4");
    const int runs = toolRuns();

    // What `cp other.mp4 a.mp4` does: the same file, its content written again.
    const quint64 inode = InodeOf(dir + "a.mp4");
    {
        QFile target(dir + "a.mp4");
        QVERIFY(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(target.write(ReadFile(m_square)) == QFileInfo(m_square).size());
    }
    QCOMPARE(InodeOf(dir + "a.mp4"), inode);
    QTRY_COMPARE_WITH_TIMEOUT(m_form->Items->item(rowOf("a.mp4")).size, QFileInfo(m_square).size(),
                              10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_form->FindThumbnail(dir + "a.mp4") > numberA &&
                                 m_form->FindThumbnail(dir + "a link.mp4") > numberLink,
                             kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!ThumbnailWorkBusy(), kWait);
    QVERIFY(shownPicture("a.mp4") != before);
    QCOMPARE(shownPicture("a link.mp4"), shownPicture("a.mp4"));
    // The video that did not change kept its picture and was not captured again.
    QCOMPARE(m_form->FindThumbnail(dir + "b.mp4"), numberB);
    const QList<QStringList> calls = RecordedCalls(m_log);
    QVERIFY(calls.size() > runs);
    QVERIFY(std::any_of(calls.begin(), calls.begin() + runs,
                        [&](const QStringList &call) { return call.contains(dir + "b.mp4"); }));
    for (qsizetype call = runs; call < calls.size(); ++call)
        QVERIFY(!calls[call].contains(dir + "b.mp4"));
}

void TestThumbsLive::stormOfNewFilesKeepsTwoWatches_data()
{
    QTest::addColumn<int>("sortKey");
    QTest::addColumn<bool>("reverse");
    QTest::addColumn<int>("files"); // a few come in row by row, many as one new list
    QTest::newRow("many, by name") << int(SortKey::Name) << false << 3000;
    QTest::newRow("many, by size, reversed") << int(SortKey::Size) << true << 3000;
    QTest::newRow("many, by type") << int(SortKey::Type) << false << 3000;
    QTest::newRow("a few, by name, reversed") << int(SortKey::Name) << true << 60;
    QTest::newRow("a few, by size") << int(SortKey::Size) << false << 60;
    QTest::newRow("a few, by type") << int(SortKey::Type) << false << 60;
}

// Found: 50,000 files created in the folder on screen left the program holding 50,001 inotify
// watches, one per file, where a user often has 8192 in all.
void TestThumbsLive::stormOfNewFilesKeepsTwoWatches()
{
    QFETCH(int, sortKey);
    QFETCH(bool, reverse);
    QFETCH(int, files);
    newForm();
    const QString dir = folder(QStringLiteral("storm"));
    QVERIFY(WriteFile(dir + "first.txt", "x"));
    QVERIFY(QDir().mkpath(dir + "sub"));
    listAndWait(dir);
    m_form->SortBy1Click(SortKey(sortKey));
    if (m_form->CurrentSort().reverse != reverse)
        m_form->ReverseOrder1Click();
    m_form->ListView1->selectionModel()->select(m_form->Items->index(rowOf("first.txt")),
                                                QItemSelectionModel::Select);
    const int watchesBefore = InotifyWatches();

    // Names out of order, of sizes and types of every kind, some hidden.
    for (int i = 0; i < files; ++i) {
        const int n = (i * 7919) % files;
        const QString name = QStringLiteral("%1file %2.%3")
                                 .arg(n % 10 == 0 ? "." : "")
                                 .arg(n)
                                 .arg(QStringList{"txt", "doc", "bin"}[n % 3]);
        QVERIFY(WriteFile(dir + name, QByteArray(n % 17, 'x')));
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_form->Items->count(), files + 2, 20000);
    // Every tenth name is hidden, and the list hides those until Ctrl+H.
    QCOMPARE(m_form->StatusPanelText(0), QStringLiteral("%1 items").arg(files + 2 - files / 10));

    // The folder and its parent are watched, never a file.
    QVERIFY(InotifyWatches() <= watchesBefore + 2);
    for (const QFileSystemWatcher *watcher : m_form->findChildren<QFileSystemWatcher *>()) {
        QCOMPARE(watcher->files(), QStringList());
        QVERIFY(watcher->directories().size() <= 2);
    }
    // Each new entry came in at its place of the order.
    std::vector<FolderItemsModel::Item> sorted = m_form->Items->items();
    FolderItemsModel::SortItems(sorted, m_form->CurrentSort());
    for (size_t row = 0; row < sorted.size(); ++row)
        QCOMPARE(m_form->Items->item(int(row)).path, sorted[row].path);
    const std::vector<int> selected = m_form->SelectedRows();
    QCOMPARE(selected.size(), size_t(1));
    QCOMPARE(m_form->Items->item(selected[0]).caption, QStringLiteral("first.txt"));

    // A file written in place is seen without a watch of its own.
    QVERIFY(WriteFile(dir + "first.txt", QByteArray(100, 'y')));
    QTRY_COMPARE_WITH_TIMEOUT(m_form->Items->item(rowOf("first.txt")).size, qint64(100), 10000);
    QVERIFY(InotifyWatches() <= watchesBefore + 2);
}

QTEST_MAIN(TestThumbsLive)
void TestThumbsLive::unreadableVideoStaysSoWhenLookedAtAgain()
{
    // The live folder looks again at entries written just before their listing. An empty
    // video that showed "cannot be read" went back to the pending film icon until the engine
    // said so again: a flicker, and a wrong state for whoever looked in between.
    newForm();
    const QString dir = folder(QStringLiteral("fresh"));
    QVERIFY(WriteFile(dir + "empty.mp4", QByteArray()));
    listAndWait(dir);
    QTRY_COMPARE_WITH_TIMEOUT(ShownAs(*m_form->Items, "empty.mp4"), Shown::Unreadable, kWait);
    QList<Shown> shown; // every state the row takes from now on
    const auto record = [&] { shown << ShownAs(*m_form->Items, "empty.mp4"); };
    connect(m_form->Items, &QAbstractItemModel::dataChanged, this, record);
    connect(m_form->Items, &QAbstractItemModel::rowsInserted, this, record);
    connect(m_form->Items, &QAbstractItemModel::modelReset, this, record);
    // A later entry shows that the live folder has looked, and the engine's idleness that it
    // has been told.
    QVERIFY(WriteFile(dir + "later.txt", "x"));
    QTRY_VERIFY_WITH_TIMEOUT(rowOf("later.txt") >= 0, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!ThumbnailWorkBusy(), kWait);
    QVERIFY(!shown.contains(Shown::Pending));
    QCOMPARE(ShownAs(*m_form->Items, "empty.mp4"), Shown::Unreadable);
    // A download that ends: the file becomes a video, and gets its picture.
    QVERIFY(WriteFile(dir + "empty.mp4", ReadFile(m_sample)));
    QTRY_VERIFY_WITH_TIMEOUT(hasPicture("empty.mp4"), kWait);
}

#include "test_thumbs_live.moc"
