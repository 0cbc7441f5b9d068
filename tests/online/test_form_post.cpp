#include <QtTest>

#include <QHostInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include "core/apperror.h"
#include "core/appglobals.h"
#include "online/formpost.h"
#include "tests/common/testsupport.h"
#include "tests/online/standinproxy.h"
#include "tests/online/standinserver.h"

namespace {

// Turns the outcome into text: the message when the post raises, an empty string when it succeeds.
// Callers therefore read an empty result as "did not fail"; the reply itself is dropped.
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

// All functions share one server, and init runs before each row of a table, so a row can change
// the behaviours and replies set there without affecting the next.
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
    void replyFraming_data();
    void replyFraming();
    void postFormRedirectionFails();
    void postFormSentOnce_data();
    void postFormSentOnce();
    void postFormThroughProxy();
    void postFormDefaultUserAgent();
    void postFormReplyLimit();
    void postFormAgainstServer_data();
    void postFormAgainstServer();
    void postFormSlowServer_data();
    void postFormSlowServer();
    void postFormSlowHandshakeThenSlowReply();
    void postFormTransportFailures_data();
    void postFormTransportFailures();

private:
    // The folder of the certificate files, removed together with the test object.
    QTemporaryDir m_dir;
    QSslCertificate m_certificate;
    // Created in initTestCase and deleted in cleanupTestCase; the tests merely borrow it.
    StandInServer *m_server = nullptr;
};

// If the server cannot start, the failed check keeps Qt Test from running the functions that use
// m_server.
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
    // Put back because the behaviour table can replace this reply for a row.
    m_server->checkReply = "<version>9.9</version>\r\n<url>https://127.0.0.1/download</url>\r\n";
    m_server->feedbackReply = "OK";
    ServerHost = m_server->HostPort();
    // Rows with an untrusted certificate withdraw the trust, so it is given again here.
    TrustCertificate(m_certificate, true);
}

void TestFormPost::cleanupTestCase()
{
    TrustCertificate(m_certificate, false);
    delete m_server;
}

// The scheme has to be recognised whatever its case, and the post must still go over TLS.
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
    // The connection is not meant to be used again after the post. Header names are stored in
    // lower case, hence the lower-case keys.
    QCOMPARE(r.headers.value("connection").toLower(), QByteArray("close"));
    QVERIFY(r.headers.value("content-type").startsWith("application/x-www-form-urlencoded"));
    QVERIFY(r.headers.value("content-type").toLower().contains("charset=utf-8"));
    // A post carries no state from earlier ones and no credentials.
    QVERIFY(!r.headers.contains("cookie"));
    QVERIFY(!r.headers.contains("authorization"));
}

