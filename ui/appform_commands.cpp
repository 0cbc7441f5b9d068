#include "ui/appform.h"
#include "thumbs/exitpolicy.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QListView>

#include "core/appglobals.h"
#include "core/filepath.h"
#include "ui/captioneddialog.h"
#include "ui/folderitemsmodel.h"
#include "lang/language.h"
#include "platform/clipboard.h"
#include "platform/desktop.h"
#include "platform/filetree.h"
#include "platform/trash.h"

namespace {

// Only the main window's two confirmations are translated; both ask Yes or No.
bool ConfirmedWithYes(const QString &question)
{
    return CaptionedMessageDlg(
               TranslateText(question), QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
               {TranslateText(QStringLiteral("Yes")), TranslateText(QStringLiteral("No"))},
               TranslateText(QStringLiteral("Confirmation"))) == mrYes;
}

// The product name as it appears in the addresses of the maker's pages: ASCII letters in lower
// case, spaces as "-".
QString ProductSlug(const QString &product)
{
    QString slug = product;
    for (QChar &c : slug) {
        if (c == u' ')
            c = u'-';
        else if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return slug;
}

// Sub-item 0 of every selected item, in list order.
QStringList SelectedPaths(const TAppForm &form)
{
    QStringList paths;
    for (int row : form.SelectedRows())
        paths << form.Items->item(row).path;
    return paths;
}

} // namespace

void TAppForm::Open1Click()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    const QString path = Items->item(rows.front()).path;
    const PathKind kind = KindOfPath(path);
    if (kind == PathKind::Folder) {
        Edit1->setText(path);
        Button1Click();
    } else if (kind == PathKind::Other) {
        OpenDocumentPath(path);
    }
}

void TAppForm::ShowinExplorer1Click()
{
    // One call for every selected entry: the file manager opens one window per folder.
    RevealInFileManager(SelectedPaths(*this));
}

void TAppForm::Refresh1Click()
{
    Button1Click();
}

void TAppForm::SelectAll1Click()
{
    SelectAllItems();
}

void TAppForm::CopyFilestoClipboard1Click()
{
    const QStringList paths = SelectedPaths(*this);
    if (paths.isEmpty())
        return; // the clipboard keeps what it held
    FileListToClipboard(paths);
}

void TAppForm::Delete1Click()
{
    // Asked even when nothing is selected; Yes then only lists the folder again.
    if (!ConfirmedWithYes(QStringLiteral("Send to Recycle Bin?")))
        return;
    // An entry that cannot be trashed stays where it is, and the next one is tried.
    for (const QString &path : SelectedPaths(*this))
        SendToRecycleBin(path);
    Button1Click();
}

void TAppForm::Properties1Click()
{
    ShowFileProperties(SelectedPaths(*this));
}

void TAppForm::Exit1Click()
{
    // No close query, and no waiting for thumbnail workers: they end with the process, and the
    // capture tools with everything they started.
    EndProgramIfThumbnailsBusy();
    EndProgramAtOnce(0);
}

void TAppForm::EnableMultiThreading1Click()
{
    // The action is checkable and has already toggled its mark when this runs; a thumbnail
    // worker reads the mark when it begins. settings.ini keeps it for the next start.
    RememberMultiThreading();
}

void TAppForm::ResettoDefaults1Click()
{
    if (!ConfirmedWithYes(QStringLiteral("Restart Application?")))
        return;
    QFile::remove(DataFolder + QStringLiteral("settings.ini"));
    QFile::remove(DataFolder + QStringLiteral("thumbnails.txt"));
    QFile::remove(DataFolder + QStringLiteral("capturefailures.txt"));
    // Throws "The specified path was not found" when there is no thumbnail folder: the program
    // then stays, without its settings.
    RemoveFolderTree(ThumbnailFolder());
    // The new copy starts from the defaults: the settings in memory are never written back, and
    // no waiting event is handled between here and the end, so a thumbnail worker's pending
    // step cannot write settings.ini or thumbnails.txt again.
    StartProgramDetached(ProgramFilePath());
    EndProgramIfThumbnailsBusy();
    EndProgramAtOnce(0);
}

void TAppForm::Help2Click()
{
    OpenWebAddress(MakerHomePage() + QStringLiteral("help/") + ProductSlug(ProductName) +
                   QStringLiteral("/"));
}
