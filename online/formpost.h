#pragma once

#include <QString>
#include <QStringList>

// Posts the field lines ("name=value", split at the first "=") as a UTF-8 web form and returns
// the reply body, whatever its HTTP status. An address beginning with "https://" (any case)
// goes over TLS with the system's certificate checks; any other over plain HTTP. timeoutMs
// bounds both the connecting and the wait for the reply. Throws AppError with a readable
// message when the request cannot be completed. Safe to call from any thread.
QString PostForm(const QString &address, const QStringList &fieldLines, int timeoutMs);
