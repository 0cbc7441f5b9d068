/*
 * Builds the text of the error box and shows it modally over the active window.
 */
#include "ui/errorbox.h"

#include <QApplication>
#include <QMessageBox>

#include "core/apperror.h"

QString ErrorBoxText(const QString &message)
{
    // "Disk full" gains a dot; "Stop!" and "(none)" do not, as "!" and ")" have lower codes.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

void ShowErrorBox(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Clipvane"), ErrorBoxText(message),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText); // an error names files, and a file name may hold markup
    box.exec();
}

void ShowExceptionBox(const std::exception &e)
{
    ShowErrorBox(ExceptionText(e));
}
