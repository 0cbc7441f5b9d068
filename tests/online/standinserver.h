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
        Answer,     // status line, headers and the reply for the path
        Silent,     // accept and never answer (no TLS handshake either)
        Reset,      // reset the connection once the request has arrived
        Garbage,    // bytes that are no HTTP, then close
        Huge,       // the reply followed by megabytes of filler
        Error,      // "ERROR" with a reason
        ServerFail, // status 500 with the configured reply as body
        Slow        // the answer, after slowMs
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

// Makes a test certificate in folder and starts a stand-in server with it on 127.0.0.1.
// Returns nullptr with the reason in error when either fails; certificate receives the
// certificate so that a test can choose to trust it.
StandInServer *StartStandInServer(const QString &folder, QSslCertificate *certificate,
                                  QString *error);
