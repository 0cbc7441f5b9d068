/*
 * Runs a scripted HTTP and HTTPS server on one loopback port, along with the certificate, trust
 * setting and test rows that go with it. A connection is sorted into TLS or plain by its first
 * byte, buffered until a whole request is in, then recorded and answered according to the
 * behaviour chosen for its kind. That per-connection state lives in m_connections from accept to
 * disconnect. Tests set the behaviours and replies, and read back the requests and connection
 * counts.
 */
#include "tests/online/standinserver.h"

#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include <QFile>
#include <QHostInfo>
#include <QRegularExpression>
#include <QTest>
#include <QPointer>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

namespace {

QtMessageHandler previousHandler = nullptr;

// Drops messages by their opening words and hands the others to the handler that was installed
// before.
void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (text.startsWith(QLatin1String("This plugin does not support")))
        return;
    previousHandler(type, context, text);
}

} // namespace

void QuietOffscreenLimits()
{
    // Installing twice would store quietHandler as its own predecessor, and the next message
    // passed on would recurse without end.
    if (!previousHandler)
        previousHandler = qInstallMessageHandler(quietHandler);
}

// The first entry with that name wins. A missing field and an empty one both give an empty string;
// hasField tells them apart, as a pair sent without "=" is stored as "name=".
QString ReceivedRequest::field(const QString &name) const
{
    for (const QString &f : fields)
        if (f.startsWith(name + u'='))
            return f.mid(name.size() + 1);
    return {};
}

bool ReceivedRequest::hasField(const QString &name) const
{
    for (const QString &f : fields)
        if (f.startsWith(name + u'='))
            return true;
    return false;
}

// Has the openssl tool write a self-signed certificate and an unencrypted key into the folder,
// then loads both. It blocks for up to 60 seconds, and a failed run puts the tool's error output
// into *error.
bool MakeTestCertificate(const QString &folder, QSslCertificate *certificate, QSslKey *key,
                         QString *error)
{
    const QString certPath = folder + QStringLiteral("/cert.pem");
    const QString keyPath = folder + QStringLiteral("/key.pem");
    // The machine's own name too: the proxy test names the server by it.
    QString subjectAltName = QStringLiteral("subjectAltName=IP:127.0.0.1");
    // The name goes into an openssl extension value, where a comma would start another entry, so a
    // name with other characters is left out.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9.-]*$"));
    if (plainName.match(QHostInfo::localHostName()).hasMatch())
        subjectAltName += QStringLiteral(",DNS:") + QHostInfo::localHostName();
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                   keyPath, QStringLiteral("-out"), certPath, QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), subjectAltName});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        *error = QString::fromLocal8Bit(openssl.readAllStandardError());
        return false;
    }
    QFile certFile(certPath);
    QFile keyFile(keyPath);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("openssl wrote no files");
        return false;
    }
    *certificate = QSslCertificate(certFile.readAll(), QSsl::Pem);
    *key = QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
    return !certificate->isNull() && !key->isNull();
}

void TrustCertificate(const QSslCertificate &certificate, bool trusted)
{
    // Captured on the first call and kept, so each call starts from the same configuration.
    // Certificates from earlier calls do not pile up, and trusted == false restores the starting
    // state.
    static const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
    QSslConfiguration configuration = original;
    if (trusted)
        configuration.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

StandInServer::StandInServer(const QSslCertificate &certificate, const QSslKey &key)
    : m_certificate(certificate), m_key(key)
{}

bool StandInServer::Start()
{
    return listen(QHostAddress::LocalHost, 0);
}

QString StandInServer::HostPort() const
{
    return QStringLiteral("127.0.0.1:%1").arg(serverPort());
}

// Binds a free port only to learn its number, then closes it, so a connection there is refused as
// long as nothing else takes the port.
QString StandInServer::RefusingHostPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

// Resets the delay, the record and the counters; behaviours, replies and open connections stay as
// they are.
void StandInServer::Clear()
{
    handshakeDelayMs = 0;
    requests.clear();
    tlsConnections = 0;
    plainConnections = 0;
}

void StandInServer::incomingConnection(qintptr socketDescriptor)
{
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        return;
    }
    // The entry must exist before readyRead can fire, because onReadyRead ignores sockets it does
    // not find here.
    m_connections.insert(socket, Connection());
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    connect(socket, &QSslSocket::disconnected, this, [this, socket] {
        m_connections.remove(socket);
        socket->deleteLater();
    });
    // A failed handshake (the client does not trust us) just ends the connection.
    connect(socket, &QSslSocket::sslErrors, socket, [socket](const QList<QSslError> &) {});
}

