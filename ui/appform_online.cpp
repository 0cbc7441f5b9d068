#include "ui/appform.h"

#include <QAction>
#include <QTimer>

#include "ui/tfeedbackform.h"
#include "ui/tnewver.h"
#include "online/updatecheck.h"

void TAppForm::TimerCheckerTimer()
{
    if (!CheckStarted) {
        CheckStarted = true;
        (new TChecker)->start();
        return;
    }
    if (!UpdateFinished.load(std::memory_order_acquire))
        return;
    TimerChecker->stop();
    UpdateNotifications1->setEnabled(true);
    if (ShowUpdate == 0)
        UpdateNotifications1->setChecked(false);
    if (NewVersionAvailable && !NewVer) {
        // Parentless, so that it floats by itself; it lives until the program ends.
        NewVer = new TNewVer(this);
    }
}

void TAppForm::UpdateNotifications1Click()
{
    // The action has already toggled its mark when this runs: the mark shows the new choice.
    const bool on = UpdateNotifications1->isChecked();
    if (UpdateStore) {
        try {
            UpdateStore->WriteString(QStringLiteral("ShowUpdate"),
                                     on ? QStringLiteral("1") : QStringLiteral("0"));
        } catch (const std::exception &) {
            // A store that cannot be written keeps the old choice; the check never complains.
        }
    }
}

void TAppForm::SendFeedback1Click()
{
    // A new form at each use, owned by the application; it frees itself when closed.
    auto *form = new TFeedbackForm();
    form->setWindowModality(Qt::ApplicationModal);
    form->exec();
}
