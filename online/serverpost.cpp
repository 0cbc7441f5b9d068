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
    } catch (const std::exception &e) {
        reply.httpsError = ExceptionText(e);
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
