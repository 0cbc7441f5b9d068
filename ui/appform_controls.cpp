/*
 * Builds the main window's widgets, timers and menus and routes their signals to TAppForm's
 * handlers. createControls comes first: it sets the member pointers that the menu code and the
 * later set-up of history buttons and drag and drop dereference without a null check. User actions
 * then travel from a Qt signal through Guarded to a handler, menu commands by way of
 * connectCommand. Qt parents own the objects made here, so the members are plain pointers and
 * nothing is deleted by hand.
 */
#include "ui/appform.h"

#include <QAbstractItemView>
#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "core/startfolder.h"
#include "ui/captiondelegate.h"
#include "ui/errorbox.h"
#include "ui/folderitemsmodel.h"
#include "ui/folderlistview.h"
#include "ui/uifont.h"

// The main window's controls and menus, as the window's design lays them out.

void TAppForm::createControls()
{
    setFont(PixelFont(11));
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(3, 3, 3, 0);
    column->setSpacing(0);
    // These two calls set Panel1, Items and ListView1, so they must precede the addWidget calls
    // and the connections below.
    createFolderBar(central);
    createListView(central);
    column->addWidget(Panel1);
    column->addWidget(ListView1, 1);
    setCentralWidget(central);
    createStatusBar();

    // Configured but not started here; no tick arrives until start() is called, and the first
    // comes a full second after that.
    TimerChecker = new QTimer(this);
    TimerChecker->setInterval(1000);
    // A drag of the window's edge sends a resize event per step: the folder is listed again
    // once the size has settled, not at every step.
    m_resizeTimer = new QTimer(this);
    m_resizeTimer->setObjectName(QStringLiteral("ResizeSettleTimer"));
    // Calling start() on a running QTimer begins its interval again. With a restart at each of
    // three resize steps 50 ms apart, there is one timeout, 200 ms after the last step.
    m_resizeTimer->setSingleShot(true);
    m_resizeTimer->setInterval(200);
    connect(m_resizeTimer, &QTimer::timeout, this, [this] { Guarded([this] { FormResize(); }); });

    // Handlers can throw, for example when a folder cannot be listed, and Qt does not support an
    // exception leaving a slot. A new handler that may throw should go through Guarded too.
    connect(Button1, &QPushButton::clicked, this, [this] { Guarded([this] { Button1Click(); }); });
    connect(ButtonBack, &QPushButton::clicked, this,
            [this] { Guarded([this] { ButtonBackClick(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { Guarded([this] { Button3Click(); }); });
    connect(ListView1, &QListView::doubleClicked, this,
            [this] { Guarded([this] { ListView1DblClick(); }); });
    // The selection model is created by setModel in createListView. A later setModel call would
    // give the view another one, and this connection would stay with the old one.
    connect(ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { Guarded([this] { ListView1SelectItem(); }); });
    connect(TimerChecker, &QTimer::timeout, this,
            [this] { Guarded([this] { TimerCheckerTimer(); }); });

    Items->setBasePictures(FolderItemsModel::LoadBasePictures());
}

// Qt's default tab order follows the order of creation, so moving these blocks changes keyboard
// navigation even when the layout calls below stay the same.
void TAppForm::createFolderBar(QWidget *central)
{
    Panel1 = new QWidget(central);
    Panel1->setFixedHeight(33);
    // createHistoryCommands casts this layout back to QHBoxLayout unchecked and inserts its two
    // buttons and a gap at positions 0 to 2, ahead of the up button. Keep the type.
    auto *bar = new QHBoxLayout(Panel1);
    bar->setContentsMargins(0, 0, 0, 3);
    bar->setSpacing(0);

    ButtonBack = new QPushButton(Panel1);
    ButtonBack->setObjectName(QStringLiteral("ButtonBack"));
    ButtonBack->setFixedSize(28, 27);
    ButtonBack->setIcon(QIcon(QStringLiteral(":/pictures/up-arrow.png")));
    ButtonBack->setToolTip(QStringLiteral("Up one level"));

    Edit1 = new QLineEdit(StartFolder({}), Panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFont(PixelFont(16));
    Edit1->setFixedHeight(27);
    Edit1->installEventFilter(this);

    Button3 = new QPushButton(Panel1);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setFixedSize(28, 27);
    Button3->setIcon(QIcon(QStringLiteral(":/pictures/folder32.png")));
    Button3->setToolTip(QStringLiteral("Select folder"));

    Button1 = new QPushButton(QStringLiteral("Go"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFont(PixelFont(16));
    Button1->setFixedSize(75, 27);

    bar->addWidget(ButtonBack);
    bar->addSpacing(3);
    bar->addWidget(Edit1, 1);
    bar->addWidget(Button3);
    bar->addSpacing(3);
    bar->addWidget(Button1);
}

void TAppForm::createListView(QWidget *central)
{
    // The form is the parent because setModel does not take ownership of a model.
    Items = new FolderItemsModel(this);
    // setUpDesktopHabits casts ListView1 to FolderListView unchecked, so the object made here must
    // be of that class.
    ListView1 = new FolderListView(central);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setFont(PixelFont(12));
    ListView1->setViewMode(QListView::IconMode);
    // Static movement also switches dragging and dropping off. setUpDesktopHabits switches them on
    // again, so it has to run after this line.
    ListView1->setMovement(QListView::Static);
    ListView1->setResizeMode(QListView::Fixed); // no re-arranging when the window changes size
    ListView1->setFlow(QListView::LeftToRight);
    ListView1->setWrapping(true);
    ListView1->setWordWrap(true);
    // The view does not own its delegate, hence the parent argument. The 146 pixels leave 4 spare
    // in the 150-pixel grid column set below; change the two together.
    ListView1->setItemDelegate(new CaptionDelegate(146, ListView1));
    // The cell, the grid and the caption's width follow the zoom (applyZoom).
    ListView1->setIconSize(QSize(FolderItemsModel::kCellSize, FolderItemsModel::kCellSize));
    ListView1->setGridSize(QSize(150, 190));
    // Lets the view measure one item and use that size for every row, which keeps layout quick in
    // large folders. It holds only while no item needs a size of its own.
    ListView1->setUniformItemSizes(true);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without this policy the view never emits customContextMenuRequested, and the menu connected
    // in createListMenu would not open on a right click.
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    ListView1->setModel(Items);
    // Key and resize events of the view reach the form's eventFilter first. Mouse events go to the
    // viewport, a separate widget, and are not seen through this filter.
    ListView1->installEventFilter(this);
}

void TAppForm::createStatusBar()
{
    auto *status = new QStatusBar(this);
    status->setFixedHeight(19);
    status->setSizeGripEnabled(true);
    for (int i = 0; i < 4; ++i) {
        m_statusPanels[i] = new QLabel(status);
        // A QLabel otherwise guesses the format, and text that looks like HTML would be rendered
        // as markup.
        m_statusPanels[i]->setTextFormat(Qt::PlainText);
        m_statusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        // Panels 0 to 2 take 150 pixels each and panel 3 stretches: in a 900-pixel bar it gets the
        // remaining 450, less margins and size grip. speakStatusPanel has one name for each of the
        // four indexes.
        if (i < 3) {
            m_statusPanels[i]->setFixedWidth(150);
            status->addWidget(m_statusPanels[i]);
        } else {
            status->addWidget(m_statusPanels[i], 1);
        }
    }
    setStatusBar(status);
}

void TAppForm::connectCommand(QAction *action, void (TAppForm::*handler)())
{
    // The lambda takes no argument, so the checked flag that triggered carries is dropped; a
    // handler of a checkable action has to read the mark itself.
    connect(action, &QAction::triggered, this,
            [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
}

void TAppForm::createMenus()
{
    const auto command = [this](QAction *action, void (TAppForm::*handler)()) {
        connectCommand(action, handler);
    };
    auto icon = [](const char *name) {
        // icon("exit") becomes ":/pictures/exit.png". A name with no such resource gives a blank
        // icon, not an error.
        return QIcon(QStringLiteral(":/pictures/%1.png").arg(QLatin1String(name)));
    };

    File1 = menuBar()->addMenu(QStringLiteral("File"));
    Exit1 = File1->addAction(icon("exit"), QStringLiteral("Exit"));
    command(Exit1, &TAppForm::Exit1Click);

    createViewMenu();

    Settings1 = menuBar()->addMenu(QStringLiteral("Settings"));
    EnableMultiThreading1 = Settings1->addAction(QStringLiteral("Enable Multi-Threading"));
    EnableMultiThreading1->setCheckable(true);
    // setChecked does not emit triggered, so setting the mark from code never runs the handler.
    EnableMultiThreading1->setChecked(false);
    // The action toggles its own mark; the handler runs after the toggle.
    command(EnableMultiThreading1, &TAppForm::EnableMultiThreading1Click);
    Settings1->addSeparator();
    ChangeThumbnailSize1 = Settings1->addAction(QStringLiteral("Change Thumbnail Size..."));
    command(ChangeThumbnailSize1, &TAppForm::ChangeThumbnailSize1Click);
    ChangeThumbnailLimit1 = Settings1->addAction(QStringLiteral("Change Thumbnail Limit..."));
    command(ChangeThumbnailLimit1, &TAppForm::ChangeThumbnailLimit1Click);
    Settings1->addSeparator();
    ResettoDefaults1 = Settings1->addAction(QStringLiteral("Reset to Defaults..."));
    command(ResettoDefaults1, &TAppForm::ResettoDefaults1Click);

    Help1 = menuBar()->addMenu(QStringLiteral("Help"));
    Help2 = Help1->addAction(icon("help"), QStringLiteral("Online Help"));
    Help2->setShortcut(QKeySequence(Qt::Key_F1));
    command(Help2, &TAppForm::Help2Click);
    Help1->addSeparator();
    UpdateNotifications1 = Help1->addAction(QStringLiteral("Update Notifications"));
    UpdateNotifications1->setCheckable(true);
    UpdateNotifications1->setChecked(true);
    UpdateNotifications1->setEnabled(false);
    command(UpdateNotifications1, &TAppForm::UpdateNotifications1Click);
    Help1->addSeparator();
    Language1 = Help1->addAction(icon("flag"), QStringLiteral("Language..."));
    Language1->setVisible(false);
    command(Language1, &TAppForm::Language1Click);
    SendFeedback1 = Help1->addAction(icon("feedback"), QStringLiteral("Send &Feedback..."));
    command(SendFeedback1, &TAppForm::SendFeedback1Click);
    About1 = Help1->addAction(icon("about"), QStringLiteral("&About..."));
    command(About1, &TAppForm::About1Click);

    createListMenu();
}

// Needs ListView1 to exist. The entries get no shortcuts here; ListView1KeyDown calls the same
// handlers for Enter, F5, Delete and Copy, so a change to a handler affects both ways in.
void TAppForm::createListMenu()
{
    const auto command = [this](QAction *action, void (TAppForm::*handler)()) {
        connectCommand(action, handler);
    };
    PopupMenu1 = new QMenu(this);
    Open1 = PopupMenu1->addAction(QStringLiteral("Open"));
    command(Open1, &TAppForm::Open1Click);
    ShowinExplorer1 = PopupMenu1->addAction(QStringLiteral("Show in Explorer"));
    command(ShowinExplorer1, &TAppForm::ShowinExplorer1Click);
    Refresh1 = PopupMenu1->addAction(QStringLiteral("Refresh"));
    command(Refresh1, &TAppForm::Refresh1Click);
    SelectAll1 = PopupMenu1->addAction(QStringLiteral("Select All"));
    command(SelectAll1, &TAppForm::SelectAll1Click);
    PopupMenu1->addSeparator();
    ChangeThumbnailTime1 = PopupMenu1->addAction(QStringLiteral("Change Thumbnail Time..."));
    command(ChangeThumbnailTime1, &TAppForm::ChangeThumbnailTime1Click);
    PopupMenu1->addSeparator();
    CopyFilestoClipboard1 = PopupMenu1->addAction(QStringLiteral("Copy"));
    command(CopyFilestoClipboard1, &TAppForm::CopyFilestoClipboard1Click);
    Delete1 = PopupMenu1->addAction(QStringLiteral("Delete"));
    command(Delete1, &TAppForm::Delete1Click);
    PopupMenu1->addSeparator();
    Properties1 = PopupMenu1->addAction(QStringLiteral("Properties"));
    command(Properties1, &TAppForm::Properties1Click);

    // aboutToShow fires on every popup, so the commands are brought up to date for a right click
    // and for ShowListMenuAtCurrentItem alike.
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TAppForm::updateSelectionCommands);
    connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The position arrives in viewport coordinates, so it is mapped from the viewport and not
        // from the view, whose frame would shift it. popup returns at once instead of waiting for
        // a choice.
        PopupMenu1->popup(ListView1->viewport()->mapToGlobal(pos));
    });
}
