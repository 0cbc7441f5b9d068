/*
 * Shows a modal message box with the caller's button captions and turns the clicked button into a
 * ModalResult. One table drives both steps: its order hands out the captions, its pairs give the
 * result.
 */
#include "ui/captioneddialog.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>

namespace {
struct ButtonResult
{
    QMessageBox::StandardButton button;
    int result;
};
// The order in which the buttons are created, and so take their captions.
const ButtonResult kButtonOrder[] = {
    {QMessageBox::Yes, mrYes},       {QMessageBox::No, mrNo},       {QMessageBox::Ok, mrOk},
    {QMessageBox::Cancel, mrCancel}, {QMessageBox::Abort, mrAbort}, {QMessageBox::Retry, mrRetry},
    {QMessageBox::Ignore, mrIgnore}};
} // namespace

int CaptionedMessageDlg(const QString &message, QMessageBox::Icon kind,
                        QMessageBox::StandardButtons buttons, const QStringList &captions,
                        const QString &title)
{
    QMessageBox box(kind, title, message, QMessageBox::NoButton, QApplication::activeWindow());
    // A language file's text is shown as it stands: markup in it would load pictures and files.
    box.setTextFormat(Qt::PlainText);
    int next = 0;
    // Only a button that was asked for uses up a caption. Yes, No and Cancel with two captions:
    // Yes and No take them, Cancel keeps Qt's own text.
    for (const ButtonResult &b : kButtonOrder) {
        if (!(buttons & b.button))
            continue;
        QAbstractButton *button = box.addButton(b.button);
        if (next < captions.size())
            button->setText(captions[next++]);
    }
    if (buttons & QMessageBox::Ok)
        box.setDefaultButton(QMessageBox::Ok);
    else if (buttons & QMessageBox::Yes)
        box.setDefaultButton(QMessageBox::Yes);
    else if (buttons & QMessageBox::Retry)
        box.setDefaultButton(QMessageBox::Retry);
    box.exec();
    // Closing the box without a click gives no button here, and so mrCancel below.
    const QMessageBox::StandardButton clicked = box.standardButton(box.clickedButton());
    for (const ButtonResult &b : kButtonOrder)
        if (b.button == clicked && clicked != QMessageBox::NoButton)
            return b.result;
    return mrCancel;
}
