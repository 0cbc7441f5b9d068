#pragma once

#include <QString>
#include <QStringList>

// What came of a post to the maker's server.
struct ServerReply
{
    bool answered = false;  // one of the posts returned a reply
    bool httpTried = false; // the https post failed and the http post was made
    bool overHttp = false;  // the reply came over that http post
    QString body;
    QString httpsError; // why the https post failed; empty when it answered
    QString httpError;  // why the http post failed; empty when it was not made or answered
};

// Posts the lines to "https://" + address (ServerHost and a path) and, only when no TLS
// connection could be made at all, once to "http://" + address. Never throws for a failed
// post; the errors come back in the reply.
ServerReply PostToServer(const QString &address, const QStringList &fieldLines, int timeoutMs);
