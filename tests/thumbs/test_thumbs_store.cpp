// The cache store on its own: its numbers, its load and its saves beside another copy of the
// program, without an engine or a tool.
#include <QtTest>

#include "core/appglobals.h"
#include "core/settingsini.h"
#include "tests/common/testsupport.h"
#include "tests/thumbs/thumbsfixtures.h"
#include "thumbs/cachestore.h"
#include "thumbs/captureframe.h"
#include "thumbs/exitpolicy.h"
#include "thumbs/taskpool.h"

using namespace ThumbsFixtures;

namespace {
constexpr int kWait = 60000;
const QByteArray kBom("\xEF\xBB\xBF");
} // namespace

class TestThumbsStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void numbersStayAboveEveryNumberInUse_data();
    void numbersStayAboveEveryNumberInUse();
    void loadDropsOnlyOldPicturesNoLineNames();
    void saveKeepsAnotherCopysLines();

private:
    // A data folder holding these files; the store over it, loaded.
    void newStore(const QByteArray &settings, const QByteArray &index);
    void waitIdle() { QTRY_VERIFY_WITH_TIMEOUT(!ThumbnailWorkBusy() && !m_store->Busy(), kWait); }

    std::unique_ptr<TaskPool> m_pool;
    std::unique_ptr<CacheStore> m_store;
    QString m_data;
    int m_testNo = 0;
};

void TestThumbsStore::initTestCase()
{
    InitTestEnvironment();
    m_pool = std::make_unique<TaskPool>(1);
}

void TestThumbsStore::init()
{
    ++m_testNo;
    m_data = TestRoot() + QStringLiteral("/store %1/").arg(m_testNo);
    QVERIFY(QDir().mkpath(m_data + "temp"));
    SetProgramFolder(m_data);
    DataFolder = m_data;
}

void TestThumbsStore::cleanup()
{
    if (m_store)
        waitIdle();
    m_store.reset();
}

void TestThumbsStore::newStore(const QByteArray &settings, const QByteArray &index)
{
    QVERIFY(WriteFile(m_data + "settings.ini", settings));
    if (!index.isEmpty())
        QVERIFY(WriteFile(m_data + "thumbnails.txt", index));
    SettingsIni = OpenSettingsStore(m_data + "settings.ini");
    m_store = std::make_unique<CacheStore>(m_data, m_pool.get(), [] { return QSet<int>(); });
    m_store->Load();
    QTRY_VERIFY_WITH_TIMEOUT(m_store->Loaded(), kWait);
    waitIdle();
}

void TestThumbsStore::numbersStayAboveEveryNumberInUse_data()
{
    QTest::addColumn<QByteArray>("index");
    QTest::addColumn<int>("first");
    // VideoNo is the last number handed out: the next one follows it.
    QTest::newRow("VideoNo highest") << QByteArray() << 8;
    // Another copy's line names a larger number than VideoNo says.
    QTest::newRow("index highest") << QByteArray("/v/a.mp4|20\r\n") << 21;
}

void TestThumbsStore::numbersStayAboveEveryNumberInUse()
{
    QFETCH(QByteArray, index);
    QFETCH(int, first);
    newStore("[Settings]\r\nVideoNo=7\r\n", index);
    QSignalSpy changed(m_store.get(), &CacheStore::Changed);
    // None reserved yet: the reservation runs on the disk thread and says when it is there.
    QVERIFY(!m_store->NumbersReady(3));
    QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), kWait);
    QVERIFY(m_store->NumbersReady(3));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(m_store->TakeNumber(), first + i);
    QCOMPARE(m_store->VideoNo(), first + 2);
    // At rest settings.ini holds the last number used, not the end of the block.
    m_store->StoreVideoNo();
    waitIdle();
    QCOMPARE(ReadFile(m_data + "settings.ini"),
             kBom + "[Settings]\r\nVideoNo=" + QByteArray::number(first + 2) + "\r\n\r\n");
}

void TestThumbsStore::loadDropsOnlyOldPicturesNoLineNames()
{
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-1);
    for (const char *name : {"3.png", "4.png"}) {
        QVERIFY(WriteFile(m_data + "temp/" + name, "png"));
        QFile file(m_data + "temp/" + name);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    // A picture being written by another copy's capture is young: it stays.
    QVERIFY(WriteFile(m_data + "temp/5.png", "png"));
    newStore("[Settings]\r\nVideoNo=5\r\n", kBom + "/v/a.mp4|3\r\n");
    QCOMPARE(m_store->Lookup("/v/a.mp4"), 3);
    QCOMPARE(QDir(m_data + "temp").entryList({"*.png"}, QDir::Files, QDir::Name),
             QStringList({"3.png", "5.png"}));
}

void TestThumbsStore::saveKeepsAnotherCopysLines()
{
    newStore("[Settings]\r\nVideoNo=2\r\n", kBom + "/v/a.mp4|1\r\n");
    QVERIFY(WriteFile(m_data + "temp/2.png", "png"));
    m_store->AddPicture("/v/b.mp4", 2, false);
    QVERIFY(m_store->NeedsSave());
    // Another copy saved meanwhile: its line stays beside this copy's.
    QVERIFY(WriteFile(m_data + "thumbnails.txt", kBom + "/v/a.mp4|1\r\n/v/c.mp4|9\r\n"));
    m_store->SaveInBackground();
    waitIdle();
    QVERIFY(!m_store->NeedsSave());
    QCOMPARE(ReadFile(m_data + "thumbnails.txt"),
             kBom + "/v/a.mp4|1\r\n/v/c.mp4|9\r\n/v/b.mp4|2\r\n");
    QCOMPARE(m_store->Lookup("/v/c.mp4"), 9);
}

QTEST_MAIN(TestThumbsStore)
#include "test_thumbs_store.moc"
