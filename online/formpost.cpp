#include "online/formpost.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include "core/apperror.h"

namespace {

QString transportErrorText(QNetworkReply::NetworkError error, const QString &detail, int timeoutMs)
{
    switch (error) {
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return QStringLiteral("The server did not answer within %1 ms").arg(timeoutMs);
    default:
        return detail.isEmpty() ? QStringLiteral("The request could not be completed.") : detail;
    }
}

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

} // namespace

QString PostForm(const QString &address, const QStringList &fieldLines, int timeoutMs)
{
    const bool https = address.toLower().startsWith(QLatin1String("https://"));
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        throw AppError(QStringLiteral("Invalid address: ") + address);

    // A fresh client per call: nothing (connection, cookie, session) outlives the request.
    QNetworkAccessManager client;
    client.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded; charset=UTF-8"));
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (https)
        request.setRawHeader("Connection", "close");
    // Inactivity limit for the whole exchange; it covers the wait for the reply.
    request.setTransferTimeout(timeoutMs);

    QNetworkReply *reply = client.post(request, FormEncode(fieldLines));
    QEventLoop loop;
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    bool connectTimedOut = false;
    QObject::connect(&connectTimer, &QTimer::timeout, reply, [&] {
        connectTimedOut = true;
        reply->abort();
    });
    // Once the request has gone out (after the TLS handshake on https) the connection stands.
    QObject::connect(reply, &QNetworkReply::uploadProgress, &connectTimer,
                     [&](qint64 sent, qint64) {
                         if (sent > 0)
                             connectTimer.stop();
                     });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &connectTimer, &QTimer::stop);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connectTimer.start(timeoutMs);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    connectTimer.stop();

    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
    const QNetworkReply::NetworkError error = reply->error();
    const QString detail = reply->errorString();
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    delete reply;

    if (connectTimedOut)
        throw AppError(QStringLiteral("Could not connect to %1 within %2 ms.")
                           .arg(url.authority())
                           .arg(timeoutMs));
    // An HTTP error status is an answer like any other: its body goes back to the caller.
    if (error != QNetworkReply::NoError && !answered)
        throw AppError(transportErrorText(error, detail, timeoutMs) + QStringLiteral(" (") +
                       url.toDisplayString() + u')');
    return QString::fromUtf8(body);
}
