#pragma once

#include <QDialog>

#include "ui/raingrid.h"

class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class QAction;
class WindowDragger;

// The about box: logo, icon, product name and version, the links of the maker and the license,
// with falling characters on the black window around its panels.
class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);
    ~TAboutBox() override;

    void FormCreate();
    void LoadHighDpiPictures();
    void StartRain();
    void SetupMatrix();
    void tmTimerTimer();
    void TimerEggTimer();
    void Image1DblClick();
    void ImageEggDblClick();
    void BitBtn1Click();
    void BitBtn2Click();
    void Label5Click();
    void Credits1Click();
    void Howtouninstall1Click();
    void LicensePrivacyPolicy1Click();

    // Addresses of the maker's pages.
    static QString HomePageAddress();
    static QString CreditsAddress();
    static QString UninstallAddress();

    RainGrid &Rain() { return m_rain; }
    WindowDragger *Dragger = nullptr;

    // Controls, named as in the design.
    QFrame *PanelEgg = nullptr;
    QLabel *ImageEgg = nullptr;
    QFrame *Panel1 = nullptr;
    QLabel *Image2 = nullptr;
    QFrame *Bevel1 = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *Label2 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QLabel *Label5 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *Credits1 = nullptr;
    QAction *Howtouninstall1 = nullptr;
    QAction *LicensePrivacyPolicy1 = nullptr;
    QTimer *tmTimer = nullptr;
    QTimer *TimerEgg = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void createPanels();
    void createButtons();
    void createLinkAndMenu();
    void updateRainArea();

    RainGrid m_rain;
};