void StandInServer::onReadyRead(QSslSocket *socket)
{
    // Checked first because operator[] below would create a fresh entry for a socket already
    // removed.
    if (!m_connections.contains(socket))
        return;
    Connection &c = m_connections[socket];
    if (!c.decided) {
        // Peeking leaves the byte in place, as the TLS handshake needs to read it again. A TLS
        // handshake record starts with 0x16, while "POST" starts with 0x50.
        const QByteArray first = socket->peek(1);
        if (first.isEmpty())
            return;
        // Set before anything else so that later reads on this connection neither count it again
        // nor start a second handshake.
        c.decided = true;
        c.tls = first.at(0) == 0x16;
        if (c.tls) {
            ++tlsConnections;
            if (httpsBehaviour == Silent)
                return;
            if (httpsBehaviour == PlainOnTls) {
                socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n"
                              "Connection: close\r\n\r\n");
                socket->disconnectFromHost();
                return;
            }
            socket->setLocalCertificate(m_certificate);
            socket->setPrivateKey(m_key);
            // The socket is the timer's context, so the handshake is dropped if the client leaves
            // during the delay.
            if (handshakeDelayMs > 0)
                QTimer::singleShot(handshakeDelayMs, socket,
                                   [socket] { socket->startServerEncryption(); });
            else
                socket->startServerEncryption();
            return;
        }
        ++plainConnections;
    }
    // Until encryption is up, the waiting bytes belong to the handshake and must not be read here.
    if (c.tls && !socket->isEncrypted())
        return;
    // A request may come in pieces, so each return below keeps the buffer for the next call.
    c.buffer += socket->readAll();
    const qsizetype headerEnd = c.buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    ReceivedRequest request;
    request.tls = c.tls;
    const QList<QByteArray> headerLines = c.buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = headerLines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    for (qsizetype i = 1; i < headerLines.size(); ++i) {
        const QByteArray line = headerLines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.insert(line.left(colon).trimmed().toLower(),
                                   line.mid(colon + 1).trimmed());
    }
    // A missing Content-Length gives 0, hence an empty body. With headerEnd at 100 and a length of
    // 20, the request is complete at 124 bytes.
    const qsizetype length = request.headers.value("content-length").toLongLong();
    if (c.buffer.size() < headerEnd + 4 + length)
        return;
    request.body = c.buffer.mid(headerEnd + 4, length);
    c.buffer.clear();
    if (!request.body.isEmpty()) {
        const QList<QByteArray> pairs = request.body.split('&');
        for (QByteArray pair : pairs) {
            // Plus signs are turned into spaces before percent-decoding, so that an encoded plus
            // survives: "a=1%2B2+3" becomes "a=1+2 3".
            pair.replace('+', ' ');
            const qsizetype eq = pair.indexOf('=');
            const QByteArray name = eq < 0 ? pair : pair.left(eq);
            const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
            request.fields << QString::fromUtf8(QByteArray::fromPercentEncoding(name)) + u'=' +
                                  QString::fromUtf8(QByteArray::fromPercentEncoding(value));
        }
    }
    // Recorded before any reply, so requests that end in a reset or in silence show up too.
    // onRequest runs before serveRequest reads the behaviour and reply, so a change it makes
    // applies to this same request.
    requests << request;
    if (onRequest)
        onRequest(request);
    serveRequest(socket, request);
}

