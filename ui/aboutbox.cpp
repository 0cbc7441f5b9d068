/*
 * Builds and runs a small black window about the program: name, version, web link and an info menu
 * on a panel, with animated drops falling around it. The constructor first creates the widgets,
 * then fills in translated texts, pictures and positions. The first show starts the rain in
 * m_rain; from then on tmTimer advances it and asks for a repaint, and paintEvent draws its
 * surface. Hiding stops that timer, showing again resumes it. Double-clicks arrive through
 * eventFilter: one slides Panel1 away to uncover a picture, another brings it back.
 */
#include "ui/aboutbox.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include "ui/linklabel.h"
#include "ui/uifont.h"
#include "ui/windowdrag.h"
#include "core/appglobals.h"
#include "ui/errorbox.h"
#include "ui/popupmenu.h"
#include "lang/language.h"
#include "platform/desktop.h"

namespace {

// Child widgets without a palette of their own inherit these colours: Label2 turns white because
// Panel1 is given white text before the label is created.
void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

void setBlackBackground(QWidget *widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, Qt::black);
    widget->setPalette(palette);
    // A child widget leaves its background unpainted by default; without this the rain drawn by
    // the window would show through the panel.
    widget->setAutoFillBackground(true);
}

// Renders a picture at the given size for the window's current scale.
QPixmap renderPicture(const QString &resource, QSize size, qreal scale)
{
    const QPixmap source(resource);
    if (source.isNull())
        return QPixmap();
    // Scaled to device pixels, then tagged with the ratio so that it still takes up `size` in the
    // layout: 344x105 at scale 2 becomes 688x210 pixels, shown as 344x105.
    QPixmap pixmap = source.scaled(size * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

// Leaves a margin for the rain around the 350 pixel wide Panel1: (446 - 350) / 2 = 48 on either
// side, the x that createPanels gives it.
const QSize kClientSize(446, 374);

} // namespace

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent)
{
    // FormCreate writes into the widgets, so they must exist by then.
    createControls();
    FormCreate();
}

TAboutBox::~TAboutBox() = default;

QString TAboutBox::HomePageAddress()
{
    return MakerHomePage();
}

QString TAboutBox::CreditsAddress()
{
    return QStringLiteral("https://") + ServerHost +
           QStringLiteral("/blog/credits-and-acknowledgements/");
}

QString TAboutBox::UninstallAddress()
{
    return QStringLiteral("http://") + ServerHost +
           QStringLiteral("/blog/how-to-uninstall-meridale-software/");
}

void TAboutBox::createControls()
{
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(kClientSize);
    setFont(PixelFont(11));
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);

    // The order matters: the buttons and the link are children of Panel1, and createLinkAndMenu
    // connects the buttons that createButtons makes.
    createPanels();
    createButtons();
    createLinkAndMenu();

    // Neither timer runs yet: StartRain starts this one, a double-click on the icon the other.
    tmTimer = new QTimer(this);
    tmTimer->setInterval(50);
    connect(tmTimer, &QTimer::timeout, this, &TAboutBox::tmTimerTimer);
    TimerEgg = new QTimer(this);
    TimerEgg->setInterval(5);
    connect(TimerEgg, &QTimer::timeout, this, &TAboutBox::TimerEggTimer);

    Dragger = new WindowDragger(this, {this, Panel1, Image1, Label2, Image2, ImageEgg});
    // Double-clicks on the icon and on the hidden picture run the little show.
    Image1->installEventFilter(this);
    ImageEgg->installEventFilter(this);
}

