#pragma once

#include <initializer_list>

#include <QObject>
#include <QPoint>

class QWidget;

// Moves a borderless or undecorated window by its face: a press of any button but the right one
// on a watched part hands the move to the window system (QWindow::startSystemMove); where that
// is not offered, every move shifts the window by the pointer's travel until the release. The
// watched parts take those mouse events for themselves.
class WindowDragger : public QObject
{
    Q_OBJECT
public:
    WindowDragger(QWidget *window, std::initializer_list<QWidget *> grips);

    void addGrip(QWidget *grip);
    bool isDragging() const { return m_dragging; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    bool m_dragging = false;
    QPoint m_last;
};
