#include <QtTest>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "core/apperror.h"
#include "core/appglobals.h"
#include "core/settingsini.h"
#include "online/updatecheck.h"
#include "online/checklog.h"
#include "online/downloadlink.h"
#include "online/formpost.h"
#include "online/httpreply.h"
#include "online/md5hex.h"
#include "online/replytags.h"
#include "online/scramble.h"
#include "platform/identity.h"
#include "tests/common/testsupport.h"
#include "tests/online/standinserver.h"

namespace {

const QString kToday = QStringLiteral("16/12/2026");

QString postError(const QString &address, int timeoutMs)
{
    try {
        PostForm(address, {QStringLiteral("cmd=check")}, timeoutMs);
    } catch (const AppError &e) {
        return e.message();
    }
    return QString();
}

} // namespace

class TestOnlineCore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    // Form posts
    void postFormHttpsInCapitals();
    void postFormPlainHttp();
    void postFormFieldsArriveIntact_data();
    void postFormFieldsArriveIntact();
    void postFormReturnsBodyOfErrorStatus();
    void replyReader_data();
    void replyReader();
    void postFormReplyLimit();
    void postFormAgainstServer_data();
    void postFormAgainstServer();
    void postFormSlowServer_data();
    void postFormSlowServer();
    void postFormTransportFailures_data();
    void postFormTransportFailures();

    // Identity and helpers
    void md5Hex();
    void readTagValue_data();
    void readTagValue();
    void scrambleRoundTrip_data();
    void scrambleRoundTrip();
    void unscrambleMalformed();
    void checkLog();
    void osDescriptionShape();
    void localeText_data();
    void localeText();
    void machineGuid();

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

private:
    void writeStore(const QString &name, const QString &value);
    QString readStore(const QString &name);

    QTemporaryDir m_dir;
    QSslCertificate m_certificate;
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
    WriteFile(m_dir.path() + QStringLiteral("/machine-id"), "4c4c4544003610508038b4c04f4e3232\n");
    SetMachineIdPathForTest(m_dir.path() + QStringLiteral("/machine-id"));
}

void TestOnlineCore::init()
{
    m_server->Clear();
    m_server->httpsBehaviour = StandInServer::Answer;
    m_server->httpBehaviour = StandInServer::Answer;
    m_server->checkReply = "<version>9.9</version>\r\n<url>https://127.0.0.1/download</url>\r\n";
    m_server->feedbackReply = "OK";
    ServerHost = m_server->HostPort();
    TrustCertificate(m_certificate, true);
    SetTodayDateTextForTest([] { return kToday; });
    AppTitle = QStringLiteral("MERIDALE - Clipvane");
    UpdateStore.reset();
    QDir(UpdateStoreFile::FolderPath(Md5Hex(AppTitle))).removeRecursively();
}

void TestOnlineCore::cleanupTestCase()
{
    TrustCertificate(m_certificate, false);
    SetTodayDateTextForTest({});
    delete m_server;
}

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

void TestOnlineCore::postFormHttpsInCapitals()
{
    const QString reply =
        PostForm(QStringLiteral("HTTPS://") + ServerHost + QStringLiteral("/php/feedback.php"),
                 {QStringLiteral("cmd=feedback")}, 3000);
    QCOMPARE(reply, QStringLiteral("OK"));
    QCOMPARE(m_server->requests.size(), 1);
    const ReceivedRequest &r = m_server->requests.first();
    QVERIFY(r.tls);
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.headers.value("connection").toLower(), QByteArray("close"));
    QVERIFY(r.headers.value("content-type").startsWith("application/x-www-form-urlencoded"));
    QVERIFY(r.headers.value("content-type").toLower().contains("charset=utf-8"));
    QVERIFY(!r.headers.contains("cookie"));
    QVERIFY(!r.headers.contains("authorization"));
}

void TestOnlineCore::postFormPlainHttp()
{
    const QString reply =
        PostForm(QStringLiteral("http://") + ServerHost + QStringLiteral("/php/check2.php"),
                 {QStringLiteral("cmd=check")}, 3000);
    QCOMPARE(reply, QString::fromUtf8(m_server->checkReply));
    QCOMPARE(m_server->requests.size(), 1);
    QVERIFY(!m_server->requests.first().tls);
    QCOMPARE(m_server->requests.first().fields, QStringList{QStringLiteral("cmd=check")});
}

