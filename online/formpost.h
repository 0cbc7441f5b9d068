#pragma once

#include <QString>
#include <QStringList>

#include "core/apperror.h"

// The most of a reply body a post keeps: what the program reads of the server's replies is in
// their first lines, so a longer reply is cut here and its transfer ended.
constexpr qsizetype kMaxReplyBytes = 64 * 1024;

// A post that failed. NoSecureConnection tells that an https post never got a TLS connection
// at all (no connection, or none that spoke TLS, within the connection time-out): only then may
// the same fields go out again over plain http. A certificate that failed its checks, and any
// failure after the TLS connection stood, say false.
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

// Posts the field lines ("name=value", split at the first "=") as a UTF-8 web form through Qt's
// network access manager and returns the reply body (its first kMaxReplyBytes), whatever its
// HTTP status from 200 up; a redirection (3xx) is a failure. An address beginning with
// "https://" (any case) goes over TLS with the system's certificate checks; any other over plain
// HTTP. The system's proxy settings apply; the User-Agent is Qt's own.
//
// timeoutMs is both the connection time-out (name lookup, connecting and, for https, the TLS
// handshake, until the request goes out) and the reply time-out (from then until the whole
// reply has arrived), so one post lasts at most twice timeoutMs.
//
// Each call has its own manager and so its own connection; a request is never sent twice,
// even when the server closes the connection before answering.
//
// Throws PostError when the post cannot be completed: a time-out, a reply cut short (shorter
// than its declared length, a broken chunked body, a reset), no HTTP answer at all, a
// redirection, or any transport failure. When the thread's event loops are told to quit (the
// program is ending), the post ends at once with an error. Safe to call from any thread.
QString PostForm(const QString &address, const QStringList &fieldLines, int timeoutMs);