void TestFormPost::postFormPlainHttp()
{
    const QString reply =
        PostForm(QStringLiteral("http://") + ServerHost + QStringLiteral("/php/check2.php"),
                 {QStringLiteral("cmd=check")}, 3000);
    // The reply comes back untouched, including the CR LF at its end; trimming is left to the
    // caller.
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

// The server decodes the fields before recording them, so equal lists mean that encoding and
// decoding cancel out for each character used.
void TestFormPost::postFormFieldsArriveIntact()
{
    QFETCH(QString, scheme);
    // Each line has its own trap. Only the first "=" parts name from value, so "a=b&c=d" must stay
    // one value. CR LF, a lone CR and a lone LF must stay distinct. "+" and "%20" must not turn
    // into blanks, and a field with an empty value is still sent.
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

// Status 500 does not raise: the server did answer, and its body is what the caller wants to read.
// An empty list of fields is accepted too.
void TestFormPost::postFormReturnsBodyOfErrorStatus()
{
    m_server->httpsBehaviour = StandInServer::ServerFail;
    m_server->httpBehaviour = StandInServer::ServerFail;
    for (const QString &scheme : {QStringLiteral("https://"), QStringLiteral("http://")}) {
        const QString reply =
            PostForm(scheme + ServerHost + QStringLiteral("/php/feedback.php"), {}, 3000);
        QCOMPARE(reply, QStringLiteral("OK"));
    }
}

// Each row is a reply sent byte for byte. Where whole is false the post must raise instead of
// returning the part that arrived, and the body column is then unused.
void TestFormPost::replyFraming_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("closed"); // the connection ends after the bytes
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QByteArray>("body");
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    // The connection stays open, so the post has to end at the announced length; waiting for the
    // close would run into the time-out.
    QTest::newRow("length") << ok + "Content-Length: 2\r\n\r\nOK" << false << true
                            << QByteArray("OK");
    // Of "OKxyz" just the first two bytes belong to the body.
    QTest::newRow("length, bytes after it ignored")
        << ok + "Content-Length: 2\r\n\r\nOKxyz" << false << true << QByteArray("OK");
    // Five bytes are announced and two arrive before the close, so the reply is incomplete.
    QTest::newRow("length not reached")
        << ok + "Content-Length: 5\r\n\r\nOK" << true << false << QByteArray();
    // With neither a length nor chunks the close of the connection marks the end of the body,
    // which is why this row has to close.
    QTest::newRow("until the end")
        << ok + "\r\nline one\r\nline two" << true << true << QByteArray("line one\r\nline two");
    // The chunk of 2 gives "OK" with its extension ignored, the chunk of 1 gives "!", and the
    // chunk of 0 with its trailer ends the body: "OK!".
    QTest::newRow("chunks with extension and trailer")
        << ok + "Transfer-Encoding: chunked\r\n\r\n2;x=y\r\nOK\r\n1\r\n!\r\n0\r\nT: v\r\n\r\n"
        << false << true << QByteArray("OK!");
    // The chunk itself is complete, but the closing chunk of size 0 is missing, so nobody can tell
    // whether more was to come.
    QTest::newRow("chunks without the last one")
        << ok + "Transfer-Encoding: chunked\r\n\r\n2\r\nOK\r\n"
        << true << false << QByteArray();
    // Qt reads a chunk size that is no number as the last chunk: the body ends before it, and
    // nothing after it is taken.
    QTest::newRow("chunk size not hex")
        << ok + "Transfer-Encoding: chunked\r\n\r\n2\r\nOK\r\nzz\r\nxyz\r\n0\r\n\r\n"
        << false << true << QByteArray("OK");
    // A 100 status only announces the real answer, which follows on the same connection.
    QTest::newRow("interim answer first")
        << "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 2\r\n\r\nOK" << false << true
        << QByteArray("OK");
    QTest::newRow("error status is an answer")
        << QByteArray("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 2\r\n\r\nOK") << false
        << true << QByteArray("OK");
    QTest::newRow("not found is an answer")
        << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nOK") << false << true
        << QByteArray("OK");
    // An error status is held to the same rule as any other: 2 of 9 bytes are no whole reply.
    QTest::newRow("error status cut short")
        << QByteArray("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 9\r\n\r\nOK") << true
        << false << QByteArray();
    // The bytes hold no HTTP status line, so there is no answer to return.
    QTest::newRow("no HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << true << false
                             << QByteArray();
    QTest::newRow("nothing") << QByteArray() << true << false << QByteArray();
}

// Runs each reply over both schemes, since the framing must be read alike with and without TLS.
void TestFormPost::replyFraming()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, closed);
    QFETCH(bool, whole);
    QFETCH(QByteArray, body);
    m_server->httpsBehaviour = StandInServer::Raw;
    m_server->httpBehaviour = StandInServer::Raw;
    m_server->rawReply = bytes;
    m_server->rawThenClose = closed;
    for (const QString &scheme : {QStringLiteral("https://"), QStringLiteral("http://")}) {
        const QString address = scheme + ServerHost + QStringLiteral("/php/check2.php");
        if (whole) {
            QCOMPARE(PostForm(address, {}, 1500).toUtf8(), body);
        } else {
            // An empty message means that the post returned normally, which is the failure looked
            // for here.
            const QString message = postError(address, 1500);
            QVERIFY2(!message.isEmpty(), qPrintable(scheme));
        }
    }
}

