#include <QtTest>

#include <QDir>
#include <QPointer>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "core/apperror.h"
#include "core/appglobals.h"
#include "core/settingsini.h"
#include "online/updatecheck.h"
#include "online/checklog.h"
#include "online/downloadlink.h"
#include "online/md5hex.h"
#include "online/scramble.h"
#include "platform/identity.h"
#include "tests/common/testsupport.h"
#include "tests/online/standinserver.h"

namespace {

// A fixed day keeps the per-day count independent of the clock, even when a run crosses midnight.
// The text is in the form in which the check stores it in LastUpdateCheck.
const QString kToday = QStringLiteral("16/12/2026");

} // namespace

// Qt Test runs the private slots in the order of their declaration. It knows initTestCase, init
// and cleanupTestCase by name and takes the rows of a test from the slot with the same name plus
// _data, so renaming one of a pair separates the test from its rows.
class TestOnlineCore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    // Update check
    void fiveChecksInOneDay();
    void storedShowUpdate_data();
    void storedShowUpdate();
    void replyVersions_data();
    void replyVersions();
    void errorReplyStoresNothing();
    void httpsFailsHttpAnswers();
    void bothPostsFail();
    void oneLineReplyKeepsStoredAddress();
    void storedAddressNotHex();
    void requestFieldsAsReceived();
    void missingMachineIdSendsEmptyGuid();
    void updateCheckAgainstServer_data();
    void updateCheckAgainstServer();
    void unreadableStoreIsReplaced();
    void downloadLinkAddress_data();
    void downloadLinkAddress();
    void forgedDownloadAddressOverHttp_data();
    void forgedDownloadAddressOverHttp();
    void checkBrokenOffWhenTheProgramEnds();
    void unopenableStoreIsLeftAlone();

private:
    // The two helpers are not slots, so Qt Test does not run them as tests.
    void writeStore(const QString &name, const QString &value);
    QString readStore(const QString &name);

    // Holds the machine-id file and the folder that one test links to. It goes with the test
    // object, after cleanupTestCase() has deleted the server that was given its path.
    QTemporaryDir m_dir;
    // Filled in by StartStandInServer(). Whether it is trusted is changed by some rows, so init()
    // trusts it again each time.
    QSslCertificate m_certificate;
    // Owned by this class and deleted in cleanupTestCase(). It stays null if the start fails;
    // initTestCase() then fails too and no test gets to use it.
    StandInServer *m_server = nullptr;
};

void TestOnlineCore::initTestCase()
{
    InitTestEnvironment();
    CompanyName = QStringLiteral("MERIDALE");
    ProductName = QStringLiteral("Clipvane");
    AppTitle = QStringLiteral("MERIDALE - Clipvane");
    AppVersion = QStringLiteral("1.2");
    QString error;
    m_server = StartStandInServer(m_dir.path(), &m_certificate, &error);
    QVERIFY2(m_server, qPrintable(error));
    // A known machine id makes the guid field independent of the computer the tests run on.
    WriteFile(m_dir.path() + QStringLiteral("/machine-id"), "4c4c4544003610508038b4c04f4e3232\n");
    SetMachineIdPathForTest(m_dir.path() + QStringLiteral("/machine-id"));
}

// Gives each test the same start: a server that answers on both ports, a trusted certificate, a
// fixed day and no store. The result globals are not reset here, so tests that expect them empty
// also need the check to clear what the test before left.
void TestOnlineCore::init()
{
    m_server->Clear();
    m_server->httpsBehaviour = StandInServer::Answer;
    m_server->httpBehaviour = StandInServer::Answer;
    // 9.9 differs from the AppVersion of 1.2, so a plain check announces a new version unless the
    // test changes something.
    m_server->checkReply = "<version>9.9</version>\r\n<url>https://127.0.0.1/download</url>\r\n";
    m_server->feedbackReply = "OK";
    ServerHost = m_server->HostPort();
    TrustCertificate(m_certificate, true);
    SetTodayDateTextForTest([] { return kToday; });
    AppTitle = QStringLiteral("MERIDALE - Clipvane");
    // The title comes first because the folder name is derived from it. The store object left by
    // the last check is dropped before its folder is deleted, so that none of its state reaches
    // the next test.
    UpdateStore.reset();
    QDir(UpdateStoreFile::FolderPath(Md5Hex(AppTitle))).removeRecursively();
}

