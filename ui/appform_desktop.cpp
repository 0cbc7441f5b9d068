#include "ui/appform.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>

#include "ui/errorbox.h"
#include "ui/foldercompleter.h"
#include "ui/folderitemsmodel.h"
#include "ui/folderlistview.h"

// What a desktop user expects of the main window besides the described commands: the usual keys
// of a file list, dragging files out, dropping folders in, and names for screen readers.

void TAppForm::setUpDesktopHabits()
{
    auto *list = static_cast<FolderListView *>(ListView1);
    // A static icon list turns dragging and dropping off; files drag out and folders drop in.
    list->setDragEnabled(true);
    list->setAcceptDrops(true);
    list->viewport()->setAcceptDrops(true);
    list->SelectedPaths = [this] {
        QStringList paths;
        for (int row : SelectedRows())
            paths << Items->item(row).path;
        return paths;
    };
    connect(list, &FolderListView::folderDropped, this, [this](const QString &folder) {
        Guarded([this, folder] { ListDroppedFolder(folder); });
    });
    AcceptFolderDrops(Edit1, [this](const QString &folder) {
        Guarded([this, folder] { ListDroppedFolder(folder); });
    });
    // Typing a folder offers the sub-folders of what is typed, read off the window's thread.
    new FolderCompleter(Edit1);

    // The main window's texts stay English, and so do the names a screen reader reads out.
    ButtonBack->setAccessibleName(QStringLiteral("Up one level"));
    ButtonBack->setAccessibleDescription(QStringLiteral("Lists the folder above this one"));
    Edit1->setAccessibleName(QStringLiteral("Folder"));
    Edit1->setAccessibleDescription(
        QStringLiteral("The folder listed below; type a folder and press Enter to list it"));
    Button3->setAccessibleName(QStringLiteral("Select folder"));
    Button3->setAccessibleDescription(QStringLiteral("Picks a folder with a dialog"));
    Button1->setAccessibleName(QStringLiteral("Go"));
    Button1->setAccessibleDescription(QStringLiteral("Lists the folder in the folder box"));
    ListView1->setAccessibleName(QStringLiteral("Folder contents"));
    ListView1->setAccessibleDescription(
        QStringLiteral("The sub-folders and files of the folder, with video thumbnails"));
    for (int i = 0; i < 4; ++i)
        speakStatusPanel(i);
}

void TAppForm::speakStatusPanel(int panel)
{
    // A screen reader reads a label's accessible name instead of its text: the name leads and
    // the shown text follows, and both change together.
    static const char *const panelNames[] = {"Items", "Selected items", "Size of the selection",
                                             "Thumbnail time"};
    const QString name = QLatin1String(panelNames[panel]);
    const QString text = m_statusPanels[panel]->text();
    m_statusPanels[panel]->setAccessibleName(text.isEmpty() ? name
                                                            : name + QStringLiteral(": ") + text);
}

bool TAppForm::ListView1KeyDown(QKeyEvent *key)
{
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    const int code = key->key();
    const bool plain = modifiers == Qt::NoModifier;
    if (key->matches(QKeySequence::SelectAll)) {
        SelectAllItems();
    } else if (code == Qt::Key_Return || code == Qt::Key_Enter) {
        Guarded([this] { Open1Click(); });
    } else if (code == Qt::Key_Backspace || (code == Qt::Key_Up && modifiers == Qt::AltModifier)) {
        Guarded([this] { ButtonBackClick(); });
    } else if (code == Qt::Key_Delete && plain) {
        Guarded([this] { Delete1Click(); });
    } else if (code == Qt::Key_F5 && plain) {
        Guarded([this] { Refresh1Click(); });
    } else if (key->matches(QKeySequence::Copy)) {
        // The files, as the menu's Copy puts them, not the names as text.
        Guarded([this] { CopyFilestoClipboard1Click(); });
    } else if (code == Qt::Key_Menu || (code == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
        ShowListMenuAtCurrentItem();
    } else {
        return false;
    }
    return true;
}

void TAppForm::ShowListMenuAtCurrentItem()
{
    QPoint at(0, 0);
    const QModelIndex current = ListView1->currentIndex();
    if (current.isValid()) {
        const QRect item = ListView1->visualRect(current);
        if (ListView1->viewport()->rect().intersects(item))
            at = item.center();
    }
    PopupMenu1->popup(ListView1->viewport()->mapToGlobal(at));
}

void TAppForm::ListDroppedFolder(const QString &folder)
{
    if (folder.isEmpty())
        return;
    Edit1->setText(folder);
    Button1Click();
}
