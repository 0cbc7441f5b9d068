#pragma once

#include <QString>

// The update check's error log: messages separated by CR CR; CheckFailed is set by any message
// since the last clearing. Written only by the check while it runs.
extern QString CheckLog;
extern bool CheckFailed;
void AddCheckMessage(const QString &message);
void ClearCheckLog();