void TestOnlineCore::cleanupTestCase()
{
    TrustCertificate(m_certificate, false);
    SetTodayDateTextForTest({});
    delete m_server;
}

// Prepares a stored value before a check. It goes through UpdateStoreFile, so the value lands in
// the file the check will open; AppTitle must already have its final value. The object ends with
// the call, and the check opens the store by itself.
void TestOnlineCore::writeStore(const QString &name, const QString &value)
{
    UpdateStoreFile store(Md5Hex(AppTitle));
    store.Open();
    store.WriteString(name, value);
}

QString TestOnlineCore::readStore(const QString &name)
{
    const QString path =
        UpdateStoreFile::FolderPath(Md5Hex(AppTitle)) + QStringLiteral("store.ini");
    if (!QFile::exists(path))
        return QStringLiteral("<none>");
    IniStore ini(path);
    return ini.ReadString(QStringLiteral("Settings"), name, QStringLiteral("<none>"));
}

// Starts 1 to 4 post and announce, start 5 still posts but announces nothing, and start 6 does not
// post at all.
void TestOnlineCore::fiveChecksInOneDay()
{
    for (int start = 1; start <= 6; ++start) {
        m_server->Clear();
        RunUpdateCheck();
        QVERIFY(UpdateFinished.load(std::memory_order_acquire));
        QVERIFY2(!CheckFailed, qPrintable(CheckLog));
        QCOMPARE(m_server->requests.size(), start <= 5 ? 1 : 0);
        QCOMPARE(NewVersionAvailable, start <= 4);
        QCOMPARE(readStore(QStringLiteral("LastUpdateCheck")), kToday);
        // The count stops with the posts: at start 6 it is still qMin(6, 5) = 5.
        QCOMPARE(readStore(QStringLiteral("LastUpdateCheckCount")),
                 QString::number(qMin(start, 5)));
    }
    // A new day starts counting again.
    SetTodayDateTextForTest([] { return QStringLiteral("17/12/2026"); });
    m_server->Clear();
    RunUpdateCheck();
    QCOMPARE(m_server->requests.size(), 1);
    QVERIFY(NewVersionAvailable);
    // The stored 5 belongs to the day before, so the count goes to 1 and not to 6, and the check
    // posts and announces again.
    QCOMPARE(readStore(QStringLiteral("LastUpdateCheckCount")), QStringLiteral("1"));
}

// 0 is the one number here that stops the post. Other numbers let it through, but of these just 1
// announces. Text that is no number counts as the default, 1.
void TestOnlineCore::storedShowUpdate_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("showUpdate");
    QTest::addColumn<bool>("posts");
    QTest::addColumn<bool>("announces");
    QTest::newRow("off") << "0" << 0 << false << false;
    QTest::newRow("on") << "1" << 1 << true << true;
    // The check runs and stores its result as usual, but nothing is announced.
    QTest::newRow("other number") << "2" << 2 << true << false;
    QTest::newRow("negative") << "-1" << -1 << true << false;
    QTest::newRow("no number") << "yes" << 1 << true << true;
}

void TestOnlineCore::storedShowUpdate()
{
    QFETCH(QString, stored);
    QFETCH(int, showUpdate);
    QFETCH(bool, posts);
    QFETCH(bool, announces);
    writeStore(QStringLiteral("ShowUpdate"), stored);
    RunUpdateCheck();
    QVERIFY(UpdateFinished.load());
    QCOMPARE(ShowUpdate, showUpdate);
    QCOMPARE(m_server->requests.size(), posts ? 1 : 0);
    QCOMPARE(NewVersionAvailable, announces);
    QCOMPARE(readStore(QStringLiteral("LastUpdateCheckCount")),
             posts ? QStringLiteral("1") : QStringLiteral("<none>"));
    QCOMPARE(readStore(QStringLiteral("CurrentVersion")),
             posts ? QStringLiteral("9.9") : QStringLiteral("<none>"));
    // The check itself never changes the choice.
    QCOMPARE(readStore(QStringLiteral("ShowUpdate")), stored);
}