void TestFormPost::postFormRedirectionFails()
{
    // A site that moved answers every copy with a redirection: no answer, and no body taken.
    m_server->httpsBehaviour = StandInServer::Raw;
    m_server->httpBehaviour = StandInServer::Raw;
    // The body "OK" would pass for a good reply if the redirection were ignored, so the test can
    // tell an error from a body taken by mistake.
    m_server->rawReply = "HTTP/1.1 301 Moved Permanently\r\nLocation: https://127.0.0.1:9/\r\n"
                         "Content-Length: 2\r\n\r\nOK";
    for (const QString &scheme : {QStringLiteral("https://"), QStringLiteral("http://")}) {
        try {
            PostForm(scheme + ServerHost + QStringLiteral("/php/check2.php"), {}, 3000);
            QFAIL("a redirection must raise");
        } catch (const PostError &e) {
            // The status appears in the message, which shows that the redirection itself was
            // reported and not a failure to reach the new address.
            QVERIFY2(e.message().contains(QStringLiteral("301")), qPrintable(e.message()));
            // The server did answer over TLS, so the caller gets no leave to repeat the post over
            // plain http.
            QVERIFY(!e.NoSecureConnection());
        }
    }
    // One request for each scheme: the redirection was not followed back to this server, nor was
    // the post repeated.
    QCOMPARE(m_server->requests.size(), 2);
}

// Both an orderly close and a reset are tried, as the client sees them as different errors.
void TestFormPost::postFormSentOnce_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<int>("behaviour");
    QTest::newRow("https, closed unanswered") << "https://" << int(StandInServer::Hangup);
    QTest::newRow("http, closed unanswered") << "http://" << int(StandInServer::Hangup);
    QTest::newRow("https, reset") << "https://" << int(StandInServer::Reset);
    QTest::newRow("http, reset") << "http://" << int(StandInServer::Reset);
}

void TestFormPost::postFormSentOnce()
{
    // Qt's HTTP connection sends a request again when the server ends the connection before
    // answering; a post must reach the server once, answered or not.
    QFETCH(QString, scheme);
    QFETCH(int, behaviour);
    m_server->httpsBehaviour = StandInServer::Behaviour(behaviour);
    m_server->httpBehaviour = StandInServer::Behaviour(behaviour);
    const QString address = scheme + ServerHost + QStringLiteral("/php/feedback.php");
    const QString message = postError(address, 3000);
    QVERIFY2(!message.isEmpty(), "an unanswered post must raise");
    // A post that the server answers afterwards shows that nothing else was on its way.
    m_server->httpsBehaviour = StandInServer::Answer;
    m_server->httpBehaviour = StandInServer::Answer;
    // Goes to another path, so that the record tells it apart from the first post.
    QCOMPARE(PostForm(scheme + ServerHost + QStringLiteral("/php/check2.php"), {}, 3000),
             QString::fromUtf8(m_server->checkReply));
    QStringList paths;
    for (const ReceivedRequest &r : std::as_const(m_server->requests))
        paths << QString::fromLatin1(r.path);
    // Compares the whole list in order: a repeated first post would show up as an extra
    // "/php/feedback.php".
    QCOMPARE(paths,
             QStringList({QStringLiteral("/php/feedback.php"), QStringLiteral("/php/check2.php")}));
    qInfo("%s: the server saw the post %lld time(s): %s", qPrintable(scheme),
          qlonglong(paths.count(QStringLiteral("/php/feedback.php"))), qPrintable(message));
}

namespace {

// Whether /etc/hosts gives the name a loopback address, so that reaching it directly needs no
// name server.
bool namedInHostsFile(const QString &name)
{
    // A file that cannot be read counts as "not named", which makes the caller skip its last part.
    QFile hosts(QStringLiteral("/etc/hosts"));
    if (!hosts.open(QIODevice::ReadOnly))
        return false;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const QByteArray &line : hosts.readAll().split('\n')) {
        const QStringList words = QString::fromLatin1(line).split(blanks, Qt::SkipEmptyParts);
        if (words.size() >= 2 && words.first().startsWith(QLatin1String("127.")) &&
            words.mid(1).contains(name))
            return true;
    }
    return false;
}

} // namespace

