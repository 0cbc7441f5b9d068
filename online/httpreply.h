#pragma once

#include <QByteArray>
#include <QString>

// Reads one HTTP/1.x reply from the bytes of a connection as they arrive, and tells when it is
// whole: the body framed by its Content-Length, by chunks up to the last chunk, or by the end
// of the connection when the reply names neither. Interim (1xx) replies are skipped. A reply
// that breaks the framing, ends early or outgrows the limit fails with a readable reason.
class HttpReplyReader
{
public:
    enum class State { Reading, Complete, Failed };

    explicit HttpReplyReader(qsizetype maxBodyBytes);

    // Takes the next bytes of the connection.
    State Add(const QByteArray &bytes);
    // The peer has ended the connection: a reply framed by that end is now whole; any other
    // reply still being read is cut short.
    State ConnectionClosed();

    State state() const { return m_state; }
    QString Failure() const { return m_failure; }
    int Status() const { return m_status; }
    QByteArray Body() const { return m_body; }

private:
    enum class Phase { Head, LengthBody, UntilClose, ChunkSize, ChunkData, ChunkEnd, Trailers };
    void parse();
    bool readHead(const QByteArray &head);
    bool appendBody(const QByteArray &bytes);
    void fail(const QString &reason);
    void complete();

    qsizetype m_maxBodyBytes;
    State m_state = State::Reading;
    Phase m_phase = Phase::Head;
    QByteArray m_buffer;
    QByteArray m_body;
    qint64 m_remaining = 0;
    int m_status = 0;
    bool m_anyByte = false;
    QString m_failure;
};
