/*
 * Gathers messages into one shared text and raises a flag, both staying until cleared; blank
 * messages change neither.
 */
#include "online/checklog.h"

QString CheckLog;
bool CheckFailed = false;

void AddCheckMessage(const QString &message)
{
    if (message.trimmed().isEmpty())
        return;
    CheckFailed = true;
    if (CheckLog.isEmpty())
        CheckLog = message;
    else
        CheckLog += QStringLiteral("\r\r") + message;
}

void ClearCheckLog()
{
    CheckLog.clear();
    CheckFailed = false;
}
