#pragma once

#include <functional>
#include <initializer_list>

#include <QObject>
#include <QPoint>

class QWidget;
class QWindow;

// Moves a borderless or undecorated window by its face: once a button other than the right one
// is held down on a watched part and the pointer has travelled the desktop's drag distance, the
// move is handed to the window system (QWindow::startSystemMove); where that is not offered, the
// window follows the pointer's travel until the release. A press alone starts nothing, so clicks
// and double-clicks on the watched parts reach them as usual.
class WindowDragger : public QObject
{
    Q_OBJECT
public:
    WindowDragger(QWidget *window, std::initializer_list<QWidget *> grips);

    void addGrip(QWidget *grip);
    bool isDragging() const { return m_dragging; }

    // Asks the window system to move the window; true when it took the move over. Replaceable,
    // so that a test can stand in for a window manager.
    static std::function<bool(QWindow *)> StartSystemMove;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pointerMoved(const QPoint &globalPos);

    QWidget *m_window;
    bool m_pressed = false;  // a dragging button is down; no move yet
    bool m_dragging = false; // the window follows the pointer here
    QPoint m_pressedAt;
    QPoint m_last;
};