void TestOnlineCore::postFormFieldsArriveIntact_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::newRow("https") << QStringLiteral("https://");
    QTest::newRow("http") << QStringLiteral("http://");
}

void TestOnlineCore::postFormFieldsArriveIntact()
{
    QFETCH(QString, scheme);
    const QStringList lines{QStringLiteral("cmd=feedback"),
                            QStringLiteral("equation=a=b&c=d"),
                            QStringLiteral("text=line one\r\nline two\rthree\nfour"),
                            QStringLiteral("plus=1 + 1 %20 ?#"),
                            QStringLiteral("name=Ünïcödé 日本語 €"),
                            QStringLiteral("empty=")};
    const QString reply =
        PostForm(scheme + ServerHost + QStringLiteral("/php/feedback.php"), lines, 3000);
    QCOMPARE(reply, QStringLiteral("OK"));
    QCOMPARE(m_server->requests.size(), 1);
    QCOMPARE(m_server->requests.first().fields, lines);
}

void TestOnlineCore::postFormReturnsBodyOfErrorStatus()
{
    m_server->httpsBehaviour = StandInServer::ServerFail;
    m_server->httpBehaviour = StandInServer::ServerFail;
    for (const QString scheme : {QStringLiteral("https://"), QStringLiteral("http://")}) {
        const QString reply =
            PostForm(scheme + ServerHost + QStringLiteral("/php/feedback.php"), {}, 3000);
        QCOMPARE(reply, QStringLiteral("OK"));
    }
}

void TestOnlineCore::replyReader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("closed"); // the connection ends after the bytes
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QByteArray>("body");
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    QTest::newRow("length") << ok + "Content-Length: 2\r\n\r\nOK" << false << true
                            << QByteArray("OK");
    QTest::newRow("length, bytes after it ignored")
        << ok + "Content-Length: 2\r\n\r\nOKxyz" << false << true << QByteArray("OK");
    QTest::newRow("length not reached") << ok + "Content-Length: 5\r\n\r\nOK" << true << false
                                        << QByteArray();
    QTest::newRow("two lengths") << ok + "Content-Length: 2\r\nContent-Length: 3\r\n\r\nOK"
                                 << false << false << QByteArray();
    QTest::newRow("signed length") << ok + "Content-Length: +2\r\n\r\nOK" << false << false
                                   << QByteArray();
    QTest::newRow("until the end") << ok + "\r\nline one\r\nline two" << true << true
                                   << QByteArray("line one\r\nline two");
    QTest::newRow("chunks with extension and trailer")
        << ok + "Transfer-Encoding: chunked\r\n\r\n2;x=y\r\nOK\r\n1\r\n!\r\n0\r\nT: v\r\n\r\n"
        << false << true << QByteArray("OK!");
    QTest::newRow("chunks without the last one")
        << ok + "Transfer-Encoding: chunked\r\n\r\n2\r\nOK\r\n" << true << false << QByteArray();
    QTest::newRow("chunk size not hex")
        << ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\nOK\r\n0\r\n\r\n" << false << false
        << QByteArray();
    QTest::newRow("chunk longer than its size")
        << ok + "Transfer-Encoding: chunked\r\n\r\n1\r\nOK\r\n0\r\n\r\n" << false << false
        << QByteArray();
    QTest::newRow("interim answer first")
        << "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 2\r\n\r\nOK" << false
        << true << QByteArray("OK");
    QTest::newRow("error status is an answer")
        << QByteArray("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 2\r\n\r\nOK")
        << false << true << QByteArray("OK");
    QTest::newRow("no HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << true << false
                             << QByteArray();
    QTest::newRow("nothing") << QByteArray() << true << false << QByteArray();
}

