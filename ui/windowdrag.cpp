#include "ui/windowdrag.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

WindowDragger::WindowDragger(QWidget *window, std::initializer_list<QWidget *> grips)
    : QObject(window), m_window(window)
{
    for (QWidget *grip : grips)
        addGrip(grip);
}

void WindowDragger::addGrip(QWidget *grip)
{
    grip->installEventFilter(this);
}

bool WindowDragger::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease)
        return QObject::eventFilter(watched, event);
    auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint globalPos = mouse->globalPosition().toPoint();
    if (type == QEvent::MouseButtonPress) {
        // The right button is left to context menus. The window system's own move works on
        // Wayland, where a program may not place its windows, as on X11; only where it is
        // not offered does the window follow the pointer's travel here.
        if (mouse->button() != Qt::RightButton) {
            QWindow *handle = m_window->windowHandle();
            if (handle && handle->startSystemMove())
                return true;
            m_dragging = true;
            m_last = globalPos;
        }
    } else if (type == QEvent::MouseMove) {
        if (m_dragging) {
            m_window->move(m_window->pos() + globalPos - m_last);
            m_last = globalPos;
        }
    } else {
        m_dragging = false;
    }
    return true;
}
