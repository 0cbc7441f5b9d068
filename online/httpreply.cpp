/*
 * Turns the bytes of one HTTP reply, in whatever pieces they come, into a status and a body. Add
 * appends a piece to the buffer and runs parse, a state machine that takes finished parts off the
 * buffer's front and leaves an unfinished one for the next call. readHead picks the framing from
 * the headers, and the later phases move body bytes through appendBody, which holds the size
 * limit. The state leaves Reading once, through complete or fail, and later bytes are ignored. The
 * owner has to report the end of the connection, because a body without a declared length is
 * finished only there.
 */
#include "online/httpreply.h"

#include <cctype>

#include <QList>
#include <QRegularExpression>

namespace {

// Room for the status line and headers of any reasonable server.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;
// A chunk-size line is a few hex digits and perhaps an extension.
constexpr qsizetype kMaxChunkLineBytes = 1024;

const QString kCutShort = QStringLiteral("The connection ended before the whole reply had arrived");
const QString kBrokenChunks = QStringLiteral("The reply's chunked body is broken");

// Fifteen hex digits are at most 60 bits, so a chunk size that passes fits a qint64. Signs, inner
// blanks and a "0x" prefix, which toLongLong would accept, are refused.
bool isHexNumber(const QByteArray &text)
{
    if (text.isEmpty() || text.size() > 15)
        return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// Eighteen digits stay below 10^18, so the later toLongLong cannot overflow.
bool isDecimalNumber(const QByteArray &text)
{
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

HttpReplyReader::HttpReplyReader(qsizetype maxBodyBytes) : m_maxBodyBytes(maxBodyBytes) {}

HttpReplyReader::State HttpReplyReader::Add(const QByteArray &bytes)
{
    if (m_state != State::Reading || bytes.isEmpty())
        return m_state;
    // Stays set even when an interim answer has emptied the buffer again, so ConnectionClosed can
    // tell a silent server from one that stopped midway.
    m_anyByte = true;
    m_buffer += bytes;
    parse();
    return m_state;
}

HttpReplyReader::State HttpReplyReader::ConnectionClosed()
{
    if (m_state != State::Reading)
        return m_state;
    // parse has already moved every received byte into the body, so only the state is left to
    // change.
    if (m_phase == Phase::UntilClose)
        complete();
    else if (m_phase == Phase::Head && !m_anyByte)
        fail(QStringLiteral("The server closed the connection without an answer"));
    else
        fail(kCutShort);
    return m_state;
}

// Drops the partial body too, so a failed reply shows none of it. Callers must return at once, as
// the buffer they were reading is now empty.
void HttpReplyReader::fail(const QString &reason)
{
    m_state = State::Failed;
    m_failure = reason;
    m_buffer.clear();
    m_body.clear();
}

void HttpReplyReader::complete()
{
    m_state = State::Complete;
    m_buffer.clear();
}

// Checks before it appends, so the body never passes the limit: with a limit of 10 and 8 bytes
// held, 2 more fit and 3 fail. False means the reply has already failed.
bool HttpReplyReader::appendBody(const QByteArray &bytes)
{
    if (m_body.size() + bytes.size() > m_maxBodyBytes) {
        fail(QStringLiteral("The reply is larger than %1 bytes").arg(m_maxBodyBytes));
        return false;
    }
    m_body += bytes;
    return true;
}

void HttpReplyReader::parse()
{
    // Within the switch, break goes on to the next phase with what is left in the buffer; return
    // waits for more bytes or leaves a finished reply.
    while (m_state == State::Reading) {
        switch (m_phase) {
        case Phase::Head: {
            // Anything that does not begin like a status line is no HTTP answer at all.
            const QByteArray start = m_buffer.left(5);
            // The fixed text is compared with the start, not the reverse, so a short "HT" passes
            // and waits for more while "HX" fails at once.
            if (!QByteArrayLiteral("HTTP/").startsWith(start)) {
                fail(QStringLiteral("The reply is no HTTP answer"));
                return;
            }
            // Searching the whole buffer each time finds a blank line that was split between two
            // pieces.
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                if (m_buffer.size() > kMaxHeadBytes)
                    fail(QStringLiteral("The reply's header is larger than %1 bytes")
                             .arg(kMaxHeadBytes));
                return;
            }
            const QByteArray head = m_buffer.left(end);
            m_buffer.remove(0, end + 4);
            if (!readHead(head))
                return;
            break;
        }
        case Phase::LengthBody: {
            // Takes no more than is still owed: with 10 bytes remaining and 14 buffered, 10 join
            // the body and complete drops the other 4.
            const qsizetype take = qsizetype(qMin<qint64>(m_remaining, m_buffer.size()));
            if (!appendBody(m_buffer.left(take)))
                return;
            m_buffer.remove(0, take);
            m_remaining -= take;
            if (m_remaining == 0)
                complete();
            return;
        }
        case Phase::UntilClose:
            if (appendBody(m_buffer))
                m_buffer.clear();
            return;
        case Phase::ChunkSize: {
            const qsizetype end = m_buffer.indexOf("\r\n");
            if (end < 0) {
                if (m_buffer.size() > kMaxChunkLineBytes)
                    fail(kBrokenChunks);
                return;
            }
            QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 2);
            // An extension after the semicolon is ignored: "1A;x=y" is a chunk of 26 bytes.
            const qsizetype extension = line.indexOf(';');
            if (extension >= 0)
                line.truncate(extension);
            line = line.trimmed();
            if (!isHexNumber(line)) {
                fail(kBrokenChunks);
                return;
            }
            const qint64 size = line.toLongLong(nullptr, 16);
            if (size == 0) {
                m_phase = Phase::Trailers;
            } else if (m_body.size() + size > m_maxBodyBytes) {
                // Refused on the announced size, before the chunk's data is waited for.
                fail(QStringLiteral("The reply is larger than %1 bytes").arg(m_maxBodyBytes));
                return;
            } else {
                m_remaining = size;
                m_phase = Phase::ChunkData;
            }
            break;
        }
        case Phase::ChunkData: {
            const qsizetype take = qsizetype(qMin<qint64>(m_remaining, m_buffer.size()));
            if (!appendBody(m_buffer.left(take)))
                return;
            m_buffer.remove(0, take);
            m_remaining -= take;
            if (m_remaining > 0)
                return;
            m_phase = Phase::ChunkEnd;
            break;
        }
        // A phase of its own, because the line break after the data may come in a later piece, or
        // only half of it.
        case Phase::ChunkEnd:
            if (m_buffer.size() < 2)
                return;
            if (!m_buffer.startsWith("\r\n")) {
                fail(kBrokenChunks);
                return;
            }
            m_buffer.remove(0, 2);
            m_phase = Phase::ChunkSize;
            break;
        case Phase::Trailers: {
            const qsizetype end = m_buffer.indexOf("\r\n");
            if (end < 0) {
                if (m_buffer.size() > kMaxHeadBytes)
                    fail(kBrokenChunks);
                return;
            }
            // Trailer lines are dropped unread until an empty one, with its break at position 0,
            // ends the reply.
            const bool last = end == 0;
            m_buffer.remove(0, end + 2);
            if (last)
                complete();
            break;
        }
        }
    }
}

bool HttpReplyReader::readHead(const QByteArray &head)
{
    const QList<QByteArray> lines = head.split('\n');
    static const QRegularExpression statusLine(QStringLiteral("^HTTP/1\\.[01] (\\d{3})(?: .*)?$"));
    const QRegularExpressionMatch match =
        statusLine.match(QString::fromLatin1(lines.value(0).trimmed()));
    if (!match.hasMatch()) {
        fail(QStringLiteral("The reply is no HTTP answer"));
        return false;
    }
    m_status = match.captured(1).toInt();
    bool chunked = false;
    QByteArray length;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "transfer-encoding") {
            // Only the end of the value counts, so "gzip, chunked" is framed by chunks.
            chunked = value.toLower().endsWith("chunked");
        } else if (name == "content-length") {
            // Two different lengths leave the reply's end unknown.
            if (!isDecimalNumber(value) || (!length.isEmpty() && length != value)) {
                // A value such as "-1" or "5, 5" also ends here; a second header with the same
                // digits passes.
                fail(QStringLiteral("The reply's length is not clear"));
                return false;
            }
            length = value;
        }
    }
    // An interim answer ("100 Continue") is followed by the real one.
    if (m_status >= 100 && m_status < 200) {
        m_phase = Phase::Head;
        return true;
    }
    // These statuses have no body whatever their headers say, so they are settled before the
    // framing is looked at.
    if (m_status == 204 || m_status == 304) {
        complete();
        return true;
    }
    // Tested before the length, so chunks win when a reply names both.
    if (chunked) {
        m_phase = Phase::ChunkSize;
        return true;
    }
    if (!length.isEmpty()) {
        m_remaining = length.toLongLong();
        if (m_remaining > m_maxBodyBytes) {
            fail(QStringLiteral("The reply is larger than %1 bytes").arg(m_maxBodyBytes));
            return false;
        }
        // A length of 0 is completed here, since no further byte may come to set parse going
        // again.
        m_phase = Phase::LengthBody;
        if (m_remaining == 0)
            complete();
        return true;
    }
    m_phase = Phase::UntilClose;
    return true;
}