void TestOnlineCore::replyReader()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, closed);
    QFETCH(bool, whole);
    QFETCH(QByteArray, body);
    // Fed at once and byte by byte, the reader comes to the same end.
    for (const qsizetype step : {bytes.size() + 1, qsizetype(1)}) {
        HttpReplyReader reader(kMaxReplyBytes);
        for (qsizetype i = 0; i < bytes.size(); i += step)
            reader.Add(bytes.mid(i, step));
        if (closed)
            reader.ConnectionClosed();
        QCOMPARE(reader.state() == HttpReplyReader::State::Complete, whole);
        if (whole)
            QCOMPARE(reader.Body(), body);
        else
            QVERIFY(reader.state() == HttpReplyReader::State::Failed);
    }
}

void TestOnlineCore::postFormReplyLimit()
{
    // A reply of exactly the limit is whole; one byte more raises instead of growing.
    m_server->httpBehaviour = StandInServer::Huge;
    m_server->hugeBytes = int(kMaxReplyBytes - m_server->checkReply.size());
    const QString address =
        QStringLiteral("http://") + ServerHost + QStringLiteral("/php/check2.php");
    const QString reply = PostForm(address, {}, 10000);
    QCOMPARE(reply.size(), kMaxReplyBytes);
    QVERIFY(reply.startsWith(QString::fromUtf8(m_server->checkReply)));
    m_server->hugeBytes += 1;
    const QString message = postError(address, 10000);
    QVERIFY2(message.contains(QString::number(kMaxReplyBytes)), qPrintable(message));
    m_server->hugeBytes = 4 * 1024 * 1024;
}

void TestOnlineCore::postFormAgainstServer_data()
{
    AddServerBehaviourRows();
}

void TestOnlineCore::postFormAgainstServer()
{
    QFETCH(int, behaviour);
    QFETCH(bool, trusted);
    QFETCH(QByteArray, checkReply);
    QFETCH(bool, httpsRaises);
    QFETCH(bool, httpFollows);
    TrustCertificate(m_certificate, trusted);
    m_server->httpsBehaviour = StandInServer::Behaviour(behaviour);
    m_server->httpBehaviour = StandInServer::Behaviour(behaviour);
    if (!checkReply.isEmpty())
        m_server->checkReply = checkReply;
    constexpr int kTimeoutMs = 1500;
    // What fails only on the TLS side answers over plain http.
    const bool tlsOnly = !trusted || behaviour == StandInServer::PlainOnTls;
    const qint64 memoryBefore = ResidentBytes();
    for (const QString &scheme : {QStringLiteral("https://"), QStringLiteral("http://")}) {
        const bool https = scheme == QLatin1String("https://");
        QElapsedTimer clock;
        clock.start();
        bool raised = false;
        bool noSecureConnection = false;
        QString message;
        QString reply;
        try {
            reply = PostForm(scheme + ServerHost + QStringLiteral("/php/check2.php"),
                             {QStringLiteral("cmd=check")}, kTimeoutMs);
        } catch (const PostError &e) {
            raised = true;
            noSecureConnection = e.NoSecureConnection();
            message = e.message();
        }
        QVERIFY2(clock.elapsed() < kTimeoutMs + kDeadlineMarginMs,
                 qPrintable(scheme + QString::number(clock.elapsed())));
        QCOMPARE(raised, https ? httpsRaises : httpsRaises && !tlsOnly);
        if (raised) {
            QVERIFY(!message.trimmed().isEmpty());
            QCOMPARE(noSecureConnection, https && httpFollows);
        } else {
            QCOMPARE(reply, QString::fromUtf8(m_server->checkReply));
        }
    }
    const qint64 growth = ResidentBytes() - memoryBefore;
    QVERIFY2(growth < kMemoryGrowthLimit, qPrintable(QString::number(growth)));
}

void TestOnlineCore::postFormSlowServer_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<bool>("answered");
    QTest::newRow("https within time") << "https://" << 300 << 5000 << true;
    QTest::newRow("http within time") << "http://" << 300 << 5000 << true;
    QTest::newRow("https too late") << "https://" << 3000 << 500 << false;
    QTest::newRow("http too late") << "http://" << 3000 << 500 << false;
}

