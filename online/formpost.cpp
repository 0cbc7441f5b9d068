#include "online/formpost.h"

#include <cstring>
#include <mutex>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QTimer>
#include <QUrl>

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

// The request body as the manager reads it. Qt's HTTP connection sends a request again on a
// new connection when the server closes the old one before answering, rewinding the body
// first; this body cannot be rewound once read, so Qt gives the post up instead of repeating
// it. (A QBuffer would not do: Qt reads a buffer's bytes directly and always rewinds them.)
class SendOnceBody : public QIODevice
{
public:
    explicit SendOnceBody(QByteArray bytes) : m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_bytes.size(); }
    bool seek(qint64 pos) override
    {
        if (m_read && pos < this->pos())
            return false;
        return QIODevice::seek(pos);
    }
    bool reset() override { return !m_read && QIODevice::reset(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = qBound<qint64>(0, m_bytes.size() - pos(), maxSize);
        std::memcpy(data, m_bytes.constData() + pos(), size_t(count));
        if (count > 0)
            m_read = true;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    bool m_read = false;
};

// The errors Qt gives a whole reply for its HTTP status from 400 up: such a reply is an answer.
bool isStatusError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}

// A readable reason for a transport failure; Qt's own text says "Unknown error" for some.
QString failureText(QNetworkReply::NetworkError error, const QString &qtText)
{
    if (!qtText.isEmpty() && qtText != QLatin1String("Unknown error"))
        return qtText;
    switch (error) {
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral(
            "The server closed the connection before the whole reply had arrived");
    case QNetworkReply::ContentReSendError:
        return QStringLiteral("The server closed the connection without an answer");
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolUnknownError:
        return QStringLiteral("The reply is no HTTP answer");
    default:
        return QStringLiteral("Network error %1").arg(int(error));
    }
}

// The desktop's proxy settings (on Linux the http_proxy, https_proxy and no_proxy variables
// among them) for every manager of the program.
void UseSystemProxySettings()
{
    static std::once_flag once;
    std::call_once(once, [] { QNetworkProxyFactory::setUseSystemConfiguration(true); });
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
    UseSystemProxySettings();

    SendOnceBody body(FormEncode(fieldLines));
    // A manager of its own: no connection, cookie or credential outlives the post.
    QNetworkAccessManager manager;
    manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded; charset=UTF-8"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    if (https)
        request.setRawHeader("Connection", "close");
    // HTTP/1.1 only: one request on one connection that ends with the reply.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);

    QEventLoop loop;
    QTimer connectionTimer;
    QTimer replyTimer;
    // Precise: a coarse timer may end a time-out up to a twentieth early.
    for (QTimer *timer : {&connectionTimer, &replyTimer}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    QByteArray received;
    bool connectionStands = false;
    bool encrypted = false;
    bool capped = false;
    QString certificateProblem;
    QString timedOut;

    QNetworkReply *reply = manager.post(request, &body);
    // Qt buffers no more of the reply than the post keeps.
    reply->setReadBufferSize(kMaxReplyBytes);
    // The connection time-out ends once the request is on its way (for https, once the TLS
    // connection stands); the reply time-out runs from then until the whole reply is in.
    auto standing = [&] {
        if (connectionStands)
            return;
        connectionStands = true;
        connectionTimer.stop();
        replyTimer.start(timeoutMs);
    };
    auto take = [&] {
        const qint64 room = kMaxReplyBytes - received.size();
        if (room > 0)
            received += reply->read(room);
        if (received.size() >= kMaxReplyBytes && reply->bytesAvailable() > 0 &&
            !reply->isFinished()) {
            capped = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::encrypted, &loop, [&] {
        encrypted = true;
        standing();
    });
    QObject::connect(reply, &QNetworkReply::requestSent, &loop, standing);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, standing);
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        standing();
        take();
    });
    QObject::connect(reply, &QNetworkReply::sslErrors, &loop, [&](const QList<QSslError> &errors) {
        QStringList texts;
        for (const QSslError &e : errors)
            texts << e.errorString();
        certificateProblem = texts.join(QStringLiteral("; "));
        if (certificateProblem.isEmpty())
            certificateProblem = QStringLiteral("the certificate failed its checks");
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&connectionTimer, &QTimer::timeout, &loop, [&] {
        timedOut =
            QStringLiteral("No connection to the server was made within %1 ms").arg(timeoutMs);
        reply->abort();
    });
    QObject::connect(&replyTimer, &QTimer::timeout, &loop, [&] {
        timedOut = QStringLiteral("The server did not answer within %1 ms").arg(timeoutMs);
        reply->abort();
    });
    connectionTimer.start(timeoutMs);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    connectionTimer.stop();
    replyTimer.stop();
    QObject::disconnect(reply, nullptr, &loop, nullptr);

    // The loop also ends when the thread is told to quit: the program is ending.
    const bool cancelled = !reply->isFinished();
    if (cancelled)
        reply->abort();
    else if (!capped && timedOut.isEmpty())
        take();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    delete reply;

    QString failure;
    if (!timedOut.isEmpty())
        failure = timedOut;
    else if (cancelled)
        failure = QStringLiteral("The post was broken off as the program ends");
    else if (!certificateProblem.isEmpty() && !encrypted)
        failure = QStringLiteral("SSL handshake failed: ") + certificateProblem;
    else if (error != QNetworkReply::NoError && !capped && !(status >= 400 && isStatusError(error)))
        failure = failureText(error, errorText);
    else if (status >= 300 && status < 400)
        failure =
            QStringLiteral("The server answered with a redirection (HTTP status %1)").arg(status);
    else if (status < 200)
        failure = QStringLiteral("The reply is no HTTP answer");
    if (failure.isEmpty())
        return QString::fromUtf8(received);
    // Only an https post that never got a TLS connection may be repeated in the clear.
    const bool noSecureConnection =
        https && !encrypted && !cancelled && certificateProblem.isEmpty();
    throw PostError(failure + where, noSecureConnection);
}
