#pragma once

#include <exception>

#include <QByteArray>
#include <QString>

// Failures travel as exceptions carrying the exact text the user is shown.
class AppError : public std::exception
{
public:
    explicit AppError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8())
    {}
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The message of any exception, as the user should read it.
inline QString ExceptionText(const std::exception &e)
{
    if (auto *app = dynamic_cast<const AppError *>(&e))
        return app->message();
    return QString::fromUtf8(e.what());
}
