#pragma once

#include <QString>
#include <QStringList>

#include "core/apperror.h"

// The largest reply body a post accepts; the server's replies are a few lines.
constexpr qsizetype kMaxReplyBytes = 64 * 1024;

// A post that failed. NoSecureConnection tells that an https post never got a TLS connection
// at all (refused, reset or timed out before the handshake ended, or no TLS on the port): only
// then may the same fields go out again over plain http. A certificate or handshake that
// failed verification, and any failure after the TLS connection stood, say false.
class PostError : public AppError
{
public:
    PostError(QString message, bool noSecureConnection)
        : AppError(std::move(message)), m_noSecureConnection(noSecureConnection)
    {}
    bool NoSecureConnection() const { return m_noSecureConnection; }

private:
    bool m_noSecureConnection;
};

// Posts the field lines ("name=value", split at the first "=") as a UTF-8 web form and returns
// the reply body, whatever its HTTP status. An address beginning with "https://" (any case)
// goes over TLS with the system's certificate checks; any other over plain HTTP.
// timeoutMs is one deadline for the whole post: connecting, sending and the complete reply.
// Throws PostError when the post cannot be completed: past the deadline, a reply body over
// kMaxReplyBytes, a reply cut short (shorter than its declared length, a broken chunked
// body, a lost connection) or any transport failure. Safe to call from any thread.
QString PostForm(const QString &address, const QStringList &fieldLines, int timeoutMs);
