// What changed in a folder since it was last looked at: names come and go, sizes and times
// change, an entry turns into the other kind, and the folder itself goes.
#include <QtTest>

#include <QDir>

#include "core/folderchanges.h"
#include "tests/common/testsupport.h"

namespace {

// Sorts the names, so a comparison with a literal list doesn't depend on the order CompareFolder
// returned the entries in.
QStringList namesOf(const std::vector<FolderEntry> &entries)
{
    QStringList names;
    for (const FolderEntry &entry : entries)
        names << entry.name;
    names.sort();
    return names;
}

} // namespace

class TestFolderChanges : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { InitTestEnvironment(); }
    void comparesWithWhatWasSeen();
    void unknownStampsCountFromTheListing_data();
    void unknownStampsCountFromTheListing();
    void folderGoneTellsNothing();
};

void TestFolderChanges::comparesWithWhatWasSeen()
{
    // The trailing slash matters: file names are appended straight to dir.
    const QString dir = TestRoot() + QStringLiteral("/compare/");
    QVERIFY(WriteFile(dir + "same.txt", "x"));
    QVERIFY(WriteFile(dir + "grows.txt", "x"));
    QVERIFY(WriteFile(dir + "gone.txt", "x"));
    QVERIFY(WriteFile(dir + "becomes folder", "x"));
    // With an empty map nothing has been seen before. Only the stamps are kept from this call, as
    // the baseline for the comparison below.
    const FolderStamps before = CompareFolder(dir, {}, 0).stamps;
    QCOMPARE(before.size(), 4);

    // The size goes from 1 to 3 bytes, so the file differs from its stamp even if both writes get
    // the same modification time.
    QVERIFY(WriteFile(dir + "grows.txt", "xyz"));
    QVERIFY(QFile::remove(dir + "gone.txt"));
    QVERIFY(QFile::remove(dir + "becomes folder"));
    // The file has to go first, as mkpath can't make a folder where a file has that name. An entry
    // that turns into the other kind is expected in both removed and added, and not in changed.
    QVERIFY(QDir().mkpath(dir + "becomes folder"));
    QVERIFY(WriteFile(dir + "new \"$(x)\" é.txt", "x"));
    const FolderChanges changes = CompareFolder(dir, before, 0);
    QVERIFY(changes.identity.exists());
    QCOMPARE(changes.identity, IdentityOfFolder(dir));
    QStringList removed(changes.removed.begin(), changes.removed.end());
    removed.sort();
    QCOMPARE(removed, (QStringList{"becomes folder", "gone.txt"}));
    QCOMPARE(namesOf(changes.added), (QStringList{"becomes folder", "new \"$(x)\" é.txt"}));
    QCOMPARE(namesOf(changes.changed), QStringList{"grows.txt"});
    // The index is valid because the QCOMPARE above leaves the test unless changed holds exactly
    // one entry.
    QCOMPARE(changes.changed[0].size, 3);
    // One name went and one came, so the count is again four: same.txt, grows.txt, the new folder
    // and the new file.
    QCOMPARE(changes.stamps.size(), 4);
    QVERIFY(changes.stamps.value("becomes folder").isFolder);
    // Looked at again, nothing is new.
    QVERIFY(!CompareFolder(dir, changes.stamps, 0).any());
}

void TestFolderChanges::unknownStampsCountFromTheListing_data()
{
    QTest::addColumn<qint64>("sinceMs"); // from the file's own time
    QTest::addColumn<bool>("changed");
    QTest::newRow("modified before the listing") << qint64(1) << false;
    QTest::newRow("modified at the listing or after") << qint64(0) << true;
}

void TestFolderChanges::unknownStampsCountFromTheListing()
{
    QFETCH(qint64, sinceMs);
    QFETCH(bool, changed);
    // The row's tag is part of the path, so each row works in a folder of its own.
    const QString dir = TestRoot() + QStringLiteral("/unknown %1/").arg(QTest::currentDataTag());
    QVERIFY(WriteFile(dir + "a.txt", "x"));
    const EntryStamp seen = CompareFolder(dir, {}, 0).stamps.value("a.txt");
    // Every field is false or zero, so known is false and the stamp holds no real size or time to
    // compare with. The third argument of CompareFolder then decides.
    const FolderStamps before{{"a.txt", EntryStamp{false, false, 0, 0}}};
    // With sinceMs 1 the listing time is a millisecond after the file's own, so the file counts as
    // unchanged. With 0 the two are equal, and the file counts as changed.
    const FolderChanges changes = CompareFolder(dir, before, seen.modifiedMs + sinceMs);
    // The bool becomes the expected count: true is 1, false is 0.
    QCOMPARE(changes.changed.size(), size_t(changed));
    QVERIFY(changes.stamps.value("a.txt").known);
}

void TestFolderChanges::folderGoneTellsNothing()
{
    const QString dir = TestRoot() + QStringLiteral("/gone/");
    QVERIFY(WriteFile(dir + "a.txt", "x"));
    const FolderStamps before = CompareFolder(dir, {}, 0).stamps;
    QVERIFY(QDir(dir).removeRecursively());
    // The baseline still holds a.txt, yet a missing folder must not report it as removed.
    const FolderChanges changes = CompareFolder(dir, before, 0);
    QVERIFY(!changes.identity.exists());
    QVERIFY(!changes.any());
    QCOMPARE(changes.stamps.size(), 1); // what was seen stays until the folder is back
}

QTEST_MAIN(TestFolderChanges)
#include "test_folderchanges.moc"
