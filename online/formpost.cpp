#include "online/formpost.h"

#include <QEventLoop>
#include <QNetworkProxy>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include "online/httpreply.h"

namespace {

// The form body: "name=value" pairs percent-encoded from UTF-8, joined with "&".
QByteArray FormEncode(const QStringList &fieldLines)
{
    QByteArray body;
    for (const QString &line : fieldLines) {
        const qsizetype eq = line.indexOf(u'=');
        const QString name = eq < 0 ? line : line.left(eq);
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

// The request as it goes on the wire. No user agent, cookie or credentials of the program's
// own; https asks the server to close the connection after its reply.
QByteArray requestBytes(const QUrl &url, bool https, const QByteArray &body)
{
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1)
        host += ':' + QByteArray::number(url.port());
    QByteArray request = "POST " + target + " HTTP/1.1\r\nHost: " + host +
                         "\r\nContent-Type: application/x-www-form-urlencoded; charset=UTF-8"
                         "\r\nContent-Length: " +
                         QByteArray::number(body.size()) + "\r\n";
    if (https)
        request += "Connection: close\r\n";
    return request + "\r\n" + body;
}

} // namespace

QString PostForm(const QString &address, const QStringList &fieldLines, int timeoutMs)
{
    const bool https = address.toLower().startsWith(QLatin1String("https://"));
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw PostError(QStringLiteral("Invalid address: ") + address, false);
    const QString where = QStringLiteral(" (") + url.toDisplayString() + u')';
    const QByteArray request = requestBytes(url, https, FormEncode(fieldLines));

    // A fresh connection per call: nothing (connection, cookie, session) outlives the request.
    // The reply is read here rather than through Qt's network access manager, which at times
    // takes a chunked body cut short by the end of the connection for a whole one.
    QSslSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    HttpReplyReader reader(kMaxReplyBytes);
    QEventLoop loop;
    bool done = false;
    QString failure;
    bool secureConnection = false;
    QString certificateProblem;
    auto finish = [&](const QString &reason) {
        if (done)
            return;
        done = true;
        failure = reason;
        loop.quit();
    };
    auto follow = [&](HttpReplyReader::State state) {
        if (state == HttpReplyReader::State::Complete)
            finish(QString());
        else if (state == HttpReplyReader::State::Failed)
            finish(reader.Failure());
    };
    auto closed = [&] {
        reader.Add(socket.readAll());
        follow(reader.ConnectionClosed());
    };
    QObject::connect(&socket, &QSslSocket::connected, &socket, [&] {
        if (!https)
            socket.write(request);
    });
    QObject::connect(&socket, &QSslSocket::encrypted, &socket, [&] {
        secureConnection = true;
        socket.write(request);
    });
    QObject::connect(&socket, &QSslSocket::sslErrors, &socket, [&](const QList<QSslError> &errors) {
        QStringList texts;
        for (const QSslError &e : errors)
            texts << e.errorString();
        certificateProblem = texts.join(QStringLiteral("; "));
        if (certificateProblem.isEmpty())
            certificateProblem = QStringLiteral("the certificate failed its checks");
    });
    QObject::connect(&socket, &QSslSocket::readyRead, &socket,
                     [&] { follow(reader.Add(socket.readAll())); });
    QObject::connect(&socket, &QSslSocket::disconnected, &socket, closed);
    QObject::connect(
        &socket, &QSslSocket::errorOccurred, &socket, [&](QAbstractSocket::SocketError error) {
            // The end of a connection that stood may be the end of the reply.
            if (error == QAbstractSocket::RemoteHostClosedError && (!https || secureConnection))
                closed();
            else if (!certificateProblem.isEmpty())
                finish(QStringLiteral("SSL handshake failed: ") + certificateProblem);
            else
                finish(socket.errorString());
        });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &socket, [&] {
        finish(QStringLiteral("The server did not answer within %1 ms").arg(timeoutMs));
    });
    deadline.start(timeoutMs);
    if (https)
        socket.connectToHostEncrypted(url.host(), quint16(url.port(443)));
    else
        socket.connectToHost(url.host(), quint16(url.port(80)));
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    deadline.stop();
    QObject::disconnect(&socket, nullptr, nullptr, nullptr);
    socket.abort();

    if (failure.isEmpty())
        return QString::fromUtf8(reader.Body());
    // Only an https post that never got a TLS connection may be repeated in the clear.
    const bool noSecureConnection = https && !secureConnection && certificateProblem.isEmpty();
    throw PostError(failure + where, noSecureConnection);
}
