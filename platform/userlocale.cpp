/*
 * Reduces the first usable locale variable to its bare language and country.
 */
#include "platform/userlocale.h"

#include <QByteArray>

QString UserLocaleCode()
{
    static const char *const kVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char *name : kVariables) {
        QString value = QString::fromLocal8Bit(qgetenv(name)).trimmed();
        if (value.isEmpty())
            continue;
        value = value.section(u':', 0, 0);
        value = value.section(u'.', 0, 0).section(u'@', 0, 0);
        // A value such as ":de" or ".UTF-8" has nothing left by now, so the next variable is
        // tried.
        if (value.isEmpty())
            continue;
        if (value == QLatin1String("C") || value == QLatin1String("POSIX"))
            return QStringLiteral("en_US");
        return value;
    }
    return QStringLiteral("en_US");
}
