#include "ui/uifont.h"
#include "ui/appform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include "core/apperror.h"
#include "core/appglobals.h"
#include "core/datafolder.h"
#include "core/filepath.h"
#include "ui/errorbox.h"
#include "ui/captiondelegate.h"
#include "ui/folderitemsmodel.h"
#include "ui/folderlistview.h"
#include "core/folderlisting.h"
#include "core/settingsini.h"
#include "core/startfolder.h"
#include "core/versiondata.h"
#include "lang/language.h"
#include "platform/desktop.h"

// Start-up facts (folders chosen, language loaded), off unless asked for with
// QT_LOGGING_RULES="clipvane.startup.info=true".
Q_LOGGING_CATEGORY(lcStartup, "clipvane.startup", QtWarningMsg)

namespace {

QString countText(int n, const char *one, const char *many)
{
    return n == 1 ? QLatin1String(one) : QString::number(n) + QLatin1String(many);
}

} // namespace

TAppForm::TAppForm(QWidget *parent) : QMainWindow(parent)
{
    createControls();
    createMenus();
    setUpDesktopHabits();
    FormCreate();
}

TAppForm::~TAppForm() = default;

void TAppForm::createControls()
{
    setFont(PixelFont(11));
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(3, 3, 3, 0);
    column->setSpacing(0);

    Panel1 = new QWidget(central);
    Panel1->setFixedHeight(33);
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

    Items = new FolderItemsModel(this);
    ListView1 = new FolderListView(central);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setFont(PixelFont(12));
    ListView1->setViewMode(QListView::IconMode);
    ListView1->setMovement(QListView::Static);
    ListView1->setResizeMode(QListView::Fixed); // no re-arranging when the window changes size
    ListView1->setFlow(QListView::LeftToRight);
    ListView1->setWrapping(true);
    ListView1->setWordWrap(true);
    ListView1->setItemDelegate(new CaptionDelegate(146, ListView1));
    // The cell, the grid and the caption's width follow the zoom (applyZoom).
    ListView1->setIconSize(QSize(FolderItemsModel::kCellSize, FolderItemsModel::kCellSize));
    ListView1->setGridSize(QSize(150, 190));
    ListView1->setUniformItemSizes(true);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    ListView1->setModel(Items);
    ListView1->installEventFilter(this);

    column->addWidget(Panel1);
    column->addWidget(ListView1, 1);
    setCentralWidget(central);

    auto *status = new QStatusBar(this);
    status->setFixedHeight(19);
    status->setSizeGripEnabled(true);
    for (int i = 0; i < 4; ++i) {
        m_statusPanels[i] = new QLabel(status);
        m_statusPanels[i]->setTextFormat(Qt::PlainText);
        m_statusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        if (i < 3) {
            m_statusPanels[i]->setFixedWidth(150);
            status->addWidget(m_statusPanels[i]);
        } else {
            status->addWidget(m_statusPanels[i], 1);
        }
    }
    setStatusBar(status);

    TimerChecker = new QTimer(this);
    TimerChecker->setInterval(1000);
    // A drag of the window's edge sends a resize event per step: the folder is listed again
    // once the size has settled, not at every step.
    m_resizeTimer = new QTimer(this);
    m_resizeTimer->setObjectName(QStringLiteral("ResizeSettleTimer"));
    m_resizeTimer->setSingleShot(true);
    m_resizeTimer->setInterval(200);
    connect(m_resizeTimer, &QTimer::timeout, this, [this] { Guarded([this] { FormResize(); }); });

    connect(Button1, &QPushButton::clicked, this, [this] { Guarded([this] { Button1Click(); }); });
    connect(ButtonBack, &QPushButton::clicked, this,
            [this] { Guarded([this] { ButtonBackClick(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { Guarded([this] { Button3Click(); }); });
    connect(ListView1, &QListView::doubleClicked, this,
            [this] { Guarded([this] { ListView1DblClick(); }); });
    connect(ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { Guarded([this] { ListView1SelectItem(); }); });
    connect(TimerChecker, &QTimer::timeout, this,
            [this] { Guarded([this] { TimerCheckerTimer(); }); });

    Items->setBasePictures(FolderItemsModel::LoadBasePictures());
}

void TAppForm::createMenus()
{
    auto command = [this](QAction *action, void (TAppForm::*handler)()) {
        connect(action, &QAction::triggered, this,
                [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    };
    auto icon = [](const char *name) {
        return QIcon(QStringLiteral(":/pictures/%1.png").arg(QLatin1String(name)));
    };

    File1 = menuBar()->addMenu(QStringLiteral("File"));
    Exit1 = File1->addAction(icon("exit"), QStringLiteral("Exit"));
    command(Exit1, &TAppForm::Exit1Click);

    createViewMenu();

    Settings1 = menuBar()->addMenu(QStringLiteral("Settings"));
    EnableMultiThreading1 = Settings1->addAction(QStringLiteral("Enable Multi-Threading"));
    EnableMultiThreading1->setCheckable(true);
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

    connect(PopupMenu1, &QMenu::aboutToShow, this, &TAppForm::updateSelectionCommands);
    connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        PopupMenu1->popup(ListView1->viewport()->mapToGlobal(pos));
    });
}

void TAppForm::FormCreate()
{
    // Start-up needs the record's names; should the record ever be unreadable, the names built
    // into the program stand in for it rather than leaving the window without a caption.
    try {
        const TEXEVersionData version = ReadVersionData(ProgramFilePath());
        CompanyName = version.CompanyName;
        ProductName = version.ProductName;
        AppVersion = FormatAppVersion(ReadFileVersionNumbers(ProgramFilePath()));
    } catch (const AppError &) {
        CompanyName = QStringLiteral("MERIDALE");
        ProductName = QStringLiteral("Clipvane");
        AppVersion =
            QStringLiteral("%1.%2").arg(CLIPVANE_VERSION_MAJOR).arg(CLIPVANE_VERSION_MINOR);
    }
    AppTitle = CompanyName + QStringLiteral(" - ") + ProductName;
    setWindowTitle(AppTitle);

    DataFolder = ChooseDataFolder(ProgramFolder(), CompanyName, ProductName);
    SettingsIni = OpenSettingsStore(DataFolder + QStringLiteral("settings.ini"));
    QDir().mkdir(ThumbnailFolder());
    LoadThumbnailState();
    Guarded([] { LoadLanguage(StoredLanguageFile()); });
    qCInfo(lcStartup).noquote() << "program folder:" << ProgramFolder();
    qCInfo(lcStartup).noquote() << "data folder:" << DataFolder;
    qCInfo(lcStartup).noquote() << "languages folder:" << LanguagesFolder
                                << "files:" << LanguageFiles.join(u',')
                                << "language:" << LanguageName;

    resize(784, 481 + menuBar()->sizeHint().height() + 19);
    if (const QScreen *screen = QApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
    RestoreRememberedState();
    TimerChecker->start();
}

void TAppForm::FormShow()
{
    qCInfo(lcStartup).noquote() << "start folder:" << Edit1->text();
    Edit1->setFocus();
}

void TAppForm::FormResize()
{
    if (AppRunning)
        Button1Click();
}

bool TAppForm::FormCloseQuery()
{
    AppRunning = false;
    // What the thumbnails of this run made and the disk does not hold yet. A window that is
    // closing shows no box: a save that fails now is tried again by the next run.
    try {
        if (Thumbnails)
            Thumbnails->SaveBeforeClose();
    } catch (const std::exception &) {
    }
    return true;
}

void TAppForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        // On another screen the cells may show another number of device pixels.
        if (QWindow *window = windowHandle())
            connect(window, &QWindow::screenChanged, this, [this] {
                applyZoom();
                m_zoomTimer->start();
            });
        applyZoom(); // the screen is known now: the pictures' budget follows it
        FormShow();
        // The resize that comes with the first showing may arrive before the window counts
        // as visible; the first listing is tied to the showing itself.
        Guarded([this] { FormResize(); });
    }
}

void TAppForm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    windowPlaceChanged();
    if (m_shownOnce && isVisible())
        m_resizeTimer->start();
}

void TAppForm::closeEvent(QCloseEvent *event)
{
    RememberWindowPlace();
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

bool TAppForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Guarded([this] { Button1Click(); });
            return true;
        }
    }
    if (watched == ListView1 && event->type() == QEvent::KeyPress &&
        ListView1KeyDown(static_cast<QKeyEvent *>(event)))
        return true;
    if (watched == ListView1->viewport() && event->type() == QEvent::Wheel &&
        zoomWheel(static_cast<QWheelEvent *>(event)))
        return true;
    if (watched == ListView1 && event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard) {
        if (!PopupMenu1->isVisible())
            ShowListMenuAtCurrentItem();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TAppForm::Button1Click()
{
    Items->clearItems();

    const QString folder = WithTrailingDelimiter(Edit1->text());
    Edit1->setText(folder);
    const bool withFacts = SortNeedsEntryFacts(m_sort.key);
    const std::vector<FolderEntry> entries = ListFolderEntries(folder, withFacts);

    std::vector<FolderItemsModel::Item> items;
    items.reserve(entries.size());
    for (const FolderEntry &entry : entries) {
        // The caption is for reading; the path keeps the name's real bytes.
        items.push_back(FolderItemsModel::ItemOf(ReadableFilePath(entry.name), folder + entry.name,
                                                 entry.isFolder, entry.size, entry.modifiedMs,
                                                 withFacts));
    }
    if (m_sort != FolderSort{}) // the listing comes in name order
        FolderItemsModel::SortItems(items, m_sort, true);
    Items->setItems(std::move(items));

    for (int i = 1; i < 4; ++i)
        SetStatusPanelText(i, QString());
    folderListed(folder);
    updateSelectionCommands();
    watchFolder(folder);

    StartThumbnailWorker(false);
}

void TAppForm::ButtonBackClick()
{
    const QString earlier = Edit1->text();
    const QString parent = ParentFolderText(earlier);
    if (parent != Edit1->text()) {
        Edit1->setText(parent);
        try {
            Button1Click();
        } catch (const std::exception &) {
            // The computed parent cannot be listed (a share's root, say): list the earlier
            // folder again; a failure of that reaches the error box.
            Edit1->setText(earlier);
            Button1Click();
        }
        return;
    }
    const QString chosen = BrowseForFolder(parent);
    if (!chosen.isEmpty()) {
        Edit1->setText(chosen);
        Button1Click();
    }
}

QString TAppForm::BrowseForFolder(const QString &start)
{
    QFileDialog dialog(this, QStringLiteral("Select Directory"));
    dialog.setObjectName(QStringLiteral("BrowseForFolder"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (QFileInfo(start).isDir())
        dialog.setDirectory(start);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void TAppForm::Button3Click()
{
    QFileDialog dialog(this, QStringLiteral("Select folder:"));
    dialog.setObjectName(QStringLiteral("SelectFolder"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Select"));
    dialog.setDirectory(Edit1->text());
    // The file-name field holds the folder box's text, as the box shows it: accepting the
    // dialog as it opens picks that folder. (selectFile would cut it to a name relative to the
    // folder shown, which then names a folder inside it.) Going to another folder puts that
    // one in the field, so the old text never outlives the folder it named.
    if (auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) {
        name->setText(Edit1->text());
        connect(&dialog, &QFileDialog::directoryEntered, name, [name](const QString &folder) {
            name->setText(folder.endsWith(u'/') ? folder : folder + u'/');
        });
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    Edit1->setText(dialog.selectedFiles().constFirst());
    Button1Click();
}

std::vector<int> TAppForm::SelectedRows() const
{
    std::vector<int> rows;
    const QModelIndexList selected = ListView1->selectionModel()->selectedIndexes();
    rows.reserve(size_t(selected.size()));
    for (const QModelIndex &index : selected)
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TAppForm::SelectAllItems()
{
    ListView1->selectAll();
}

void TAppForm::ListView1DblClick()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    const FolderItemsModel::Item &item = Items->item(rows.front());
    // The entry's own name, not its caption: a name that is not UTF-8 is shown otherwise.
    const QString name = item.path.mid(item.path.lastIndexOf(u'/') + 1);
    const QString path = WithTrailingDelimiter(Edit1->text()) + name;
    const PathKind kind = KindOfPath(path);
    if (!item.isFolder()) {
        if (kind == PathKind::Other)
            OpenDocumentPath(path);
        return;
    }
    if (kind == PathKind::Folder) {
        Edit1->setText(path);
        Button1Click();
    }
}

void TAppForm::ListView1SelectItem()
{
    int count = 0;
    qint64 total = 0;
    for (int row : SelectedRows()) {
        ++count;
        const qint64 size = FileSizeOfPath(Items->item(row).path);
        if (size >= 0)
            total += size;
    }
    SetStatusPanelText(1, countText(count, "1 item selected", " items selected"));
    SetStatusPanelText(2, total != 0 ? FormatFileSize(total) : QString());
    updateSelectionCommands();
}

void TAppForm::updateSelectionCommands()
{
    bool video = false;
    for (int row : SelectedRows())
        video = video || IsVideoFile(Items->item(row).path);
    ChangeThumbnailTime1->setEnabled(video);
}

QString TAppForm::StatusPanelText(int panel) const
{
    return m_statusPanels[panel]->text();
}

void TAppForm::SetStatusPanelText(int panel, const QString &text)
{
    m_statusPanels[panel]->setText(text);
    speakStatusPanel(panel);
}
