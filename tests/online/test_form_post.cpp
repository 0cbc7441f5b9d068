#include <QtTest>

#include <QTemporaryDir>

#include "core/apperror.h"
#include "core/appglobals.h"
#include "online/formpost.h"
#include "online/httpreply.h"
#include "tests/common/testsupport.h"
#include "tests/online/standinserver.h"

namespace {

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

class TestFormPost : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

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

private:
    QTemporaryDir m_dir;
    QSslCertificate m_certificate;
    StandInServer *m_server = nullptr;
};

void TestFormPost::initTestCase()
{
    InitTestEnvironment();
    QString error;
    m_server = StartStandInServer(m_dir.path(), &m_certificate, &error);
    QVERIFY2(m_server, qPrintable(error));
}

void TestFormPost::init()
{
    m_server->Clear();
    m_server->httpsBehaviour = StandInServer::Answer;
    m_server->httpBehaviour = StandInServer::Answer;
    m_server->checkReply = "<version>9.9</version>\r\n<url>https://127.0.0.1/download</url>\r\n";
    m_server->feedbackReply = "OK";
    ServerHost = m_server->HostPort();
    TrustCertificate(m_certificate, true);
}

void TestFormPost::cleanupTestCase()
{
    TrustCertificate(m_certificate, false);
    delete m_server;
}

void TestFormPost::postFormHttpsInCapitals()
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

void TestFormPost::postFormPlainHttp()
{
    const QString reply =
        PostForm(QStringLiteral("http://") + ServerHost + QStringLiteral("/php/check2.php"),
                 {QStringLiteral("cmd=check")}, 3000);
    QCOMPARE(reply, QString::fromUtf8(m_server->checkReply));
    QCOMPARE(m_server->requests.size(), 1);
    QVERIFY(!m_server->requests.first().tls);
    QCOMPARE(m_server->requests.first().fields, QStringList{QStringLiteral("cmd=check")});
}

void TestFormPost::postFormFieldsArriveIntact_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::newRow("https") << QStringLiteral("https://");
    QTest::newRow("http") << QStringLiteral("http://");
}

void TestFormPost::postFormFieldsArriveIntact()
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

void TestFormPost::postFormReturnsBodyOfErrorStatus()
{
    m_server->httpsBehaviour = StandInServer::ServerFail;
    m_server->httpBehaviour = StandInServer::ServerFail;
    for (const QString scheme : {QStringLiteral("https://"), QStringLiteral("http://")}) {
        const QString reply =
            PostForm(scheme + ServerHost + QStringLiteral("/php/feedback.php"), {}, 3000);
        QCOMPARE(reply, QStringLiteral("OK"));
    }
}

void TestFormPost::replyReader_data()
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
    QTest::newRow("length not reached")
        << ok + "Content-Length: 5\r\n\r\nOK" << true << false << QByteArray();
    QTest::newRow("two lengths") << ok + "Content-Length: 2\r\nContent-Length: 3\r\n\r\nOK" << false
                                 << false << QByteArray();
    QTest::newRow("signed length")
        << ok + "Content-Length: +2\r\n\r\nOK" << false << false << QByteArray();
    QTest::newRow("until the end")
        << ok + "\r\nline one\r\nline two" << true << true << QByteArray("line one\r\nline two");
    QTest::newRow("chunks with extension and trailer")
        << ok + "Transfer-Encoding: chunked\r\n\r\n2;x=y\r\nOK\r\n1\r\n!\r\n0\r\nT: v\r\n\r\n"
        << false << true << QByteArray("OK!");
    QTest::newRow("chunks without the last one")
        << ok + "Transfer-Encoding: chunked\r\n\r\n2\r\nOK\r\n"
        << true << false << QByteArray();
    QTest::newRow("chunk size not hex")
        << ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\nOK\r\n0\r\n\r\n"
        << false << false << QByteArray();
    QTest::newRow("chunk longer than its size")
        << ok + "Transfer-Encoding: chunked\r\n\r\n1\r\nOK\r\n0\r\n\r\n"
        << false << false << QByteArray();
    QTest::newRow("interim answer first")
        << "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 2\r\n\r\nOK" << false << true
        << QByteArray("OK");
    QTest::newRow("error status is an answer")
        << QByteArray("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 2\r\n\r\nOK") << false
        << true << QByteArray("OK");
    QTest::newRow("no HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << true << false
                             << QByteArray();
    QTest::newRow("nothing") << QByteArray() << true << false << QByteArray();
}

void TestFormPost::replyReader()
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

void TestFormPost::postFormReplyLimit()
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

void TestFormPost::postFormAgainstServer_data()
{
    AddServerBehaviourRows();
}

void TestFormPost::postFormAgainstServer()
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

void TestFormPost::postFormSlowServer_data()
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

void TestFormPost::postFormSlowServer()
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

void TestFormPost::postFormTransportFailures_data()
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

void TestFormPost::postFormTransportFailures()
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

QTEST_MAIN(TestFormPost)
#include "test_form_post.moc"
