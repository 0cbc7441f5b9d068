#pragma once

#include <exception>

#include <QString>

// The text of the standard error box: "." is appended when the last character's code is above
// that of ".".
QString ErrorBoxText(const QString &message);

// The application's standard error box: caption "Clipvane", error icon, OK.
void ShowErrorBox(const QString &message);

void ShowExceptionBox(const std::exception &e);

// Runs a command; an error it does not catch itself reaches the standard error box.
template <typename F> void Guarded(F &&command)
{
    try {
        command();
    } catch (const std::exception &e) {
        ShowExceptionBox(e);
    }
}
