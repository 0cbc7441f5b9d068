/*
 * Makes the form posts and supplies what surrounds them: field encoding, reply parsing, scrambled
 * texts, the check's message log and the system details for the request. PostForm encodes its
 * lines with FormEncode and then waits in a local event loop, so it blocks its caller while Qt
 * delivers the network signals. ScrambleText and UnscrambleText undo each other only because both
 * step the same key stream. The log and its failure flag are plain globals without a lock, so only
 * one thread at a time may use them.
 */
#include "online/webrequest.h"

#include <sys/utsname.h>

#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include "core/apperror.h"
#include "platform/userlocale.h"

QString CheckLog;
bool CheckFailed = false;

namespace {

// The scrambling key stream; any values serve as long as every caller uses the same three.
constexpr quint16 kScrambleStart = 0x5A3C;
constexpr quint16 kScrambleMultiplier = 0x6F2B;
constexpr quint16 kScrambleIncrement = 0x3D91;

// Feeds the scrambled byte back into the state, so both directions pass through the same states.
// The 32-bit product cannot overflow, and the cast keeps its low 16 bits. A change here or to the
// constants makes texts already stored unreadable.
quint16 nextScrambleState(quint16 state, quint8 cipherByte)
{
    return quint16((quint32(state) + cipherByte) * kScrambleMultiplier + kScrambleIncrement);
}

// Mixed into the machine id so that the value sent means nothing outside this program.
constexpr char kMachineIdSalt[] = "MERIDALE Clipvane installation id v1";

// Not constant, so that tests can point it at another file.
QString machineIdPath = QStringLiteral("/etc/machine-id");

QString transportErrorText(QNetworkReply::NetworkError error, const QString &detail, int timeoutMs)
{
    // PostForm reports its own connection time-out before calling this, so a cancelled request
    // here means that the transfer time-out struck.
    switch (error) {
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return QStringLiteral("The server did not answer within %1 ms").arg(timeoutMs);
    default:
        return detail.isEmpty() ? QStringLiteral("The request could not be completed.") : detail;
    }
}

} // namespace