void TestOnlineCore::postFormSlowServer()
{
    QFETCH(QString, scheme);
    QFETCH(int, delayMs);
    QFETCH(int, timeoutMs);
    QFETCH(bool, answered);
    m_server->httpsBehaviour = StandInServer::Slow;
    m_server->httpBehaviour = StandInServer::Slow;
    m_server->slowMs = delayMs;
    const QString address = scheme + ServerHost + QStringLiteral("/php/feedback.php");
    if (answered) {
        QCOMPARE(PostForm(address, {}, timeoutMs), QStringLiteral("OK"));
    } else {
        const QString message = postError(address, timeoutMs);
        QVERIFY2(message.contains(QString::number(timeoutMs)), qPrintable(message));
    }
}

void TestOnlineCore::postFormTransportFailures_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<int>("behaviour");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("trusted");
    QTest::newRow("https refused") << "https://" << int(StandInServer::Answer) << true << true;
    QTest::newRow("http refused") << "http://" << int(StandInServer::Answer) << true << true;
    QTest::newRow("https untrusted") << "https://" << int(StandInServer::Answer) << false << false;
    QTest::newRow("https reset") << "https://" << int(StandInServer::Reset) << false << true;
    QTest::newRow("http reset") << "http://" << int(StandInServer::Reset) << false << true;
    QTest::newRow("http garbage") << "http://" << int(StandInServer::Garbage) << false << true;
    QTest::newRow("https silent") << "https://" << int(StandInServer::Silent) << false << true;
    QTest::newRow("http silent") << "http://" << int(StandInServer::Silent) << false << true;
}

void TestOnlineCore::postFormTransportFailures()
{
    QFETCH(QString, scheme);
    QFETCH(int, behaviour);
    QFETCH(bool, refused);
    QFETCH(bool, trusted);
    TrustCertificate(m_certificate, trusted);
    m_server->httpsBehaviour = StandInServer::Behaviour(behaviour);
    m_server->httpBehaviour = StandInServer::Behaviour(behaviour);
    const QString host = refused ? StandInServer::RefusingHostPort() : ServerHost;
    QElapsedTimer clock;
    clock.start();
    const QString message = postError(scheme + host + QStringLiteral("/php/check2.php"), 1500);
    QVERIFY2(!message.trimmed().isEmpty(), "a failure must raise an error with a message");
    qInfo("%s", qPrintable(message));
    // A silent server is given up after the time-out, not waited for without end.
    QVERIFY2(clock.elapsed() < 30000, qPrintable(message));
    if (behaviour == StandInServer::Silent)
        QVERIFY2(message.contains(QStringLiteral("1500")), qPrintable(message));
}

void TestOnlineCore::md5Hex()
{
    QCOMPARE(Md5Hex(QStringLiteral("abc")), QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
    QCOMPARE(Md5Hex(QString()), QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
    const QString digest = Md5Hex(QStringLiteral("MERIDALE - Clipvane"));
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(digest).hasMatch());
    // A letter outside ASCII hashes as a question mark.
    QCOMPARE(Md5Hex(QStringLiteral("caf\u00e9")), Md5Hex(QStringLiteral("caf?")));
}

void TestOnlineCore::readTagValue_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("value");
    QTest::newRow("upper-case tag") << "<version>1.3</version>"
                                    << "VERSION"
                                    << "1.3";
    QTest::newRow("capitalised marks") << "<Version>1.3</Version>"
                                       << "version"
                                       << "";
    QTest::newRow("trailing blank") << "<version>1.3</version> "
                                    << "version"
                                    << "";
    QTest::newRow("leading blank") << " <version>1.3</version>"
                                   << "version"
                                   << "";
    QTest::newRow("marks only") << "<url></url>"
                                << "url"
                                << "";
    QTest::newRow("value kept as is") << "<url> HTTP://X/Y </url>"
                                      << "url"
                                      << " HTTP://X/Y ";
    QTest::newRow("other tag") << "<url>x</url>"
                               << "version"
                               << "";
    QTest::newRow("empty line") << ""
                                << "url"
                                << "";
    QTest::newRow("empty tag") << "<>x</>"
                               << ""
                               << "";
    QTest::newRow("marks overlap") << "<a></a>"
                                   << "a"
                                   << "";
}

