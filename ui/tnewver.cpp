/*
 * Builds the update notice in its constructor and then lets three timers run it. The create
 * methods make the widgets, FormCreate fills in icon, texts and screen position, and only then do
 * the timers start. TimerStart fires once to fade the window in, TimerClose counts the shared
 * CloseCountdown down to the fade out, and TimerLink keeps the link's colour in step with the
 * mouse. A click on the link or the close button ends in close(), which hides the window without
 * deleting it.
 */
#include "ui/tnewver.h"

#include <QApplication>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/linklabel.h"
#include "ui/uifont.h"
#include "ui/windowdrag.h"
#include "core/appglobals.h"
#include "lang/language.h"
#include "online/downloadlink.h"
#include "online/updatecheck.h"
#include "platform/desktop.h"

qint64 CloseCountdown = 11;

// The widget has no parent, so mainWindow does not delete it. The QPointer turns null when that
// window is destroyed, which TimerStartTimer tests before handing the focus back.
TNewVer::TNewVer(QWidget *mainWindow)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("NewVer"));
    // TimerStartTimer relies on this: when another program has the keyboard, show() alone must not
    // take it away.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFont(PixelFont(11));
    setFixedSize(320, 68);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);
    outer->addWidget(Panel1);

    auto *row = new QHBoxLayout(Panel1);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(60, 60);
    Image1->setAlignment(Qt::AlignCenter);
    row->addSpacing(3);
    row->addWidget(Image1, 0, Qt::AlignVCenter);
    row->addSpacing(3);
    row->addWidget(createTextPanel(), 1);
    row->addWidget(createClosePanel());

    // Dragging starts from the frame, the picture, the title and the close button's column,
    // never from the link or the close button themselves.
    Dragger = new WindowDragger(this, {this, Panel1, Image1, Label1, Panel3});
    MakeLinkLabel(Label2, [this] { Label2Click(); });

    createTimers();
    connect(Button1, &QPushButton::clicked, this, &TNewVer::Button1Click);

    // Needs the labels made by the create methods and the fixed size set above, from which it
    // works out the position.
    FormCreate();
    TimerStart->start();
    TimerClose->start();
    TimerLink->start();
}

