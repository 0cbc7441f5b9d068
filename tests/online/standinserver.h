#pragma once

#include <functional>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>
#include <QTcpServer>

class QSslSocket;

// A request as the stand-in server received it.
struct ReceivedRequest
{
    bool tls = false;
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers; // names lower-cased
    QByteArray body;
    QStringList fields; // "name=value", decoded, in the order sent
    QString field(const QString &name) const;
    bool hasField(const QString &name) const;
};

// Drops the offscreen platform's notes that it cannot fade, raise or size windows, which it
// repeats at every animation step.
void QuietOffscreenLimits();

// Makes a self-signed certificate for 127.0.0.1 with the openssl command.
bool MakeTestCertificate(const QString &folder, QSslCertificate *certificate, QSslKey *key,
                         QString *error);

// Lets this test process (and only it) trust the certificate, or forget it again.
void TrustCertificate(const QSslCertificate &certificate, bool trusted);

// Stands in for the maker's server on 127.0.0.1: one port serves TLS and plain HTTP (the first
// byte of a connection tells them apart: 0x16 opens a TLS handshake). It answers
// "/php/check2.php" and "/php/feedback.php" with the configured replies, or misbehaves on demand.
class StandInServer : public QTcpServer
{
    Q_OBJECT
public:
    enum Behaviour {
        Answer,            // status line, headers and the reply for the path
        Silent,            // accept and never answer (no TLS handshake either)
        Reset,             // reset the connection once the request has arrived
        Garbage,           // bytes that are no HTTP, then close
        Huge,              // the reply followed by megabytes of filler
        Error,             // "ERROR" with a reason
        ServerFail,        // status 500 with the configured reply as body
        Slow,              // the answer, after slowMs
        Endless,           // status line and headers, then a body that never ends
        Trickle,           // the whole answer, one byte a second
        ShortBody,         // a body 100 bytes shorter than its declared length, then close
        BrokenChunk,       // a chunked body whose chunk is cut short, then close
        StallAfterHeaders, // status line and headers, then nothing, the connection kept open
        PlainOnTls,        // a TLS hello gets the answer of a server that speaks no TLS
        Hangup,            // close the connection in order once the request has arrived
        Raw                // rawReply as it stands, then close when rawThenClose
    };

    StandInServer(const QSslCertificate &certificate, const QSslKey &key);
    bool Start();
    QString HostPort() const;

    Behaviour httpsBehaviour = Answer;
    Behaviour httpBehaviour = Answer;
    QByteArray checkReply = "<version>9.9</version>\r\n<url>https://127.0.0.1/download</url>\r\n";
    QByteArray feedbackReply = "OK";
    int hugeBytes = 4 * 1024 * 1024;
    int slowMs = 1000;
    int handshakeDelayMs = 0; // the TLS handshake starts this much later
    QByteArray rawReply;
    bool rawThenClose = true;

    // "127.0.0.1:<port>" of a loopback port that nothing listens on: connections are refused.
    static QString RefusingHostPort();

    QList<ReceivedRequest> requests;
    // Called as each request arrives, before it is answered.
    std::function<void(const ReceivedRequest &)> onRequest;
    int tlsConnections = 0;
    int plainConnections = 0;
    void Clear();

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    struct Connection
    {
        bool decided = false;
        bool tls = false;
        QByteArray buffer;
    };
    void onReadyRead(QSslSocket *socket);
    void serveRequest(QSslSocket *socket, const ReceivedRequest &request);
    QSslCertificate m_certificate;
    QSslKey m_key;
    QMap<QSslSocket *, Connection> m_connections;
};

// The table of server behaviours that every post to the maker's server is tried against, for
// the https side (the http side answers): columns "behaviour" (StandInServer::Behaviour),
// "trusted" (whether the client trusts the server's certificate), "checkReply" (empty: the
// default), "httpsRaises" (the https post raises) and "httpFollows" (an http post may follow).
void AddServerBehaviourRows();
// The download address with blanks and "|" that the table's last row answers.
extern const QString kSpacedDownloadAddress;
// Generous bounds for "within the deadline" and "memory flat".
constexpr int kDeadlineMarginMs = 3000;
constexpr qint64 kMemoryGrowthLimit = 32 * 1024 * 1024;

// The resident memory of this process in bytes (from /proc/self/statm).
qint64 ResidentBytes();

// Makes a test certificate in folder and starts a stand-in server with it on 127.0.0.1.
// Returns nullptr with the reason in error when either fails; certificate receives the
// certificate so that a test can choose to trust it.
StandInServer *StartStandInServer(const QString &folder, QSslCertificate *certificate,
                                  QString *error);