// Keeps the order of the lines. "a=b=c" is sent as "a=b%3Dc", a line without "=" as a name with an
// empty value, and a blank as "%20".
QByteArray FormEncode(const QStringList &fieldLines)
{
    QByteArray body;
    for (const QString &line : fieldLines) {
        const qsizetype eq = line.indexOf(u'=');
        const QString name = eq < 0 ? line : line.left(eq);
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        // Works as a test for the first field because even an empty line adds "=" to the body.
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

QString PostForm(const QString &address, const QStringList &fieldLines, int timeoutMs)
{
    const bool https = address.toLower().startsWith(QLatin1String("https://"));
    // Strict mode makes a malformed address invalid instead of repairing it, so it is refused
    // before anything is sent.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        throw AppError(QStringLiteral("Invalid address: ") + address);

    // A fresh client per call: nothing (connection, cookie, session) outlives the request.
    QNetworkAccessManager client;
    // A redirection comes back as an ordinary answer, and the fields are not sent on to another
    // address.
    client.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded; charset=UTF-8"));
    // Keeps the exchange on HTTP/1.1, since the Connection header set below has no place in
    // HTTP/2.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (https)
        request.setRawHeader("Connection", "close");
    // Inactivity limit for the whole exchange; it covers the wait for the reply.
    request.setTransferTimeout(timeoutMs);

    QNetworkReply *reply = client.post(request, FormEncode(fieldLines));
    QEventLoop loop;
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    // Tells this abort from the transfer time-out, as both can leave the same error code.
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
    // Arriving headers also prove the connection, should they come before any upload progress.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &connectTimer, &QTimer::stop);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connectTimer.start(timeoutMs);
    // A reply that has already finished will not signal again, and the loop would never end. User
    // input is held back so that a caller on the main thread is not re-entered while it waits.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    connectTimer.stop();

    // An aborted reply is closed and has nothing to read.
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
    const QNetworkReply::NetworkError error = reply->error();
    const QString detail = reply->errorString();
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    // Deleting directly is allowed here because the loop has returned and no signal of the reply
    // is still being handled. All that is needed from it was copied above.
    delete reply;

    // Tested first, because the abort also leaves an error that would be reported less exactly
    // below.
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

QString Md5Hex(const QString &text)
{
    QByteArray ascii;
    ascii.reserve(text.size());
    for (QChar c : text)
        ascii += c.unicode() >= 128 ? '?' : char(c.unicode());
    return QString::fromLatin1(
        QCryptographicHash::hash(ascii, QCryptographicHash::Md5).toHex().toUpper());
}

QString ReadTagValue(const QString &line, const QString &tag)
{
    if (line.isEmpty() || tag.isEmpty())
        return {};
    const QString open = u'<' + tag.toLower() + u'>';
    const QString close = QStringLiteral("</") + tag.toLower() + u'>';
    if (!line.startsWith(open) || !line.endsWith(close) || line.size() < open.size() + close.size())
        return {};
    // For "<version>1.2</version>" the marks take 9 and 10 of the 22 characters, so the 3 from
    // position 9 are returned.
    return line.mid(open.size(), line.size() - open.size() - close.size());
}

// The high byte of the state masks each byte: "A" is 0x41, the first mask is 0x5A, and the output
// begins with "1B". The same text gives the same result each time.
QString ScrambleText(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    quint16 state = kScrambleStart;
    for (char &b : bytes) {
        const quint8 c = quint8(b) ^ quint8(state >> 8);
        state = nextScrambleState(state, c);
        b = char(c);
    }
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QString UnscrambleText(const QString &text)
{
    const QString upper = text.toUpper();
    QByteArray bytes;
    // A single digit left at the end is ignored, so "1B4" reads like "1B" and gives "A".
    for (qsizetype i = 0; i + 1 < upper.size(); i += 2) {
        bool ok = false;
        const uint value = upper.mid(i, 2).toUInt(&ok, 16);
        // toUInt accepts signs and blanks; only two real hex digits make a byte.
        static const QRegularExpression hexPair(QStringLiteral("^[0-9A-F]{2}$"));
        if (!ok || !hexPair.match(upper.mid(i, 2)).hasMatch())
            return {};
        bytes += char(value);
    }
    quint16 state = kScrambleStart;
    for (char &b : bytes) {
        // The scrambled byte is kept before it is overwritten, because the next state depends on
        // it and not on the plain one.
        const quint8 c = quint8(b);
        b = char(c ^ quint8(state >> 8));
        state = nextScrambleState(state, c);
    }
    return QString::fromUtf8(bytes);
}

void AddCheckMessage(const QString &message)
{
    // A blank message neither enters the log nor marks the check as failed.
    if (message.trimmed().isEmpty())
        return;
    CheckFailed = true;
    if (CheckLog.isEmpty())
        CheckLog = message;
    else
        CheckLog += QStringLiteral("\r\r") + message;
}

void ClearCheckLog()
{
    CheckLog.clear();
    CheckFailed = false;
}

// Joins the distribution's name with the kernel's release: NAME="Foo", VERSION_ID=12 and release
// 6.1.0-9 in a 64-bit build give "Foo 12 (Version 6.1, Build 6.1.0-9, 64-bit Edition)".
QString OsDescription()
{
    QString name;
    QString versionId;
    QFile osRelease(QStringLiteral("/etc/os-release"));
    if (!osRelease.open(QIODevice::ReadOnly))
        osRelease.setFileName(QStringLiteral("/usr/lib/os-release"));
    // Already open when the first path worked; otherwise this tries the second. With neither file
    // the name falls back below.
    if (osRelease.isOpen() || osRelease.open(QIODevice::ReadOnly)) {
        const QStringList lines = QString::fromUtf8(osRelease.readAll()).split(u'\n');
        for (const QString &line : lines) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq < 0)
                continue;
            QString value = line.mid(eq + 1).trimmed();
            // Strips one pair of equal quotes; the size test keeps a lone quote from counting as
            // both ends.
            if (value.size() >= 2 && (value.startsWith(u'"') || value.startsWith(u'\'')) &&
                value.endsWith(value.front()))
                value = value.mid(1, value.size() - 2);
            const QString key = line.left(eq).trimmed();
            if (key == QLatin1String("NAME"))
                name = value;
            else if (key == QLatin1String("VERSION_ID"))
                versionId = value;
        }
    }
    if (name.isEmpty())
        name = QStringLiteral("Linux");

    QString release;
    utsname uts{};
    if (uname(&uts) == 0)
        release = QString::fromLocal8Bit(uts.release);
    static const QRegularExpression majorMinor(QStringLiteral("^(\\d+)\\.(\\d+)"));
    const QRegularExpressionMatch m = majorMinor.match(release);
    // A release that does not begin with two numbers is used whole.
    const QString version = m.hasMatch() ? m.captured(1) + u'.' + m.captured(2) : release;
    // Pointer size tells the width of this program, which may be smaller than the kernel's.
    const QString edition =
        sizeof(void *) == 8 ? QStringLiteral("64-bit Edition") : QStringLiteral("32-bit Edition");
    QString product = name;
    if (!versionId.isEmpty())
        product += u' ' + versionId;
    // One call with all four values, so that a "%2" inside a name is not taken for a placeholder.
    return QStringLiteral("%1 (Version %2, Build %3, %4)").arg(product, version, release, edition);
}

// "de_AT" gives "de-AT", and a bare "de" gets the country QLocale pairs with it. A code of another
// shape, such as "de_DE.UTF-8", gives "xx".
QString LocaleText()
{
    const QString code = UserLocaleCode();
    static const QRegularExpression shape(
        QStringLiteral("^([A-Za-z]{2,3})(?:[_-]([A-Za-z]{2}))?$"));
    const QRegularExpressionMatch m = shape.match(code);
    if (!m.hasMatch())
        return QStringLiteral("xx");
    const QLocale locale(code);
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return QStringLiteral("xx");
    const QString language = QLocale::languageToCode(locale.language());
    const QString territory = QLocale::territoryToCode(locale.territory());
    // QLocale quietly falls back to another locale for a code it cannot match, so its answer is
    // compared with what was asked for.
    if (language.compare(m.captured(1), Qt::CaseInsensitive) != 0)
        return QStringLiteral("xx");
    // A country the locale table does not know for that language is no supported locale.
    if (m.hasCaptured(2) && territory.compare(m.captured(2), Qt::CaseInsensitive) != 0)
        return QStringLiteral("xx");
    return language + u'-' + territory;
}

// Gives the same value as long as the id file and the salt stay the same, and an empty text when
// the file is missing or blank.
QString ReadMachineGuid()
{
    QFile file(machineIdPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray id = file.readAll().trimmed();
    if (id.isEmpty())
        return {};
    // Half of the SHA-256 digest, 16 bytes, makes the 32 hex digits that are grouped below as
    // 8-4-4-4-12.
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray(kMachineIdSalt) + '\n' + id, QCryptographicHash::Sha256)
            .left(16)
            .toHex();
    const QString hex = QString::fromLatin1(digest);
    return QStringList{hex.mid(0, 8), hex.mid(8, 4), hex.mid(12, 4), hex.mid(16, 4),
                       hex.mid(20, 12)}
        .join(u'-');
}

void SetMachineIdPathForTest(const QString &path)
{
    // An empty path restores the system's own file after a test.
    machineIdPath = path.isEmpty() ? QStringLiteral("/etc/machine-id") : path;
}
