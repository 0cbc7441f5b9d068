#pragma once

#include <QMessageBox>
#include <QStringList>

// Modal results of the confirmation dialogs.
enum ModalResult {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7
};

// The standard message dialog with its own title and the button captions given in the order of
// the buttons (Yes before No). Returns the modal result: 6 for Yes, something else for any
// other way of closing.
int CaptionedMessageDlg(const QString &message, QMessageBox::Icon kind,
                        QMessageBox::StandardButtons buttons, const QStringList &captions,
                        const QString &title);
