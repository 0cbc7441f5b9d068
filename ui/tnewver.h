#pragma once

#include <QPointer>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
class QTimer;
class WindowDragger;

// Counts the notice's seconds down to its closing; set once per run, never reset by a window.
extern qint64 CloseCountdown;

// The small borderless notice of a newer version in the top-right corner of the screen. It
// shows itself, hands the keyboard focus back to the main window and closes (hides) itself
// on the eleventh tick of its close timer.
class TNewVer : public QWidget
{
    Q_OBJECT
public:
    // mainWindow is only given the focus back; it does not own the notice.
    explicit TNewVer(QWidget *mainWindow = nullptr);

    void FormCreate();
    void Label2Click();
    void Button1Click();
    void TimerStartTimer();
    void TimerCloseTimer();
    void TimerLinkTimer();
    // The link's colour for a mouse at the given screen position.
    void UpdateLinkColour(const QPoint &globalPos);

    QFrame *Panel1 = nullptr;
    QLabel *Image1 = nullptr;
    QWidget *Panel2 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QWidget *Panel3 = nullptr;
    QPushButton *Button1 = nullptr;
    QTimer *TimerStart = nullptr;
    QTimer *TimerClose = nullptr;
    QTimer *TimerLink = nullptr;

    WindowDragger *Dragger = nullptr;

private:
    QWidget *createTextPanel();
    QWidget *createClosePanel();
    void createTimers();
    void animateOpacity(qreal from, qreal to, bool closeAfter);

    QPointer<QWidget> m_mainWindow;
};