// What counts is that the version is different, not that it is higher: against 1.2 both 1.3 and
// 1.1 are announced. Text that does not read as numbers between points is not announced.
void TestOnlineCore::replyVersions_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<bool>("announces");
    QTest::newRow("equal") << QByteArray("1.2") << false;
    QTest::newRow("higher") << QByteArray("1.3") << true;
    QTest::newRow("lower") << QByteArray("1.1") << true;
    QTest::newRow("letter behind") << QByteArray("1.3a") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("many points") << QByteArray("2.0.1.7") << true;
    // The first part is above 4294967295, the largest unsigned 32-bit number. It must be turned
    // down, not wrapped round to some other version.
    QTest::newRow("too big for 32 bits") << QByteArray("99999999999.1") << false;
}

void TestOnlineCore::replyVersions()
{
    QFETCH(QByteArray, version);
    QFETCH(bool, announces);
    // Lines end in a bare \n here and the last has no line end, unlike the default reply with
    // \r\n, so both forms have to be understood.
    m_server->checkReply = "<version>" + version + "</version>\n<url>https://127.0.0.1/dl</url>";
    RunUpdateCheck();
    QVERIFY2(!CheckFailed, qPrintable(CheckLog));
    QCOMPARE(NewVersionText, QString::fromUtf8(version));
    QCOMPARE(NewVersionAvailable, announces);
    QCOMPARE(readStore(QStringLiteral("CurrentVersion")), QString::fromUtf8(version));
    QCOMPARE(DownloadUrl, QStringLiteral("https://127.0.0.1/dl"));
    // The address is stored scrambled. Comparing the scrambled texts relies on ScrambleText()
    // giving the same result for the same input.
    QCOMPARE(readStore(QStringLiteral("CurrentURL")), ScrambleText(DownloadUrl));
}

void TestOnlineCore::errorReplyStoresNothing()
{
    m_server->httpsBehaviour = StandInServer::Error;
    RunUpdateCheck();
    QVERIFY(UpdateFinished.load());
    QVERIFY(CheckFailed);
    // The whole log is this one word, without the "HTTPS Response:" heading that a failed post
    // gets.
    QCOMPARE(CheckLog, QStringLiteral("INVALIDSERVERRESPONSE"));
    QVERIFY(!NewVersionAvailable);
    // The test before leaves a version in this global, so the check has to clear it even when it
    // fails.
    QCOMPARE(NewVersionText, QString());
    QCOMPARE(readStore(QStringLiteral("LastUpdateCheck")), QStringLiteral("<none>"));
    QCOMPARE(readStore(QStringLiteral("CurrentVersion")), QStringLiteral("<none>"));
    // An answer is an answer: no second post over http.
    QCOMPARE(m_server->requests.size(), 1);
}

void TestOnlineCore::httpsFailsHttpAnswers()
{
    // No TLS on the https port: no secure connection could be made, so http may answer.
    m_server->httpsBehaviour = StandInServer::PlainOnTls;
    RunUpdateCheck();
    QVERIFY2(!CheckFailed, qPrintable(CheckLog));
    // Once http has answered, the failed https attempt leaves nothing in the log.
    QCOMPARE(CheckLog, QString());
    // Shows that https was tried first; the single request that got through then came over plain
    // http.
    QVERIFY(m_server->tlsConnections >= 1);
    QCOMPARE(m_server->requests.size(), 1);
    QVERIFY(!m_server->requests.first().tls);
    QVERIFY(NewVersionAvailable);
    QCOMPARE(NewVersionText, QStringLiteral("9.9"));
    QCOMPARE(readStore(QStringLiteral("LastUpdateCheckCount")), QStringLiteral("1"));
}

void TestOnlineCore::bothPostsFail()
{
    // Nothing accepts connections at this address, so https fails, http follows and fails as well,
    // and the log holds both parts in that order, separated by carriage returns.
    ServerHost = StandInServer::RefusingHostPort();
    RunUpdateCheck();
    QVERIFY(UpdateFinished.load());
    QVERIFY(CheckFailed);
    QVERIFY2(CheckLog.startsWith(QStringLiteral("HTTPS Response:\r")), qPrintable(CheckLog));
    QVERIFY2(CheckLog.contains(QStringLiteral("\r\rHTTP Response:\r")), qPrintable(CheckLog));
    QVERIFY(!NewVersionAvailable);
    QCOMPARE(readStore(QStringLiteral("LastUpdateCheck")), QStringLiteral("<none>"));
}