// Works in two passes: the first switch finishes the cases that need no regular response or alters
// the status and body, the second changes how the response is framed or paced.
void StandInServer::serveRequest(QSslSocket *socket, const ReceivedRequest &request)
{
    const Behaviour behaviour = request.tls ? httpsBehaviour : httpBehaviour;
    QByteArray reply;
    QByteArray status = "200 OK";
    if (request.path == "/php/check2.php")
        reply = checkReply;
    else if (request.path == "/php/feedback.php")
        reply = feedbackReply;
    else {
        status = "404 Not Found";
        reply = "no such page";
    }
    switch (behaviour) {
    case Silent:
        // The connection stays open without an answer, so the client has to give up by itself.
        return;
    case Reset: {
        // Closing with a zero linger time sends a reset instead of an orderly end.
        linger hard{1, 0};
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        socket->abort();
        return;
    }
    case Garbage: {
        static const char garbage[] = "\x00\xff\xfe this is no HTTP at all\r\n\r\n";
        // The length is passed explicitly because the leading zero byte would otherwise end the
        // string; the 1 taken off is the terminator.
        socket->write(QByteArray(garbage, sizeof garbage - 1));
        socket->disconnectFromHost();
        return;
    }
    case Huge:
        reply += QByteArray(hugeBytes, 'x');
        break;
    case Error:
        // Only the body changes: a known page still answers with status 200.
        reply = "ERROR: request refused\r\n";
        break;
    case Hangup:
        socket->disconnectFromHost();
        return;
    case Raw:
        socket->write(rawReply);
        if (rawThenClose)
            socket->disconnectFromHost();
        return;
    case ServerFail:
        status = "500 Internal Server Error";
        break;
    case Answer:
    case Slow:
    case Endless:
    case Trickle:
    case ShortBody:
    case BrokenChunk:
    case StallAfterHeaders:
    case PlainOnTls:
        break;
    }
    const QByteArray head =
        "HTTP/1.1 " + status + "\r\nContent-Type: text/plain; charset=utf-8\r\n";
    // Built after the first switch, so that Content-Length covers the filler or error text put
    // into the reply there.
    QByteArray response = head + "Content-Length: " + QByteArray::number(reply.size()) +
                          "\r\nConnection: close\r\n\r\n" + reply;
    // A Slow answer fires later with the server as context, when the socket may already be
    // deleted; the QPointer is null by then.
    QPointer<QSslSocket> target(socket);
    switch (behaviour) {
    case Endless: {
        // Without a Content-Length the body has no end until the connection closes.
        socket->write(head + "Connection: close\r\n\r\n" + reply);
        // Keeps a little ahead of the reader, so that the server itself stays small.
        auto *pump = new QTimer(socket);
        connect(pump, &QTimer::timeout, socket, [socket] {
            // Adds 64 KiB only while less than 256 KiB is waiting, so the queue stays below 320
            // KiB however slowly the client reads.
            if (socket->bytesToWrite() < 256 * 1024)
                socket->write(QByteArray(64 * 1024, 'x'));
        });
        pump->start(2);
        return;
    }
    case Trickle: {
        auto *pump = new QTimer(socket);
        // The position has to outlive this call and change inside a lambda whose captures are
        // const, hence the shared counter. A response of 150 bytes takes 150 seconds.
        auto sent = std::make_shared<qsizetype>(0);
        connect(pump, &QTimer::timeout, socket, [socket, pump, response, sent] {
            socket->write(response.mid((*sent)++, 1));
            if (*sent >= response.size())
                pump->stop();
        });
        pump->start(1000);
        return;
    }
    case ShortBody:
        // A 20-byte reply is announced as 120 bytes, and the connection closes after the 20.
        response = head + "Content-Length: " + QByteArray::number(reply.size() + 100) +
                   "\r\nConnection: close\r\n\r\n" + reply;
        break;
    case BrokenChunk:
        // The chunk size is hexadecimal: a 28-byte reply is announced as 80, which is 128 bytes,
        // and neither the rest nor a closing chunk follows.
        response = head + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
                   QByteArray::number(reply.size() + 100, 16) + "\r\n" + reply;
        break;
    case StallAfterHeaders:
        // The headers promise a body that is not sent, and the connection is left open.
        socket->write(head + "Content-Length: " + QByteArray::number(reply.size()) +
                      "\r\nConnection: close\r\n\r\n");
        return;
    default:
        break;
    }
    auto answer = [target, response] {
        if (!target)
            return;
        target->write(response);
        // Closes only after the pending bytes have been written.
        target->disconnectFromHost();
    };
    if (behaviour == Slow)
        QTimer::singleShot(slowMs, this, answer);
    else
        answer();
}

