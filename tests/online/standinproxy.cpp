/*
 * Accepts clients on a free loopback port, reads one request head from each and then relays bytes
 * both ways between that client and a second socket on this machine. onClientData gathers the head
 * across reads; once it has set the client's "upstream" property, the lambdas it connects carry
 * the rest.
 */
#include "tests/online/standinproxy.h"

#include <QTcpSocket>
#include <QUrl>

bool StandInProxy::Start()
{
    return listen(QHostAddress::LocalHost, 0);
}

QString StandInProxy::Address() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(serverPort());
}

void StandInProxy::incomingConnection(qintptr socketDescriptor)
{
    auto *client = new QTcpSocket(this);
    if (!client->setSocketDescriptor(socketDescriptor)) {
        delete client;
        return;
    }
    connect(client, &QTcpSocket::readyRead, this, [this, client] { onClientData(client); });
    connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
}

void StandInProxy::onClientData(QTcpSocket *client)
{
    // Once a request has been read, the bytes go through the tunnel instead.
    if (client->property("upstream").isValid())
        return;
    QByteArray head = client->property("head").toByteArray() + client->readAll();
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        client->setProperty("head", head);
        return;
    }
    const QByteArray requestLine = head.left(head.indexOf("\r\n"));
    requestLines << requestLine;
    const QByteArrayList parts = requestLine.split(' ');
    const bool tunnel = parts.value(0) == "CONNECT";
    QByteArray forward;
    quint16 port = 0;
    if (tunnel) {
        // "CONNECT example.org:8443" gives 8443; the host part is ignored, since the upstream
        // socket connects to loopback.
        port = quint16(parts.value(1).mid(parts.value(1).lastIndexOf(':') + 1).toUInt());
        forward = head.mid(end + 4);
    } else {
        const QUrl url(QString::fromLatin1(parts.value(1)));
        port = quint16(url.port(80));
        forward = parts.value(0) + ' ' + url.path(QUrl::FullyEncoded).toLatin1() + ' ' +
                  parts.value(2) + head.mid(requestLine.size());
    }
    auto *upstream = new QTcpSocket(client);
    client->setProperty("upstream", true);
    connect(upstream, &QTcpSocket::connected, client, [=] {
        if (tunnel)
            client->write("HTTP/1.1 200 Connection established\r\n\r\n");
        upstream->write(forward);
        // Bytes that arrived while the upstream was connecting are still unread, because the relay
        // below skips them until then. They must follow the first part to keep the order.
        upstream->write(client->readAll());
    });
    connect(upstream, &QTcpSocket::readyRead, client, [=] { client->write(upstream->readAll()); });
    connect(client, &QTcpSocket::readyRead, upstream, [=] {
        if (upstream->state() == QAbstractSocket::ConnectedState)
            upstream->write(client->readAll());
    });
    connect(upstream, &QTcpSocket::disconnected, client, [=] { client->disconnectFromHost(); });
    connect(client, &QTcpSocket::disconnected, upstream, [=] { upstream->disconnectFromHost(); });
    upstream->connectToHost(QHostAddress::LocalHost, port);
}
