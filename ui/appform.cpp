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
#include "ui/folderreader.h"
#include "ui/livefolder.h"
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

// The singular text replaces the whole result and carries its own number, while the plural is
// joined straight to the digits and so must begin with a space. With the texts used below, 1 gives
// "1 item selected", 3 gives "3 items selected" and 0 gives "0 items selected".
QString countText(int n, const char *one, const char *many)
{
    return n == 1 ? QLatin1String(one) : QString::number(n) + QLatin1String(many);
}

} // namespace

TAppForm::TAppForm(QWidget *parent) : QMainWindow(parent), m_reader(new FolderReader(this))
{
    createControls();
    createMenus();
    setUpDesktopHabits();
    FormCreate();
}

TAppForm::~TAppForm() = default;

// Each step needs the ones before it: the names choose the data folder, the data folder holds
// settings.ini, and the remembered state is restored only once the settings are open.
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
    // File names are joined to DataFolder with nothing in between, so it must end with a
    // delimiter.
    SettingsIni = OpenSettingsStore(DataFolder + QStringLiteral("settings.ini"));
    // mkdir creates only the last level, so the data folder has to exist by now. On later starts
    // it merely returns false, which is ignored.
    QDir().mkdir(ThumbnailFolder());
    LoadThumbnailState();
    // Guarded separately, so that a language that fails to load does not stop the rest of the
    // start-up.
    Guarded([] { LoadLanguage(StoredLanguageFile()); });
    qCInfo(lcStartup).noquote() << "program folder:" << ProgramFolder();
    qCInfo(lcStartup).noquote() << "data folder:" << DataFolder;
    qCInfo(lcStartup).noquote() << "languages folder:" << LanguagesFolder
                                << "files:" << LanguageFiles.join(u',')
                                << "language:" << LanguageName;

    // 481 pixels are for the central area; the menu bar and the 19-pixel status bar are added on
    // top. A menu bar 22 pixels high gives a window of 784 by 522.
    resize(784, 481 + menuBar()->sizeHint().height() + 19);
    if (const QScreen *screen = QApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Subtracting the window's own centre puts the two centres together. On a 1920 by 1080
        // area starting at 0,0, a 784 by 522 window has its centre at 391,260 and moves to
        // 959-391, 539-260, that is 568,279.
        move(area.center() - rect().center());
    }
    // Comes after the default size and position, so that a remembered window place can replace
    // them.
    RestoreRememberedState();
    TimerChecker->start();
}

void TAppForm::FormShow()
{
    qCInfo(lcStartup).noquote() << "start folder:" << Edit1->text();
    Edit1->setFocus();
}

// A resize lists the whole folder again, thumbnail work included. FormCloseQuery clears
// AppRunning, so a window that is closing no longer does this.
void TAppForm::FormResize()
{
    if (AppRunning)
        Button1Click();
}

// Returns true on every path, so a failed save cannot keep the window open. AppRunning is cleared
// first, before the save, to stop further listings from FormResize.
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
            connect(window, &QWindow::screenChanged, m_wallZoom, &WallZoom::ApplyAndSettle);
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

// Returning true swallows the event, so the watched widget never sees it; whatever is not handled
// here goes on to the base class.
bool TAppForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Key_Return is the main key and Key_Enter the one on the number pad.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Guarded([this] { Button1Click(); });
            return true;
        }
    }
    if (watched == ListView1 && event->type() == QEvent::KeyPress &&
        ListView1KeyDown(static_cast<QKeyEvent *>(event)))
        return true;
    // Wheel events arrive at the list's viewport rather than at the list, so this test compares
    // against another object than its neighbours.
    if (watched == ListView1->viewport() && event->type() == QEvent::Wheel &&
        zoomWheel(static_cast<QWheelEvent *>(event)))
        return true;
    // Taking the keyboard request here keeps customContextMenuRequested from opening the menu a
    // second time. It is swallowed even while the menu is already open.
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
    listFolder(0);
}

void TAppForm::listFolder(int historyStep)
{
    Items->clearItems();
    // What the old folder does meanwhile is no news: the new listing is compared anew.
    if (m_live)
        m_live->stop();
    // A listing still being read is not shown: this one replaces it, even should it fail.
    if (m_reader->Reading()) {
        m_reader->Drop();
        SetStatusPanelText(0, m_countText);
    } else {
        m_countText = StatusPanelText(0);
    }

    const QString folder = WithTrailingDelimiter(Edit1->text());
    Edit1->setText(folder);
    // A folder that cannot be listed says so here, to the command that asked for it (Back
    // lists the folder it came from instead); reading its entries may take long, and is done
    // off this thread.
    CheckFolderListable(folder);
    m_navigation.Asked(historyStep);
    SetStatusPanelText(0, QStringLiteral("Reading folder..."));
    m_reader->Read(folder, m_view.sort, [this](FolderReader::Listing &listing) {
        Guarded([this, &listing] { folderRead(listing); });
    });
}

void TAppForm::folderRead(FolderReader::Listing &listing)
{
    if (!listing.error.isEmpty()) {
        SetStatusPanelText(0, m_countText); // as when the folder could not be listed at all
        ShowErrorBox(listing.error);
        return;
    }
    // The order changed while the folder was read.
    if (listing.sort != m_view.sort)
        FolderItemsModel::SortItems(listing.items, m_view.sort);
    Items->setItems(std::move(listing.items));

    for (int i = 1; i < 4; ++i)
        SetStatusPanelText(i, QString());
    folderListed(listing.folder);
    updateSelectionCommands();
    watchFolder(listing.folder, listing.readAtMs);

    ListThumbnails();
    Q_EMIT FolderListed(listing.folder);
}

bool TAppForm::ListingUnderWay() const
{
    return m_reader->Reading();
}

// Goes to the parent of the path in the box. When ParentFolderText returns the text unchanged
// there is no level above, and a folder dialog opens instead. The earlier text is kept because the
// box already holds the parent by the time a listing can fail.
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

// Returns an empty string when the dialog is cancelled, which the caller takes as "change
// nothing". A start that is not an existing folder is ignored and the dialog opens at its own
// default.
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

// Qt returns the selected indexes in no fixed order. Sorting them makes the first row the topmost
// selected one, which is the row that ListView1DblClick and Open1Click act on.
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

// Runs at each change of the selection. An item whose size comes back negative is counted but adds
// nothing: sizes of 700, -1 and 300 give 3 items and a total of 1000.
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
    // A total of 0 leaves the panel blank, as with no selection or only empty files.
    SetStatusPanelText(2, total != 0 ? FormatFileSize(total) : QString());
    updateSelectionCommands();
}

// One video among the selected items is enough to enable the command; once one is found, the
// remaining rows are no longer tested.
void TAppForm::updateSelectionCommands()
{
    bool video = false;
    for (int row : SelectedRows())
        video = video || IsVideoFile(Items->item(row).path);
    ChangeThumbnailTime1->setEnabled(video);
}

// The panel number indexes m_statusPanels directly and must be from 0 to 3; the same holds for
// SetStatusPanelText.
QString TAppForm::StatusPanelText(int panel) const
{
    return m_statusPanels[panel]->text();
}

// Panel texts should be changed through here and not on the label, so that speakStatusPanel is
// called too, after the label has its new text.
void TAppForm::SetStatusPanelText(int panel, const QString &text)
{
    m_statusPanels[panel]->setText(text);
    speakStatusPanel(panel);
}