void TestOnlineCore::readTagValue()
{
    QFETCH(QString, line);
    QFETCH(QString, tag);
    QFETCH(QString, value);
    QCOMPARE(ReadTagValue(line, tag), value);
}

void TestOnlineCore::scrambleRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("address") << QStringLiteral("https://127.0.0.1/download?x=1&y=2");
    QTest::newRow("non-ASCII") << QStringLiteral("Grüße 日本語 €");
    QTest::newRow("repeated") << QString(300, u'a');
}

void TestOnlineCore::scrambleRoundTrip()
{
    QFETCH(QString, text);
    const QString scrambled = ScrambleText(text);
    QCOMPARE(scrambled.size(), text.toUtf8().size() * 2);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]*$")).match(scrambled).hasMatch());
    if (!text.isEmpty())
        QVERIFY(scrambled != QString::fromLatin1(text.toUtf8().toHex().toUpper()));
    QCOMPARE(UnscrambleText(scrambled), text);
    QCOMPARE(UnscrambleText(scrambled.toLower()), text);
}

void TestOnlineCore::unscrambleMalformed()
{
    const QString scrambled = ScrambleText(QStringLiteral("abc"));
    // A trailing single digit is ignored.
    QCOMPARE(UnscrambleText(scrambled + u'7'), QStringLiteral("abc"));
    QCOMPARE(UnscrambleText(scrambled + QStringLiteral("ZZ")), QString());
    QCOMPARE(UnscrambleText(QStringLiteral("+1")), QString());
    QCOMPARE(UnscrambleText(QStringLiteral(" 1")), QString());
    QCOMPARE(UnscrambleText(QStringLiteral("not hex")), QString());
}

void TestOnlineCore::checkLog()
{
    ClearCheckLog();
    AddCheckMessage(QStringLiteral("  \t "));
    QVERIFY(!CheckFailed);
    QCOMPARE(CheckLog, QString());
    AddCheckMessage(QStringLiteral("first "));
    QVERIFY(CheckFailed);
    AddCheckMessage(QStringLiteral("second"));
    QCOMPARE(CheckLog, QStringLiteral("first \r\rsecond"));
    ClearCheckLog();
    QVERIFY(!CheckFailed);
    QCOMPARE(CheckLog, QString());
}

void TestOnlineCore::osDescriptionShape()
{
    const QString text = OsDescription();
    QVERIFY2(
        QRegularExpression(
            QStringLiteral("^\\S.* \\(Version \\d+\\.\\d+, Build \\S+, (32|64)-bit Edition\\)$"))
            .match(text)
            .hasMatch(),
        qPrintable(text));
}

void TestOnlineCore::localeText_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("expected");
    QTest::newRow("German") << "de_DE.UTF-8"
                            << "de-DE";
    QTest::newRow("English US") << "en_US"
                                << "en-US";
    QTest::newRow("Brazilian") << "pt_BR.UTF-8@x"
                               << "pt-BR";
    QTest::newRow("C") << "C"
                       << "en-US";
    QTest::newRow("POSIX") << "POSIX"
                           << "en-US";
    QTest::newRow("unknown language") << "qq_QQ"
                                      << "xx";
    QTest::newRow("unknown country") << "de_QQ"
                                     << "xx";
    QTest::newRow("nonsense") << "!!"
                              << "xx";
}

void TestOnlineCore::localeText()
{
    QFETCH(QString, language);
    QFETCH(QString, expected);
    const QByteArray saved = qgetenv("LANGUAGE");
    qputenv("LANGUAGE", language.toUtf8());
    const QString text = LocaleText();
    if (saved.isNull())
        qunsetenv("LANGUAGE");
    else
        qputenv("LANGUAGE", saved);
    QCOMPARE(text, expected);
}

