/*
 * Runs a drop-down menu and remembers which button and menu closed last and when, so that
 * PopupMenuUnderButton can swallow one click.
 */
#include "ui/popupmenu.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

namespace {

// The guard of PopupMenuUnderButton, one for the whole program.
QPointer<QPushButton> LastPopupButton;
QPointer<QMenu> LastPopupMenu;
quint32 LastPopupTick = 0;
std::function<quint32()> popupTickSource;

quint32 currentTick()
{
    if (popupTickSource)
        return popupTickSource();
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return static_cast<quint32>(clock.elapsed());
}

} // namespace

void SetPopupTickSource(std::function<quint32()> source)
{
    popupTickSource = std::move(source);
}

void PopupMenuUnderButton(QPushButton *Button, QMenu *Menu)
{
    // The unsigned difference survives the 32-bit count wrapping round: from 4294967290 to 5 gives
    // 11, still under 100.
    if (Button == LastPopupButton && Menu == LastPopupMenu &&
        static_cast<quint32>(currentTick() - LastPopupTick) < 100) {
        LastPopupButton = nullptr;
        LastPopupMenu = nullptr;
        return;
    }
    const QPoint under = Button->mapToGlobal(QPoint(0, Button->height()));
    Menu->exec(under);
    // exec returns once the menu has closed, so this is the closing time.
    LastPopupTick = currentTick();
    LastPopupButton = Button;
    LastPopupMenu = Menu;
}