void TestOnlineCore::oneLineReplyKeepsStoredAddress()
{
    // Stored scrambled, because the check unscrambles what it finds there.
    writeStore(QStringLiteral("CurrentURL"), ScrambleText(QStringLiteral("https://stored/dl")));
    m_server->checkReply = "<version>9.9</version>\r\n";
    RunUpdateCheck();
    QVERIFY2(!CheckFailed, qPrintable(CheckLog));
    QCOMPARE(NewVersionText, QStringLiteral("9.9"));
    QCOMPARE(readStore(QStringLiteral("CurrentVersion")), QStringLiteral("9.9"));
    // The reply has no address line, so the new version is offered with the address from the
    // store, which must not be overwritten with an empty one.
    QCOMPARE(DownloadUrl, QStringLiteral("https://stored/dl"));
    QCOMPARE(UnscrambleText(readStore(QStringLiteral("CurrentURL"))),
             QStringLiteral("https://stored/dl"));
    QVERIFY(NewVersionAvailable);
}

void TestOnlineCore::storedAddressNotHex()
{
    writeStore(QStringLiteral("CurrentURL"), QStringLiteral("https://plain/not-hex"));
    // With the check switched off no reply can supply an address, so DownloadUrl shows what became
    // of the stored text alone: it cannot be unscrambled and gives an empty address.
    writeStore(QStringLiteral("ShowUpdate"), QStringLiteral("0"));
    RunUpdateCheck();
    QCOMPARE(DownloadUrl, QString());
    QCOMPARE(m_server->requests.size(), 0);
}

void TestOnlineCore::requestFieldsAsReceived()
{
    // The title holds characters with a meaning in a form post (& and =), a non-ASCII letter and a
    // line break. Without proper encoding it would be cut or split into further fields.
    AppTitle = QStringLiteral("MERI&DALE = Clïpvane\r\nsecond line");
    RunUpdateCheck();
    QVERIFY2(!CheckFailed, qPrintable(CheckLog));
    QCOMPARE(m_server->requests.size(), 1);
    const ReceivedRequest &r = m_server->requests.first();
    QCOMPARE(r.path, QByteArray("/php/check2.php"));
    QVERIFY(r.tls);
    // Comparing the names as a list checks their order too, and that no further field is sent.
    // section() cuts at the first =, so the = inside the title does no harm.
    QStringList names;
    for (const QString &f : r.fields)
        names << f.section(u'=', 0, 0);
    QCOMPARE(names, (QStringList{"cmd", "appname", "version", "os", "local", "guid"}));
    QCOMPARE(r.field(QStringLiteral("cmd")), QStringLiteral("check"));
    QCOMPARE(r.field(QStringLiteral("appname")), AppTitle);
    QCOMPARE(r.field(QStringLiteral("version")), QStringLiteral("1.2"));
    QCOMPARE(r.field(QStringLiteral("os")), OsDescription());
    QCOMPARE(r.field(QStringLiteral("local")), LocaleText());
    QCOMPARE(r.field(QStringLiteral("guid")), ReadMachineGuid());
    // Without this, the comparison above would also pass with two empty texts.
    QVERIFY(!ReadMachineGuid().isEmpty());
    // The store is named by the digest of the title.
    QVERIFY(
        QFile::exists(UpdateStoreFile::FolderPath(Md5Hex(AppTitle)) + QStringLiteral("store.ini")));
    QVERIFY(
        UpdateStoreFile::FolderPath(Md5Hex(AppTitle))
            .contains(QStringLiteral("/SOFTWARE/Microsoft/VS/ServiceModules/") + Md5Hex(AppTitle)));
    // init() removes the folder of the usual title, not the one made for this title.
    QDir(UpdateStoreFile::FolderPath(Md5Hex(AppTitle))).removeRecursively();
}