void TestOnlineCore::machineGuid()
{
    const QString guid = ReadMachineGuid();
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-"
                                               "[0-9a-f]{12}$"))
                 .match(guid)
                 .hasMatch(),
             qPrintable(guid));
    QCOMPARE(ReadMachineGuid(), guid);
    // The raw id never leaves the machine.
    QVERIFY(!QString(guid).remove(u'-').contains(QStringLiteral("4c4c4544")));
    SetMachineIdPathForTest(m_dir.path() + QStringLiteral("/no-such-machine-id"));
    QCOMPARE(ReadMachineGuid(), QString());
    SetMachineIdPathForTest(m_dir.path() + QStringLiteral("/machine-id"));
}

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
        QCOMPARE(readStore(QStringLiteral("LastUpdateCheckCount")),
                 QString::number(qMin(start, 5)));
    }
    // A new day starts counting again.
    SetTodayDateTextForTest([] { return QStringLiteral("17/12/2026"); });
    m_server->Clear();
    RunUpdateCheck();
    QCOMPARE(m_server->requests.size(), 1);
    QVERIFY(NewVersionAvailable);
    QCOMPARE(readStore(QStringLiteral("LastUpdateCheckCount")), QStringLiteral("1"));
}

void TestOnlineCore::storedShowUpdate_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("showUpdate");
    QTest::addColumn<bool>("posts");
    QTest::addColumn<bool>("announces");
    QTest::newRow("off") << "0" << 0 << false << false;
    QTest::newRow("on") << "1" << 1 << true << true;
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
    QTest::newRow("too big for 32 bits") << QByteArray("99999999999.1") << false;
}

void TestOnlineCore::replyVersions()
{
    QFETCH(QByteArray, version);
    QFETCH(bool, announces);
    m_server->checkReply = "<version>" + version + "</version>\n<url>https://127.0.0.1/dl</url>";
    RunUpdateCheck();
    QVERIFY2(!CheckFailed, qPrintable(CheckLog));
    QCOMPARE(NewVersionText, QString::fromUtf8(version));
    QCOMPARE(NewVersionAvailable, announces);
    QCOMPARE(readStore(QStringLiteral("CurrentVersion")), QString::fromUtf8(version));
    QCOMPARE(DownloadUrl, QStringLiteral("https://127.0.0.1/dl"));
    QCOMPARE(readStore(QStringLiteral("CurrentURL")), ScrambleText(DownloadUrl));
}

void TestOnlineCore::errorReplyStoresNothing()
{
    m_server->httpsBehaviour = StandInServer::Error;
    RunUpdateCheck();
    QVERIFY(UpdateFinished.load());
    QVERIFY(CheckFailed);
    QCOMPARE(CheckLog, QStringLiteral("INVALIDSERVERRESPONSE"));
    QVERIFY(!NewVersionAvailable);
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
    QCOMPARE(CheckLog, QString());
    QVERIFY(m_server->tlsConnections >= 1);
    QCOMPARE(m_server->requests.size(), 1);
    QVERIFY(!m_server->requests.first().tls);
    QVERIFY(NewVersionAvailable);
    QCOMPARE(NewVersionText, QStringLiteral("9.9"));
    QCOMPARE(readStore(QStringLiteral("LastUpdateCheckCount")), QStringLiteral("1"));
}

void TestOnlineCore::bothPostsFail()
{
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
    writeStore(QStringLiteral("CurrentURL"), ScrambleText(QStringLiteral("https://stored/dl")));
    m_server->checkReply = "<version>9.9</version>\r\n";
    RunUpdateCheck();
    QVERIFY2(!CheckFailed, qPrintable(CheckLog));
    QCOMPARE(NewVersionText, QStringLiteral("9.9"));
    QCOMPARE(readStore(QStringLiteral("CurrentVersion")), QStringLiteral("9.9"));
    QCOMPARE(DownloadUrl, QStringLiteral("https://stored/dl"));
    QCOMPARE(UnscrambleText(readStore(QStringLiteral("CurrentURL"))),
             QStringLiteral("https://stored/dl"));
    QVERIFY(NewVersionAvailable);
}

void TestOnlineCore::storedAddressNotHex()
{
    writeStore(QStringLiteral("CurrentURL"), QStringLiteral("https://plain/not-hex"));
    writeStore(QStringLiteral("ShowUpdate"), QStringLiteral("0"));
    RunUpdateCheck();
    QCOMPARE(DownloadUrl, QString());
    QCOMPARE(m_server->requests.size(), 0);
}