void TAboutBox::createPanels()
{
    // Created first, so that Panel1 lies in front of it.
    PanelEgg = new QFrame(this);
    // Just the size; FormCreate works out the position.
    PanelEgg->resize(324, 220);
    setBlackBackground(PanelEgg);
    PanelEgg->hide();
    ImageEgg = new QLabel(PanelEgg);
    ImageEgg->setGeometry(2, 3, 320, 214);
    ImageEgg->setScaledContents(true);

    Panel1 = new QFrame(this);
    Panel1->setGeometry(48, 42, 350, 291);
    setBlackBackground(Panel1);
    setTextColour(Panel1, Qt::white);

    Image2 = new QLabel(Panel1);
    Image2->setGeometry(3, 3, 344, 105);
    Image2->setScaledContents(true);

    Bevel1 = new QFrame(Panel1);
    Bevel1->setGeometry(9, 122, 34, 34);
    Bevel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Back to the application's normal colours: the sunken edge is drawn from the palette and
    // would be lost in the inherited black.
    Bevel1->setPalette(QApplication::palette());
    Bevel1->setLineWidth(1);

    Image1 = new QLabel(Panel1);
    Image1->setGeometry(10, 123, 32, 32);
    Image1->setAlignment(Qt::AlignCenter);

    Label2 = new QLabel(Panel1);
    Label2->setTextFormat(Qt::PlainText);
    Label2->setGeometry(49, 122, 290, 40);
    Label2->setFont(PixelFont(16));
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TAboutBox::createButtons()
{
    const QString buttonStyle = QStringLiteral(
        "QPushButton { color: white; background-color: #1c1c1c; border: 1px solid #5a5a5a;"
        " padding: 0 8px; }"
        "QPushButton:hover { background-color: #2c2c2c; border-color: #8a8a8a; }"
        "QPushButton:pressed { background-color: #3a3a3a; }"
        "QPushButton:focus { border-color: #b0b0b0; }");
    BitBtn1 = new QPushButton(QStringLiteral("OK"), Panel1);
    BitBtn1->setGeometry(49, 224, 122, 33);
    BitBtn2 = new QPushButton(QStringLiteral("Info"), Panel1);
    BitBtn2->setGeometry(177, 224, 122, 33);
    for (QPushButton *button : {BitBtn1, BitBtn2}) {
        button->setFont(PixelFont(16));
        button->setStyleSheet(buttonStyle);
        // Lets eventFilter see Escape while a button has the focus.
        button->installEventFilter(this);
    }
    // The arrow stands at the right of the text, as on a drop-down button.
    BitBtn2->setIcon(QIcon(QStringLiteral(":/pictures/about/arrow.png")));
    BitBtn2->setIconSize(QSize(16, 16));
    BitBtn2->setLayoutDirection(Qt::RightToLeft);
}

void TAboutBox::createLinkAndMenu()
{
    Label5 = new QLabel(Panel1);
    Label5->setTextFormat(Qt::PlainText);
    QFont linkFont = PixelFont(11);
    linkFont.setUnderline(true);
    Label5->setFont(linkFont);
    setTextColour(Label5, QColor(0x00, 0xFF, 0x00));
    Label5->setAlignment(Qt::AlignCenter);
    const int linkHeight = QFontMetrics(linkFont).height();
    // A strip across the full width, flush with the panel's lower edge and exactly one line of
    // text high.
    Label5->setGeometry(0, Panel1->height() - linkHeight, Panel1->width(), linkHeight);
    MakeLinkLabel(Label5, [this] { Guarded([this] { Label5Click(); }); });

    PopupMenu1 = new QMenu(this);
    Credits1 = PopupMenu1->addAction(QStringLiteral("Acknowledgements..."));
    Howtouninstall1 = PopupMenu1->addAction(QStringLiteral("How to uninstall..."));
    LicensePrivacyPolicy1 = PopupMenu1->addAction(QStringLiteral("License..."));
    connect(Credits1, &QAction::triggered, this, [this] { Guarded([this] { Credits1Click(); }); });
    connect(Howtouninstall1, &QAction::triggered, this,
            [this] { Guarded([this] { Howtouninstall1Click(); }); });
    connect(LicensePrivacyPolicy1, &QAction::triggered, this,
            [this] { Guarded([this] { LicensePrivacyPolicy1Click(); }); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { Guarded([this] { BitBtn2Click(); }); });
}

void TAboutBox::FormCreate()
{
    m_rain.RainText = QStringLiteral("meridale");
    QString caption = TranslateText(QStringLiteral("About %s"));
    // The program's name replaces the first "%s", wherever the translation puts it; in "About %s"
    // that is the two characters at index 6. A translation without one is used unchanged.
    const int placeholder = caption.indexOf(QStringLiteral("%s"));
    if (placeholder >= 0)
        caption.replace(placeholder, 2, ProductName);
    setWindowTitle(caption);

    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = QIcon(QStringLiteral(":/pictures/about/appicon.png"));
    Image1->setPixmap(icon.pixmap(QSize(32, 32), devicePixelRatioF()));

    Label2->setText(ProductName + QStringLiteral(" ") + AppVersion);
    BitBtn1->setText(TranslateText(QStringLiteral("OK")));
    BitBtn2->setText(TranslateText(QStringLiteral("Info")));
    Credits1->setText(TranslateText(QStringLiteral("Acknowledgements...")));
    Howtouninstall1->setText(TranslateText(QStringLiteral("How to uninstall...")));
    LicensePrivacyPolicy1->setText(TranslateText(QStringLiteral("License...")));

    Label5->setText(QUrl(HomePageAddress()).host());
    Label5->setToolTip(HomePageAddress());

    // Names for screen readers; the pictures are named by what they show.
    Image2->setAccessibleName(CompanyName);
    Image1->setAccessibleName(ProductName);
    ImageEgg->setAccessibleName(TranslateText(QStringLiteral("Cat")));
    Label5->setAccessibleDescription(HomePageAddress());
    BitBtn2->setAccessibleDescription(
        TranslateText(QStringLiteral("Acknowledgements...")) + QStringLiteral(", ") +
        TranslateText(QStringLiteral("How to uninstall...")) + QStringLiteral(", ") +
        TranslateText(QStringLiteral("License...")));

    // Uses the scale known before the window is shown; showEvent arranges for a reload when the
    // window changes screens.
    LoadHighDpiPictures();
    // Centred at (61, 77), the 324x220 panel lies wholly behind Panel1, which spans 48 to 398
    // across and 42 to 333 down. Showing it therefore changes nothing visible until Panel1 slides
    // away.
    PanelEgg->move((width() - PanelEgg->width()) / 2, (height() - PanelEgg->height()) / 2);

    // Centred on the screen.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TAboutBox::LoadHighDpiPictures()
{
    // Read afresh on each call, as the scale may differ on the new screen; the labels' sizes stay
    // the same, so calling this repeatedly does no harm.
    const qreal scale = devicePixelRatioF();
    Image2->clear();
    Image2->setPixmap(renderPicture(
        QStringLiteral(":/pictures/about/meridale-logo-big-ai-black.png"), Image2->size(), scale));
    ImageEgg->clear();
    ImageEgg->setPixmap(
        renderPicture(QStringLiteral(":/pictures/about/cat.png"), ImageEgg->size(), scale));
}

void TAboutBox::StartRain()
{
    // The grid keeps the outer size the window has now, for the window's whole life.
    m_rain.StartRain(frameGeometry().size());
    tmTimer->start(50);
    update();
}

void TAboutBox::SetupMatrix()
{
    m_rain.SetupMatrix(frameGeometry().size());
    update();
}

void TAboutBox::tmTimerTimer()
{
    m_rain.RainStep();
    updateRainArea();
}

void TAboutBox::updateRainArea()
{
    // The drops fall around the panels, never on them.
    QRegion area(rect());
    // Taken from the panel's current position, so the strip Panel1 uncovers while sliding joins
    // the rain area by itself.
    area -= Panel1->geometry();
    if (PanelEgg->isVisible())
        area -= PanelEgg->geometry();
    update(area);
}

void TAboutBox::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());
    // Black first, for whatever part of the window the rain's surface does not cover.
    painter.fillRect(rect(), Qt::black);
    painter.drawImage(0, 0, m_rain.Surface());
}

void TAboutBox::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Resizes before the first show are passed over: StartRain takes the size itself.
    if (m_rain.started())
        SetupMatrix();
}