void TestOnlineCore::missingMachineIdSendsEmptyGuid()
{
    SetMachineIdPathForTest(m_dir.path() + QStringLiteral("/no-such-machine-id"));
    RunUpdateCheck();
    // Put back before the first comparison, since a failing one leaves the function at once and
    // later tests would then run without a machine id.
    SetMachineIdPathForTest(m_dir.path() + QStringLiteral("/machine-id"));
    QVERIFY2(!CheckFailed, qPrintable(CheckLog));
    QCOMPARE(m_server->requests.size(), 1);
    // hasField() tells a field sent empty from one not sent at all.
    QVERIFY(m_server->requests.first().hasField(QStringLiteral("guid")));
    QCOMPARE(m_server->requests.first().field(QStringLiteral("guid")), QString());
}

void TestOnlineCore::updateCheckAgainstServer_data()
{
    AddServerBehaviourRows();
}

// Each row sets how the https port behaves, whether the certificate is trusted and, if need be,
// the reply. The outcome is one of three: https answers, https fails and http takes over, or https
// fails and http is not tried.
void TestOnlineCore::updateCheckAgainstServer()
{
    QFETCH(int, behaviour);
    QFETCH(bool, trusted);
    QFETCH(QByteArray, checkReply);
    QFETCH(bool, httpsRaises);
    QFETCH(bool, httpFollows);
    TrustCertificate(m_certificate, trusted);
    m_server->httpsBehaviour = StandInServer::Behaviour(behaviour);
    if (!checkReply.isEmpty())
        m_server->checkReply = checkReply;
    // A known stored address shows afterwards whether a failed check has touched it.
    const QString storedUrl = QStringLiteral("https://stored/dl");
    writeStore(QStringLiteral("CurrentURL"), ScrambleText(storedUrl));
    constexpr int kTimeoutMs = 1500;
    const qint64 memoryBefore = ResidentBytes();
    QElapsedTimer clock;
    clock.start();
    RunUpdateCheck(kTimeoutMs);
    // Two posts may follow each other, each with its own time-out, so the limit is 2 * 1500 = 3000
    // ms plus the margin.
    QVERIFY2(clock.elapsed() < 2 * kTimeoutMs + kDeadlineMarginMs,
             qPrintable(QString::number(clock.elapsed())));
    QVERIFY(UpdateFinished.load());
    QCOMPARE(m_server->plainConnections > 0, httpFollows);
    if (!httpsRaises || httpFollows) {
        QVERIFY2(!CheckFailed, qPrintable(CheckLog));
        QVERIFY(NewVersionAvailable);
        QCOMPARE(readStore(QStringLiteral("LastUpdateCheckCount")), QStringLiteral("1"));
        // Rows with their own reply carry an address with blanks and a bar. DownloadUrl keeps it
        // as received; the escaping to %20 and %7C happens in NewVersionLinkAddress().
        if (!checkReply.isEmpty()) {
            QCOMPARE(DownloadUrl, kSpacedDownloadAddress);
            QCOMPARE(NewVersionLinkAddress(DownloadUrl),
                     QStringLiteral("https://127.0.0.1/get/Clip%20vane%209.9%7Cfull.run"));
        }
    } else {
        // A reply that is not whole, or none, is no answer: nothing counted, stored or shown.
        QVERIFY(CheckFailed);
        QVERIFY2(CheckLog.startsWith(QStringLiteral("HTTPS Response:\r")), qPrintable(CheckLog));
        QVERIFY2(!CheckLog.contains(QStringLiteral("HTTP Response:")), qPrintable(CheckLog));
        QVERIFY(!NewVersionAvailable);
        QCOMPARE(NewVersionText, QString());
        // The stored address is still loaded, although the check failed.
        QCOMPARE(DownloadUrl, storedUrl);
        QCOMPARE(readStore(QStringLiteral("LastUpdateCheck")), QStringLiteral("<none>"));
        QCOMPARE(readStore(QStringLiteral("CurrentVersion")), QStringLiteral("<none>"));
        QCOMPARE(UnscrambleText(readStore(QStringLiteral("CurrentURL"))), storedUrl);
    }
    // Whatever the server sends, however much of it, the process must not have grown beyond the
    // limit after the check.
    const qint64 growth = ResidentBytes() - memoryBefore;
    QVERIFY2(growth < kMemoryGrowthLimit, qPrintable(QString::number(growth)));
}