void TestOnlineCore::requestFieldsAsReceived()
{
    AppTitle = QStringLiteral("MERI&DALE = Clïpvane\r\nsecond line");
    RunUpdateCheck();
    QVERIFY2(!CheckFailed, qPrintable(CheckLog));
    QCOMPARE(m_server->requests.size(), 1);
    const ReceivedRequest &r = m_server->requests.first();
    QCOMPARE(r.path, QByteArray("/php/check2.php"));
    QVERIFY(r.tls);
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
    QVERIFY(!ReadMachineGuid().isEmpty());
    // The store is named by the digest of the title.
    QVERIFY(
        QFile::exists(UpdateStoreFile::FolderPath(Md5Hex(AppTitle)) + QStringLiteral("store.ini")));
    QVERIFY(
        UpdateStoreFile::FolderPath(Md5Hex(AppTitle))
            .contains(QStringLiteral("/SOFTWARE/Microsoft/VS/ServiceModules/") + Md5Hex(AppTitle)));
    QDir(UpdateStoreFile::FolderPath(Md5Hex(AppTitle))).removeRecursively();
}

void TestOnlineCore::missingMachineIdSendsEmptyGuid()
{
    SetMachineIdPathForTest(m_dir.path() + QStringLiteral("/no-such-machine-id"));
    RunUpdateCheck();
    SetMachineIdPathForTest(m_dir.path() + QStringLiteral("/machine-id"));
    QVERIFY2(!CheckFailed, qPrintable(CheckLog));
    QCOMPARE(m_server->requests.size(), 1);
    QVERIFY(m_server->requests.first().hasField(QStringLiteral("guid")));
    QCOMPARE(m_server->requests.first().field(QStringLiteral("guid")), QString());
}

void TestOnlineCore::updateCheckAgainstServer_data()
{
    AddServerBehaviourRows();
}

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
    const QString storedUrl = QStringLiteral("https://stored/dl");
    writeStore(QStringLiteral("CurrentURL"), ScrambleText(storedUrl));
    constexpr int kTimeoutMs = 1500;
    const qint64 memoryBefore = ResidentBytes();
    QElapsedTimer clock;
    clock.start();
    RunUpdateCheck(kTimeoutMs);
    QVERIFY2(clock.elapsed() < 2 * kTimeoutMs + kDeadlineMarginMs,
             qPrintable(QString::number(clock.elapsed())));
    QVERIFY(UpdateFinished.load());
    QCOMPARE(m_server->plainConnections > 0, httpFollows);
    if (!httpsRaises || httpFollows) {
        QVERIFY2(!CheckFailed, qPrintable(CheckLog));
        QVERIFY(NewVersionAvailable);
        QCOMPARE(readStore(QStringLiteral("LastUpdateCheckCount")), QStringLiteral("1"));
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
        QCOMPARE(DownloadUrl, storedUrl);
        QCOMPARE(readStore(QStringLiteral("LastUpdateCheck")), QStringLiteral("<none>"));
        QCOMPARE(readStore(QStringLiteral("CurrentVersion")), QStringLiteral("<none>"));
        QCOMPARE(UnscrambleText(readStore(QStringLiteral("CurrentURL"))), storedUrl);
    }
    const qint64 growth = ResidentBytes() - memoryBefore;
    QVERIFY2(growth < kMemoryGrowthLimit, qPrintable(QString::number(growth)));
}

void TestOnlineCore::unreadableStoreIsReplaced()
{
    const QString folder = UpdateStoreFile::FolderPath(Md5Hex(AppTitle));
    QVERIFY(QDir().mkpath(folder));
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
    QCOMPARE(m_server->requests.size(), 1);
}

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
}

void TestOnlineCore::downloadLinkAddress()
{
    QFETCH(QString, downloadUrl);
    QFETCH(QString, opened);
    const QString address = NewVersionLinkAddress(downloadUrl);
    QCOMPARE(address, opened.isEmpty() ? MakerHomePage() : opened);
    QVERIFY(QUrl(address, QUrl::StrictMode).isValid());
}

QTEST_MAIN(TestOnlineCore)
#include "test_online_core.moc"