QWidget *TNewVer::createTextPanel()
{
    Panel2 = new QWidget(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    // Mouse events this panel leaves unhandled stop here instead of going up to Panel1, which is
    // one of the drag handles.
    Panel2->setAttribute(Qt::WA_NoMousePropagation);
    auto *text = new QVBoxLayout(Panel2);
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(0);
    Label1 = new QLabel(Panel2);
    Label1->setTextFormat(Qt::PlainText);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(PixelFont(13, true));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFixedHeight(16);
    Label1->setContentsMargins(0, 0, 0, 0);
    text->addSpacing(3);
    text->addWidget(Label1);
    text->addSpacing(3);
    Label2 = new QLabel(Panel2);
    Label2->setTextFormat(Qt::PlainText);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(PixelFont(13, false, true));
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setWordWrap(true);
    Label2->setAttribute(Qt::WA_NoMousePropagation);
    text->addWidget(Label2, 1);
    return Panel2;
}

QWidget *TNewVer::createClosePanel()
{
    Panel3 = new QWidget(Panel1);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedWidth(22);
    auto *closeColumn = new QVBoxLayout(Panel3);
    closeColumn->setContentsMargins(0, 0, 0, 0);
    Button1 = new QPushButton(Panel3);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFixedSize(22, 22);
    Button1->setCursor(Qt::PointingHandCursor);
    Button1->setFlat(true);
    Button1->setFocusPolicy(Qt::NoFocus);
    Button1->setIcon(QIcon(QStringLiteral(":/pictures/newver-close.png")));
    Button1->setAttribute(Qt::WA_NoMousePropagation);
    closeColumn->addWidget(Button1);
    closeColumn->addStretch(1);
    return Panel3;
}

void TNewVer::createTimers()
{
    // A repeating timer that its handler stops at the first tick. The tick needs the event loop,
    // so the notice appears only after the constructor has returned.
    TimerStart = new QTimer(this);
    TimerStart->setInterval(1);
    TimerClose = new QTimer(this);
    TimerClose->setInterval(1000);
    TimerLink = new QTimer(this);
    TimerLink->setInterval(100);
    connect(TimerStart, &QTimer::timeout, this, &TNewVer::TimerStartTimer);
    connect(TimerClose, &QTimer::timeout, this, &TNewVer::TimerCloseTimer);
    connect(TimerLink, &QTimer::timeout, this, &TNewVer::TimerLinkTimer);
}

void TNewVer::FormCreate()
{
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = QIcon(QStringLiteral(":/pictures/video128.png"));
    Image1->setPixmap(icon.pixmap(QSize(48, 48)));

    // Five pixels from the top and right edges of the primary screen. On a 1920 pixel wide screen
    // starting at 0, x is 1920 - 320 - 5 = 1595. Without a screen the window is not moved.
    if (const QScreen *screen = QApplication::primaryScreen())
        move(screen->geometry().x() + screen->geometry().width() - width() - 5,
             screen->geometry().y() + 5);

    Label1->setText(TranslateText(QStringLiteral("UPDATE AVAILABLE")));
    Label2->setText(TranslateText(QStringLiteral("Click to download")) + u' ' + ProductName + u' ' +
                    NewVersionText);
    // A point far off the screen gives the link its resting colour.
    UpdateLinkColour(QPoint(-100000, -100000));
}

void TNewVer::TimerStartTimer()
{
    TimerStart->stop();
    // Whether this program has the keyboard now; while another program has it, nothing here
    // is activated, so that program keeps it.
    const bool programActive = QApplication::activeWindow() != nullptr;
    // Made transparent before show(), so that the fade does not begin with a flash of the full
    // window.
    setWindowOpacity(0.0);
    show();
    animateOpacity(0.0, 1.0, false);
    // The notice never takes the keyboard from the user's work in the main window.
    if (m_mainWindow && programActive) {
        m_mainWindow->activateWindow();
        if (QWidget *focus = m_mainWindow->focusWidget())
            focus->setFocus(Qt::OtherFocusReason);
    }
}

void TNewVer::TimerCloseTimer()
{
    // The count starts at 11: the tenth tick leaves 1 and returns, the eleventh reaches 0 and
    // starts the fade out.
    --CloseCountdown;
    if (CloseCountdown > 0)
        return;
    TimerClose->stop();
    animateOpacity(windowOpacity(), 0.0, true);
}

void TNewVer::TimerLinkTimer()
{
    UpdateLinkColour(QCursor::pos());
}

void TNewVer::UpdateLinkColour(const QPoint &globalPos)
{
    const bool over = isVisible() && Label2->rect().contains(Label2->mapFromGlobal(globalPos));
    const QPalette base = QApplication::palette(this);
    const QColor colour = base.color(over ? QPalette::Highlight : QPalette::WindowText);
    QPalette palette = Label2->palette();
    // This runs ten times a second, so the palette is set only when the colour changes, which
    // spares needless repaints.
    if (palette.color(QPalette::WindowText) == colour)
        return;
    palette.setColor(QPalette::WindowText, colour);
    Label2->setPalette(palette);
}

void TNewVer::Label2Click()
{
    OpenWebAddress(NewVersionLinkAddress(DownloadUrl));
    close();
}

void TNewVer::Button1Click()
{
    close();
}

void TNewVer::animateOpacity(qreal from, qreal to, bool closeAfter)
{
    // The animation deletes itself when it stops, so each fade makes a new one. With closeAfter,
    // its end closes the window after 100 milliseconds.
    auto *animation = new QPropertyAnimation(this, "windowOpacity", this);
    animation->setDuration(100);
    animation->setStartValue(from);
    animation->setEndValue(to);
    if (closeAfter)
        connect(animation, &QPropertyAnimation::finished, this, &QWidget::close);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