void TestOnlineCore::unreadableStoreIsReplaced()
{
    const QString folder = UpdateStoreFile::FolderPath(Md5Hex(AppTitle));
    QVERIFY(QDir().mkpath(folder));
    // The bytes ff and fe never occur in UTF-8, so the file opens but is no valid text. It is
    // written directly because a store object would not produce it.
    WriteFile(folder + QStringLiteral("store.ini"), "[Settings]\r\nShowUpdate=\xff\xfe\r\n");
    RunUpdateCheck();
    QVERIFY(UpdateFinished.load());
    QCOMPARE(m_server->requests.size(), 1);
    QCOMPARE(readStore(QStringLiteral("LastUpdateCheckCount")), QStringLiteral("1"));
    // The user's choice, written later through the same store, holds too.
    UpdateStore->WriteString(QStringLiteral("ShowUpdate"), QStringLiteral("0"));
    QCOMPARE(readStore(QStringLiteral("ShowUpdate")), QStringLiteral("0"));
    RunUpdateCheck();
    QCOMPARE(ShowUpdate, 0);
    // The server was not cleared in between, so 1 is still the first check's request and the
    // second check sent none.
    QCOMPARE(m_server->requests.size(), 1);
}

// An address with a valid host and the scheme http or https is opened in its encoded form; the
// other rows fall back to the home page.
void TestOnlineCore::downloadLinkAddress_data()
{
    QTest::addColumn<QString>("downloadUrl");
    QTest::addColumn<QString>("opened"); // empty: the maker's home page
    QTest::newRow("plain") << "https://127.0.0.1/get/clipvane-9.9.run"
                           << "https://127.0.0.1/get/clipvane-9.9.run";
    QTest::newRow("scheme in capitals") << "HTTP://127.0.0.1/get"
                                        << "http://127.0.0.1/get";
    QTest::newRow("blanks and bar")
        << kSpacedDownloadAddress << "https://127.0.0.1/get/Clip%20vane%209.9%7Cfull.run";
    // Non-ASCII letters are escaped by their UTF-8 bytes: ü is C3 BC and ß is C3 9F.
    QTest::newRow("non-ASCII") << "https://127.0.0.1/get/Grüße.run"
                               << "https://127.0.0.1/get/Gr%C3%BC%C3%9Fe.run";
    QTest::newRow("blank in the host") << "https://127.0 .0.1/get"
                                       << "";
    QTest::newRow("no host") << "http:///get"
                             << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("leading blank") << " https://127.0.0.1/get"
                                   << "";
    QTest::newRow("other scheme") << "javascript:alert(1)"
                                  << "";
    // An international host name outside the top-level domains Qt shows in Unicode.
    QTest::newRow("international host") << QStringLiteral("https://bücher.example/get/x.run")
                                        << "https://xn--bcher-kva.example/get/x.run";
    // Both rows expect the ASCII form of the host, so the result does not depend on the top-level
    // domain.
    QTest::newRow("international host, Unicode top-level domain")
        << QStringLiteral("https://bücher.de/get") << "https://xn--bcher-kva.de/get";
}

void TestOnlineCore::downloadLinkAddress()
{
    QFETCH(QString, downloadUrl);
    QFETCH(QString, opened);
    const QString address = NewVersionLinkAddress(downloadUrl);
    QCOMPARE(address, opened.isEmpty() ? MakerHomePage() : opened);
    // Checked for the fallback as well: whatever is opened must parse strictly.
    QVERIFY(QUrl(address, QUrl::StrictMode).isValid());
}

void TestOnlineCore::forgedDownloadAddressOverHttp_data()
{
    QTest::addColumn<bool>("overHttp");
    QTest::addColumn<QString>("replyUrl");
    QTest::addColumn<QString>("opened"); // empty: the maker's home page
    QTest::newRow("https, another host") << false << "http://attacker.invalid/x"
                                         << "http://attacker.invalid/x";
    QTest::newRow("http, another host") << true << "http://attacker.invalid/x"
                                        << "";
    QTest::newRow("http, the maker's host") << true << "https://127.0.0.1/get/clipvane-9.9.run"
                                            << "https://127.0.0.1/get/clipvane-9.9.run";
}

