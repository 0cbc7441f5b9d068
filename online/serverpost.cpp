#include "online/serverpost.h"

#include "core/apperror.h"
#include "online/formpost.h"

ServerReply PostToServer(const QString &address, const QStringList &fieldLines, int timeoutMs)
{
    ServerReply reply;
    try {
        reply.body = PostForm(QStringLiteral("https://") + address, fieldLines, timeoutMs);
        reply.answered = true;
        return reply;
    } catch (const PostError &e) {
        reply.httpsError = e.message();
        // After a certificate or handshake that failed its checks, or once a TLS connection
        // stood, the same fields never go out in the clear.
        if (!e.NoSecureConnection())
            return reply;
    }
    reply.httpTried = true;
    try {
        reply.body = PostForm(QStringLiteral("http://") + address, fieldLines, timeoutMs);
        reply.answered = true;
        reply.overHttp = true;
    } catch (const std::exception &e) {
        reply.httpError = ExceptionText(e);
    }
    return reply;
}