void TestFormPost::postFormThroughProxy()
{
    // Qt never sends a loopback address through a proxy, so the server is named by the
    // machine's own name; the stand-in proxy takes every request to 127.0.0.1 whatever it names.
    const QString name = QHostInfo::localHostName();
    const QString hostPort = name + u':' + QString::number(m_server->serverPort());
    StandInProxy proxy;
    QVERIFY(proxy.Start());
    // A failed check returns from the function at once, so the variables are removed by a guard.
    // Left set, they would send later posts to a proxy that no longer exists.
    auto restore = qScopeGuard([] {
        qunsetenv("http_proxy");
        qunsetenv("https_proxy");
        qunsetenv("no_proxy");
    });
    qputenv("http_proxy", proxy.Address().toLatin1());
    qputenv("https_proxy", proxy.Address().toLatin1());
    // Neither entry matches the host used here, so the proxy must still be taken although the list
    // is not empty.
    qputenv("no_proxy", "127.0.0.1,other.invalid");
    const QString path = QStringLiteral("/php/feedback.php");
    QCOMPARE(PostForm(QStringLiteral("https://") + hostPort + path, {}, 3000),
             QStringLiteral("OK"));
    QCOMPARE(PostForm(QStringLiteral("http://") + hostPort + path, {}, 3000), QStringLiteral("OK"));
    // The two schemes use a proxy differently: https asks for a tunnel with CONNECT and keeps the
    // path hidden from the proxy, while http sends the request itself with the full address in its
    // first line.
    QCOMPARE(proxy.requestLines, QByteArrayList({"CONNECT " + hostPort.toLatin1() + " HTTP/1.1",
                                                 "POST http://" + hostPort.toLatin1() +
                                                     path.toLatin1() + " HTTP/1.1"}));
    QCOMPARE(m_server->requests.size(), 2);
    QVERIFY(m_server->requests.at(0).tls);
    QVERIFY(!m_server->requests.at(1).tls);
    for (const QByteArray &line : std::as_const(proxy.requestLines))
        qInfo("the proxy saw: %s", line.constData());

    // Skips just the rest; the checks above have been made by now.
    if (!namedInHostsFile(name))
        QSKIP("the machine's name has no loopback address in /etc/hosts");
    // A host that no_proxy names is reached directly, past the proxy.
    qputenv("no_proxy", name.toLatin1());
    // Whether these posts succeed does not matter. What counts is that the proxy's record does not
    // grow past the two earlier lines.
    for (const QString &scheme : {QStringLiteral("https://"), QStringLiteral("http://")}) {
        try {
            PostForm(scheme + hostPort + path, {}, 3000);
        } catch (const PostError &) {
            // The name may stand for another loopback address than the server's.
        }
    }
    QCOMPARE(proxy.requestLines.size(), 2);
}

void TestFormPost::postFormDefaultUserAgent()
{
    for (const QString &scheme : {QStringLiteral("https://"), QStringLiteral("http://")})
        PostForm(scheme + ServerHost + QStringLiteral("/php/feedback.php"), {}, 3000);
    QCOMPARE(m_server->requests.size(), 2);
    // Some servers and caches turn a request without one away; Qt's own is sent.
    for (const ReceivedRequest &r : std::as_const(m_server->requests))
        QVERIFY(!r.headers.value("user-agent").isEmpty());
}

// Tests both sides of the boundary over plain http.
void TestFormPost::postFormReplyLimit()
{
    // A reply of exactly the limit is whole; a longer one keeps its first kMaxReplyBytes.
    m_server->httpBehaviour = StandInServer::Huge;
    // The server sends checkReply and then the filler, so the filler makes up the rest: checkReply
    // is 63 bytes here, and both together give exactly kMaxReplyBytes.
    m_server->hugeBytes = int(kMaxReplyBytes - m_server->checkReply.size());
    const QString address =
        QStringLiteral("http://") + ServerHost + QStringLiteral("/php/check2.php");
    const QString reply = PostForm(address, {}, 10000);
    QCOMPARE(reply.size(), kMaxReplyBytes);
    QVERIFY(reply.startsWith(QString::fromUtf8(m_server->checkReply)));
    // One byte over the limit must give the same text as before: the excess is dropped and nothing
    // is raised.
    m_server->hugeBytes += 1;
    QCOMPARE(PostForm(address, {}, 10000), reply);
    // The rows of the behaviour table that send a huge reply count on the default size.
    m_server->hugeBytes = 4 * 1024 * 1024;
}

void TestFormPost::postFormAgainstServer_data()
{
    AddServerBehaviourRows();
}