void TestOnlineCore::forgedDownloadAddressOverHttp()
{
    // Port 443 answering no TLS and port 80 answering is all it takes to forge the reply.
    QFETCH(bool, overHttp);
    QFETCH(QString, replyUrl);
    QFETCH(QString, opened);
    if (overHttp)
        m_server->httpsBehaviour = StandInServer::PlainOnTls;
    m_server->checkReply = "<version>9.9</version>\r\n<url>" + replyUrl.toUtf8() + "</url>\r\n";
    RunUpdateCheck(3000);
    QVERIFY2(!CheckFailed, qPrintable(CheckLog));
    // The version is announced even in the row where its address is turned down.
    QVERIFY(NewVersionAvailable);
    // Makes sure that the reply came the way the row means it to.
    QCOMPARE(m_server->plainConnections > 0, overHttp);
    QCOMPARE(NewVersionLinkAddress(DownloadUrl), opened.isEmpty() ? MakerHomePage() : opened);
}

void TestOnlineCore::checkBrokenOffWhenTheProgramEnds()
{
    // A server that never answers holds the check for its whole time-out; the program's end
    // must not wait for that, nor leave the thread running under it.
    m_server->httpsBehaviour = StandInServer::Silent;
    // The thread object deletes itself, so the test must not. QPointer turns null when that
    // happens, which the last line waits for.
    QPointer<TChecker> checker = new TChecker;
    checker->start();
    // Waits until the check has reached the server, so that a post under way is broken off and not
    // a thread that has hardly started.
    QTRY_VERIFY(m_server->tlsConnections > 0);
    checker->BreakOffAndWait();
    QVERIFY(checker->isFinished());
    QVERIFY(UpdateFinished.load(std::memory_order_acquire));
    QVERIFY2(CheckLog.contains(QStringLiteral("broken off")), qPrintable(CheckLog));
    QVERIFY(!NewVersionAvailable);
    // Breaking off must not be taken for a failed https post, which could start a second one over
    // http.
    QCOMPARE(m_server->plainConnections, 0);
    QCOMPARE(readStore(QStringLiteral("LastUpdateCheck")), QStringLiteral("<none>"));
    // The deletion comes later through the event loop, which QTRY_VERIFY keeps running while it
    // waits.
    QTRY_VERIFY(checker.isNull());
}

void TestOnlineCore::unopenableStoreIsLeftAlone()
{
    // A store that cannot be opened for now (as opposed to one that is no valid text) is not
    // replaced: the check reads defaults and every write is dropped, so a choice kept in it
    // survives. A link to a folder cannot be opened as a file, even by the superuser.
    const QString path =
        UpdateStoreFile::FolderPath(Md5Hex(AppTitle)) + QStringLiteral("store.ini");
    const QString elsewhere = m_dir.path() + QStringLiteral("/not a file");
    QVERIFY(QDir().mkpath(UpdateStoreFile::FolderPath(Md5Hex(AppTitle))));
    QVERIFY(QDir().mkpath(elsewhere));
    // init() has removed the store, so the link can take the place of the file.
    QVERIFY(QFile::link(elsewhere, path));
    RunUpdateCheck(3000);
    QVERIFY2(CheckLog.contains(QStringLiteral("Error: Registry open problem!")),
             qPrintable(CheckLog));
    QCOMPARE(ShowUpdate, 1);
    UpdateStore->WriteString(QStringLiteral("ShowUpdate"), QStringLiteral("0"));
    // The link must still be there, not replaced by a new file, and the folder behind it must
    // still be empty: the write above went nowhere.
    QCOMPARE(QFileInfo(path).symLinkTarget(), elsewhere);
    QCOMPARE(QDir(elsewhere).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    // Removes the link itself, not the folder it points to.
    QFile::remove(path);
}

// Supplies main() with an application object. The class is declared in a .cpp file, so the code
// moc generates for it has to be included below.
QTEST_MAIN(TestOnlineCore)
#include "test_online_core.moc"
