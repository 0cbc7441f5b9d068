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

// The address of a post: a valid http or https address with a host.
QUrl postAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw PostError(QStringLiteral("Invalid address: ") + address, false);
    return url;
}

QNetworkRequest formRequest(const QUrl &url, bool https, qint64 bodySize)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded; charset=UTF-8"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, bodySize);
    if (https)
        request.setRawHeader("Connection", "close");
    // HTTP/1.1 only: one request on one connection that ends with the reply.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    return request;
}

// What became of a post once its reply has been let go.
struct PostOutcome
{
    QByteArray received; // the first kMaxReplyBytes of the body
    bool encrypted = false;
    bool capped = false;    // the reply was longer than kept, and its transfer ended
    bool cancelled = false; // the thread's event loops were told to quit
    QString certificateProblem;
    QString timedOut;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
    int status = 0;
};

// Waits for one reply in an event loop of its own, under the connection and reply time-outs,
// and keeps what the post needs of it.
class ReplyWait
{
public:
    ReplyWait(QNetworkReply *reply, int timeoutMs) : m_reply(reply), m_timeoutMs(timeoutMs)
    {
        // Precise: a coarse timer may end a time-out up to a twentieth early.
        for (QTimer *timer : {&m_connectionTimer, &m_replyTimer}) {
            timer->setSingleShot(true);
            timer->setTimerType(Qt::PreciseTimer);
        }
        // Qt buffers no more of the reply than the post keeps.
        m_reply->setReadBufferSize(kMaxReplyBytes);
        connectReply();
    }

    // Runs until the reply has finished, then frees it.
    PostOutcome run()
    {
        m_connectionTimer.start(m_timeoutMs);
        if (!m_reply->isFinished())
            m_loop.exec(QEventLoop::ExcludeUserInputEvents);
        m_connectionTimer.stop();
        m_replyTimer.stop();
        QObject::disconnect(m_reply, nullptr, &m_loop, nullptr);

        // The loop also ends when the thread is told to quit: the program is ending.
        m_outcome.cancelled = !m_reply->isFinished();
        if (m_outcome.cancelled)
            m_reply->abort();
        else if (!m_outcome.capped && m_outcome.timedOut.isEmpty())
            take();
        m_outcome.error = m_reply->error();
        m_outcome.errorText = m_reply->errorString();
        m_outcome.status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        delete m_reply;
        return m_outcome;
    }

private:
    void connectReply();

    // The connection time-out ends once the request is on its way (for https, once the TLS
    // connection stands); the reply time-out runs from then until the whole reply is in.
    void standing()
    {
        if (m_connectionStands)
            return;
        m_connectionStands = true;
        m_connectionTimer.stop();
        m_replyTimer.start(m_timeoutMs);
    }

    void take()
    {
        QByteArray &received = m_outcome.received;
        const qint64 room = kMaxReplyBytes - received.size();
        if (room > 0)
            received += m_reply->read(room);
        if (received.size() >= kMaxReplyBytes && m_reply->bytesAvailable() > 0 &&
            !m_reply->isFinished()) {
            m_outcome.capped = true;
            m_reply->abort();
        }
    }

    void timeOut(const QString &text)
    {
        m_outcome.timedOut = text;
        m_reply->abort();
    }

    QNetworkReply *m_reply;
    int m_timeoutMs;
    QEventLoop m_loop;
    QTimer m_connectionTimer;
    QTimer m_replyTimer;
    bool m_connectionStands = false;
    PostOutcome m_outcome;
};

void ReplyWait::connectReply()
{
    QObject::connect(m_reply, &QNetworkReply::encrypted, &m_loop, [this] {
        m_outcome.encrypted = true;
        standing();
    });
    QObject::connect(m_reply, &QNetworkReply::requestSent, &m_loop, [this] { standing(); });
    QObject::connect(m_reply, &QNetworkReply::metaDataChanged, &m_loop, [this] { standing(); });
    QObject::connect(m_reply, &QNetworkReply::readyRead, &m_loop, [this] {
        standing();
        take();
    });
    QObject::connect(m_reply, &QNetworkReply::sslErrors, &m_loop,
                     [this](const QList<QSslError> &errors) {
                         QStringList texts;
                         for (const QSslError &e : errors)
                             texts << e.errorString();
                         QString &problem = m_outcome.certificateProblem;
                         problem = texts.join(QStringLiteral("; "));
                         if (problem.isEmpty())
                             problem = QStringLiteral("the certificate failed its checks");
                     });
    QObject::connect(m_reply, &QNetworkReply::finished, &m_loop, &QEventLoop::quit);
    QObject::connect(&m_connectionTimer, &QTimer::timeout, &m_loop, [this] {
        timeOut(
            QStringLiteral("No connection to the server was made within %1 ms").arg(m_timeoutMs));
    });
    QObject::connect(&m_replyTimer, &QTimer::timeout, &m_loop, [this] {
        timeOut(QStringLiteral("The server did not answer within %1 ms").arg(m_timeoutMs));
    });
}

// Why the post failed, or the empty text when its reply is the answer.
QString failureOf(const PostOutcome &outcome)
{
    const int status = outcome.status;
    if (!outcome.timedOut.isEmpty())
        return outcome.timedOut;
    if (outcome.cancelled)
        return QStringLiteral("The post was broken off as the program ends");
    if (!outcome.certificateProblem.isEmpty() && !outcome.encrypted)
        return QStringLiteral("SSL handshake failed: ") + outcome.certificateProblem;
    if (outcome.error != QNetworkReply::NoError && !outcome.capped &&
        !(status >= 400 && isStatusError(outcome.error)))
        return failureText(outcome.error, outcome.errorText);
    if (status >= 300 && status < 400)
        return QStringLiteral("The server answered with a redirection (HTTP status %1)")
            .arg(status);
    if (status < 200)
        return QStringLiteral("The reply is no HTTP answer");
    return QString();
}

} // namespace

QString PostForm(const QString &address, const QStringList &fieldLines, int timeoutMs)
{
    const bool https = address.toLower().startsWith(QLatin1String("https://"));
    const QUrl url = postAddress(address);
    const QString where = QStringLiteral(" (") + url.toDisplayString() + u')';
    UseSystemProxySettings();

    SendOnceBody body(FormEncode(fieldLines));
    // A manager of its own: no connection, cookie or credential outlives the post.
    QNetworkAccessManager manager;
    manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    ReplyWait replyWait(manager.post(formRequest(url, https, body.size()), &body), timeoutMs);
    const PostOutcome outcome = replyWait.run();
    const QString failure = failureOf(outcome);
    if (failure.isEmpty())
        return QString::fromUtf8(outcome.received);
    // Only an https post that never got a TLS connection may be repeated in the clear.
    const bool noSecureConnection =
        https && !outcome.encrypted && !outcome.cancelled && outcome.certificateProblem.isEmpty();
    throw PostError(failure + where, noSecureConnection);
}
