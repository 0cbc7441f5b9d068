/*
 * Turns a user's verdict and remarks into name=value lines and posts them. FeedbackText builds the
 * text, FeedbackFieldLines sets it beside the program's name and version, and SendFeedback reduces
 * the server's reply to a bool.
 */
#include "online/feedback.h"

#include <QRegularExpression>

#include "core/appglobals.h"
#include "core/textfile.h"
#include "online/serverpost.h"

bool IsValidEmail(const QString &address)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[a-zA-Z0-9_.+-]+@[a-zA-Z0-9-]+\\.[a-zA-Z0-9-.]*[a-zA-Z0-9]+$"));
    return pattern.match(address.trimmed()).hasMatch();
}

QString ChoiceText(const QString &english, const QString &caption)
{
    if (caption == english)
        return english;
    return english + QStringLiteral(" (") + caption + u')';
}

QString FeedbackText(FeedbackChoice choice, const QString &likeCaption,
                     const QString &dislikeCaption, const QString &body)
{
    // Stays empty when no choice is made, so the result is then the body alone.
    QString text;
    if (choice == FeedbackChoice::Like)
        text = ChoiceText(QStringLiteral("I like it!"), likeCaption) + u'\r';
    else if (choice == FeedbackChoice::Dislike)
        text = ChoiceText(QStringLiteral("I dislike it!"), dislikeCaption) + u'\r';
    // The text box gives LF between lines; the form's text has CR LF, as the maker reads it.
    return text + SplitTextLines(body).join(QStringLiteral("\r\n"));
}

QStringList FeedbackFieldLines(const QString &feedbackText, const QString &email)
{
    QStringList lines{QStringLiteral("cmd=feedback"), QStringLiteral("appname=") + AppTitle,
                      QStringLiteral("version=") + AppVersion,
                      QStringLiteral("feedback=") + feedbackText};
    const QString trimmed = email.trimmed();
    if (!trimmed.isEmpty())
        lines << QStringLiteral("email=") + trimmed;
    return lines;
}

bool SendFeedback(const QStringList &fieldLines, int timeoutMs)
{
    const QString address = ServerHost + QStringLiteral("/php/feedback.php");
    const ServerReply reply = PostToServer(address, fieldLines, timeoutMs);
    // The comparison is case-sensitive after trimming: "OK\r\n" counts as accepted, "ok" does not.
    return reply.answered && reply.body.trimmed() == QLatin1String("OK");
}