void TAboutBox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_rain.started()) {
        StartRain();
        // The native window exists once the dialog is being shown, so the signal cannot be
        // connected in the constructor. Inside the first-show branch it is connected just once,
        // however often the box is reopened.
        if (QWindow *window = windowHandle())
            connect(window, &QWindow::screenChanged, this, &TAboutBox::LoadHighDpiPictures);
    } else if (!tmTimer->isActive()) {
        tmTimer->start();
    }
}

void TAboutBox::hideEvent(QHideEvent *event)
{
    // A closed box keeps no timer running until it is freed.
    tmTimer->stop();
    QDialog::hideEvent(event);
}

void TAboutBox::TimerEggTimer()
{
    // Five pixels a tick: from x = 48 the panel passes the right edge (446) at 448, after 80 ticks
    // or about 0.4 seconds.
    Panel1->move(Panel1->x() + 5, Panel1->y());
    if (Panel1->x() > width())
        TimerEgg->stop();
}

void TAboutBox::Image1DblClick()
{
    // A slide under way is left to finish. Image1 sits on Panel1 and leaves the window with it, so
    // the way back is a double-click on ImageEgg.
    if (TimerEgg->isActive())
        return;
    PanelEgg->show();
    TimerEgg->start();
}

void TAboutBox::ImageEggDblClick()
{
    // While the slide runs, its next tick would push the panel off again, so the return waits
    // until the timer has stopped.
    if (TimerEgg->isActive())
        return;
    PanelEgg->hide();
    // The slide changes x alone, so x is centred again, giving 48, and y is kept.
    Panel1->move((width() - Panel1->width()) / 2, Panel1->y());
}

