#include "ui/windowdrag.h"

#include <QMouseEvent>
#include <QWidget>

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
