#pragma once

#include <functional>

#include <QtGlobal>

class QMenu;
class QPushButton;

// Shows Menu under Button as a drop-down. A click that comes within 100 ms of the menu closing
// on the same button (the click that closed it by landing on the button) does not open it again;
// it only clears the guard, so the next click opens it.
void PopupMenuUnderButton(QPushButton *Button, QMenu *Menu);
// The millisecond tick count of the guard; tests replace it with a clock of their own.
void SetPopupTickSource(std::function<quint32()> source);