void TAboutBox::BitBtn1Click()
{
    close();
}

void TAboutBox::BitBtn2Click()
{
    PopupMenuUnderButton(BitBtn2, PopupMenu1);
}

void TAboutBox::Label5Click()
{
    OpenWebAddress(HomePageAddress());
}

void TAboutBox::Credits1Click()
{
    OpenWebAddress(CreditsAddress());
}

void TAboutBox::Howtouninstall1Click()
{
    OpenWebAddress(UninstallAddress());
}

void TAboutBox::LicensePrivacyPolicy1Click()
{
    const QString path = ProgramFolder() + QStringLiteral("/license.txt");
    // Checked first, so that a missing file gives a message here instead of a failed attempt to
    // open it.
    if (QFileInfo(path).isFile()) {
        OpenDocumentPath(path);
        return;
    }
    QMessageBox box(QMessageBox::Critical, TranslateText(QStringLiteral("License")),
                    TranslateText(QStringLiteral("File not found!")), QMessageBox::Ok, this);
    // Plain text keeps Qt from reading anything in a translation as markup.
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Ok)->setText(TranslateText(QStringLiteral("OK")));
    // Blocks until the message is dismissed, which is why the box can live on the stack.
    box.exec();
}

bool TAboutBox::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == BitBtn1 || watched == BitBtn2) {
        // The type is tested before the cast, which is valid for key events alone. Returning true
        // ends the event here, so neither the button nor the dialog handles the same Escape again.
        if (type == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            close();
            return true;
        }
    } else if (type == QEvent::MouseButtonDblClick && (watched == Image1 || watched == ImageEgg)) {
        if (watched == Image1)
            Image1DblClick();
        else
            ImageEggDblClick();
        return true;
    }
    // Whatever was not handled above, other keys on the buttons included, takes its normal course.
    return QDialog::eventFilter(watched, event);
}
