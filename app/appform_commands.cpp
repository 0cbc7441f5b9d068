/*
 * Runs the form's commands; opening a folder and refreshing both end in Button1Click, which takes
 * its folder from Edit1.
 */
#include "app/appform.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>

#include "app/folderitemsmodel.h"
#include "platform/desktop.h"

void TAppForm::Open1Click()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    // Only the first returned row counts: with rows 4 and 7, item 4 opens and 7 is ignored.
    const QString path = Items->item(rows.front()).path;
    const QFileInfo info(path);
    if (info.isDir()) {
        Edit1->setText(path);
        Button1Click();
    } else if (info.exists()) {
        // A path that no longer exists reaches neither branch, so nothing opens.
        OpenDocumentPath(path);
    }
}

void TAppForm::ShowinExplorer1Click() {}

void TAppForm::Refresh1Click()
{
    Button1Click();
}

void TAppForm::SelectAll1Click()
{
    SelectAllItems();
}

void TAppForm::CopyFilestoClipboard1Click() {}

void TAppForm::Delete1Click() {}

void TAppForm::Properties1Click() {}

void TAppForm::Exit1Click()
{
    QApplication::exit(0);
}

void TAppForm::EnableMultiThreading1Click() {}

void TAppForm::ResettoDefaults1Click() {}

void TAppForm::Help2Click() {}