// Runs each row over https and then http with the same behaviour on both sides, and holds each
// post to a bound on time and both together to one on memory.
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
    // An empty cell means the reply set by init.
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
        // The bound is 1500 + 3000 = 4500 ms, so even a server that sends without end or one byte
        // a second cannot hold the post much past its time-out.
        QVERIFY2(clock.elapsed() < kTimeoutMs + kDeadlineMarginMs,
                 qPrintable(scheme + QString::number(clock.elapsed())));
        qInfo("%s%s %lld ms", qPrintable(scheme), raised ? " raised after" : " answered in",
              qlonglong(clock.elapsed()));
        // An untrusted certificate raises over https, but tlsOnly is then true and http must
        // answer. A trusted but silent server has tlsOnly false, so both schemes raise.
        QCOMPARE(raised, https ? httpsRaises : httpsRaises && !tlsOnly);
        if (raised) {
            QVERIFY(!message.trimmed().isEmpty());
            // Only an https post can report that no secure connection was made, and it must do so
            // exactly in the rows that let http follow.
            QCOMPARE(noSecureConnection, https && httpFollows);
        } else if (behaviour == StandInServer::Huge || behaviour == StandInServer::Endless) {
            // A reply longer than the limit keeps its beginning, where the answer is.
            QCOMPARE(reply.size(), kMaxReplyBytes);
            QVERIFY(reply.startsWith(QString::fromUtf8(m_server->checkReply)));
        } else {
            QCOMPARE(reply, QString::fromUtf8(m_server->checkReply));
        }
    }
    const qint64 growth = ResidentBytes() - memoryBefore;
    qInfo("memory growth %lld KiB", qlonglong(growth / 1024));
    QVERIFY2(growth < kMemoryGrowthLimit, qPrintable(QString::number(growth)));
}

// The delays lie far from the time-outs, 300 against 5000 ms and 3000 against 500 ms, so a busy
// machine does not change the outcome.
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
        // The message has to name the time-out in milliseconds, here "500", which tells it from
        // other failures.
        QVERIFY2(message.contains(QString::number(timeoutMs)), qPrintable(message));
    }
}

void TestFormPost::postFormSlowHandshakeThenSlowReply()
{
    // On a slow link the handshake and the reply each take most of the time-out: together
    // they take longer than one, and the post still answers over https.
    m_server->handshakeDelayMs = 1000;
    m_server->httpsBehaviour = StandInServer::Slow;
    m_server->slowMs = 1000;
    const QString address =
        QStringLiteral("https://") + ServerHost + QStringLiteral("/php/feedback.php");
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(PostForm(address, {}, 1800), QStringLiteral("OK"));
    // Confirms that both delays really took effect; a faster answer would have proved nothing
    // about the time-out.
    QVERIFY2(clock.elapsed() > 1800, qPrintable(QString::number(clock.elapsed())));
    // The answer came over TLS, without a detour over plain http.
    QCOMPARE(m_server->plainConnections, 0);
}

// In the refused rows the behaviour plays no part, as the post goes to a port without a server.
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

// However the transport fails, the post must raise with a message that is not blank.
void TestFormPost::postFormTransportFailures()
{
    QFETCH(QString, scheme);
    QFETCH(int, behaviour);
    QFETCH(bool, refused);
    QFETCH(bool, trusted);
    TrustCertificate(m_certificate, trusted);
    m_server->httpsBehaviour = StandInServer::Behaviour(behaviour);
    m_server->httpBehaviour = StandInServer::Behaviour(behaviour);
    // ServerHost itself stays unchanged; only the address of this post differs.
    const QString host = refused ? StandInServer::RefusingHostPort() : ServerHost;
    QElapsedTimer clock;
    clock.start();
    const QString message = postError(scheme + host + QStringLiteral("/php/check2.php"), 1500);
    QVERIFY2(!message.trimmed().isEmpty(), "a failure must raise an error with a message");
    qInfo("%s", qPrintable(message));
    // A silent server is given up after the time-out, not waited for without end.
    QVERIFY2(clock.elapsed() < 30000, qPrintable(message));
    // A silent server gives no other reason to report, so the message must name the 1500 ms
    // time-out.
    if (behaviour == StandInServer::Silent)
        QVERIFY2(message.contains(QStringLiteral("1500")), qPrintable(message));
}

// The moc output follows because the class with Q_OBJECT is declared in this .cpp file and not in
// a header.
QTEST_MAIN(TestFormPost)
#include "test_form_post.moc"
