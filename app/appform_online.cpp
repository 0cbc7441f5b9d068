/*
 * Stops TimerChecker on its first tick, so each start fires once.
 */
#include "app/appform.h"

#include <QTimer>

void TAppForm::TimerCheckerTimer()
{
    TimerChecker->stop();
}

void TAppForm::UpdateNotifications1Click() {}

void TAppForm::SendFeedback1Click() {}
