#include "ui/windowdrag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

std::function<bool(QWindow *)> WindowDragger::StartSystemMove = [](QWindow *window) {
    return window->startSystemMove();
};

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
        // The right button is left to context menus.
        if (mouse->button() != Qt::RightButton) {
            m_pressed = true;
            m_pressedAt = globalPos;
        }
    } else if (type == QEvent::MouseMove) {
        if (mouse->buttons() == Qt::NoButton)
            m_pressed = m_dragging = false; // the release went elsewhere
        else
            pointerMoved(globalPos);
    } else {
        m_pressed = m_dragging = false;
    }
    return true;
}

void WindowDragger::pointerMoved(const QPoint &globalPos)
{
    if (m_dragging) {
        m_window->move(m_window->pos() + globalPos - m_last);
        m_last = globalPos;
        return;
    }
    if (!m_pressed ||
        (globalPos - m_pressedAt).manhattanLength() < QApplication::startDragDistance())
        return;
    // The window system's own move works on Wayland, where a program may not place its
    // windows, as on X11; it grabs the pointer until the button comes up. Only where it is not
    // offered does the window follow the pointer here, from where the press came down.
    m_pressed = false;
    QWindow *handle = m_window->windowHandle();
    if (handle && StartSystemMove(handle))
        return;
    m_dragging = true;
    m_last = m_pressedAt;
    pointerMoved(globalPos);
}
