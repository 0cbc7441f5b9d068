#pragma once

#include <QString>
#include <QStringList>

// Whether the trimmed address has the shape local-part@label.ending that the form accepts.
bool IsValidEmail(const QString &address);

enum class FeedbackChoice { None, Like, Dislike };

// The English choice text, followed by the shown (translated) caption in brackets when that
// differs, so that the maker always reads the English words.
QString ChoiceText(const QString &english, const QString &caption);

// The feedback text: the choice text and a CR when a choice is made, then the body with CR LF
// between its lines.
QString FeedbackText(FeedbackChoice choice, const QString &likeCaption,
                     const QString &dislikeCaption, const QString &body);

// The request's field lines in the order the server expects; no "email=" line for an empty
// address.
QStringList FeedbackFieldLines(const QString &feedbackText, const QString &email);

// Posts the lines to the server (https, then once http only when no TLS connection could be
// made; 3000 ms each) and tells whether the server accepted them: a whole reply that is "OK"
// once trimmed.
bool SendFeedback(const QStringList &fieldLines, int timeoutMs = 3000);
