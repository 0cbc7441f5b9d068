#pragma once

#include <QByteArrayList>
#include <QTcpServer>

class QTcpSocket;

// Stands in for an HTTP proxy on 127.0.0.1: a "CONNECT host:port" request opens a tunnel to
// that port of 127.0.0.1; a request in absolute form ("POST http://host:port/path") goes on to
// that port in origin form. It records the first line of every request it receives.
class StandInProxy : public QTcpServer
{
    Q_OBJECT
public:
    bool Start();
    // "http://127.0.0.1:<port>", as the proxy variables name it.
    QString Address() const;

    QByteArrayList requestLines;

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    void onClientData(QTcpSocket *client);
};