const QString kSpacedDownloadAddress =
    QStringLiteral("https://127.0.0.1/get/Clip vane 9.9|full.run");

// Adds one row per server behaviour, with the enum stored as an int. An empty checkReply stands in
// all rows but the last. httpFollows is true only in the two rows where the server does not start
// a TLS handshake.
void AddServerBehaviourRows()
{
    QTest::addColumn<int>("behaviour");
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QByteArray>("checkReply");
    QTest::addColumn<bool>("httpsRaises");
    QTest::addColumn<bool>("httpFollows");
    using S = StandInServer;
    // A reply longer than 64 KiB is cut there and read as an answer.
    QTest::newRow("endless body") << int(S::Endless) << true << QByteArray() << false << false;
    QTest::newRow("one byte a second") << int(S::Trickle) << true << QByteArray() << true << false;
    QTest::newRow("body cut short") << int(S::ShortBody) << true << QByteArray() << true << false;
    QTest::newRow("broken chunks") << int(S::BrokenChunk) << true << QByteArray() << true << false;
    QTest::newRow("stall after headers")
        << int(S::StallAfterHeaders) << true << QByteArray() << true << false;
    QTest::newRow("garbage") << int(S::Garbage) << true << QByteArray() << true << false;
    QTest::newRow("reset after the request")
        << int(S::Reset) << true << QByteArray() << true << false;
    QTest::newRow("more than 64 KiB") << int(S::Huge) << true << QByteArray() << false << false;
    // The server answers normally here; the only difference is that the certificate is not
    // trusted.
    QTest::newRow("self-signed certificate")
        << int(S::Answer) << false << QByteArray() << true << false;
    QTest::newRow("no TLS on the port")
        << int(S::PlainOnTls) << true << QByteArray() << true << true;
    QTest::newRow("silent before the handshake")
        << int(S::Silent) << true << QByteArray() << true << true;
    QTest::newRow("download address with spaces")
        << int(S::Answer) << true
        << ("<version>9.9</version>\r\n<url>" + kSpacedDownloadAddress.toUtf8() + "</url>\r\n")
        << false << false;
}

qint64 ResidentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> pages = statm.readAll().split(' ');
    // The second number in statm is the resident size in pages: 5000 pages of 4096 bytes give
    // 20480000. An unreadable file gives 0.
    return pages.value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

// The caller owns the returned server. On nullptr the certificate may already be filled in, as it
// is made before listening starts.
StandInServer *StartStandInServer(const QString &folder, QSslCertificate *certificate,
                                  QString *error)
{
    QSslKey key;
    if (!MakeTestCertificate(folder, certificate, &key, error))
        return nullptr;
    auto *server = new StandInServer(*certificate, key);
    if (!server->Start()) {
        *error = QStringLiteral("the stand-in server could not listen on 127.0.0.1");
        delete server;
        return nullptr;
    }
    return server;
}
