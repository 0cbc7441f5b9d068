#include "ui/appform.h"

#include <algorithm>

#include <QAction>
#include <QImage>
#include <QInputDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>

#include "core/appglobals.h"
#include "ui/folderitemsmodel.h"
#include "core/settingsini.h"
#include "thumbs/captureframe.h"

namespace {

QString thumbnailIndexFile()
{
    return DataFolder + QStringLiteral("thumbnails.txt");
}

QString failedCapturesFile()
{
    return DataFolder + QStringLiteral("capturefailures.txt");
}

} // namespace

void TAppForm::LoadThumbnailState()
{
    VideoNo = SettingsIni->ReadInteger(QStringLiteral("Settings"), QStringLiteral("VideoNo"), 0);
    ThumbnailSize = SettingsIni->ReadString(QStringLiteral("Settings"),
                                            QStringLiteral("ThumbnailSize"), QStringLiteral("128"));
    ThumbnailTime = QStringLiteral("0");
    LoadThumbnailIndex();
    m_failedCaptures.Load(failedCapturesFile());
}

void TAppForm::SaveFailedCaptures()
{
    m_failedCaptures.Save(failedCapturesFile());
}

void TAppForm::StartThumbnailWorker(bool onlySelected)
{
    TThumbnailer::Start(this, onlySelected);
}

// ---- the thumbnail index

void TAppForm::LoadThumbnailIndex()
{
    ThumbnailIndex.Load(thumbnailIndexFile());
}

int TAppForm::FindThumbnail(const QString &videoPath)
{
    return ThumbnailIndex.Lookup(videoPath);
}

void TAppForm::AddThumbnail(const QString &videoPath, const QString &number)
{
    ThumbnailIndex.Add(videoPath, number);
}

void TAppForm::RemoveThumbnail(const QString &videoPath)
{
    ThumbnailIndex.Remove(videoPath, ThumbnailFolder());
}

void TAppForm::PurgeOldThumbnails()
{
    ThumbnailIndex.Purge(ThumbnailFolder());
}

void TAppForm::SaveThumbnailIndex()
{
    ThumbnailIndex.Save(thumbnailIndexFile());
}

QString TAppForm::ThumbnailFolder() const
{
    return DataFolder + QStringLiteral("temp/");
}

int TAppForm::TakeNextVideoNo()
{
    VideoNo += 1;
    return VideoNo;
}

void TAppForm::StoreVideoNo()
{
    SettingsIni->WriteInteger(QStringLiteral("Settings"), QStringLiteral("VideoNo"), VideoNo);
    SettingsIni->UpdateFile();
}

// ---- the list, as the workers see it

quint64 TAppForm::ListingGeneration() const
{
    return Items->generation();
}

int TAppForm::ListedItemCount() const
{
    return Items->count();
}

QString TAppForm::ListedItemPath(int row) const
{
    return Items->item(row).path;
}

bool TAppForm::ListedItemSelected(int row) const
{
    return ListView1->selectionModel()->isSelected(Items->index(row));
}

void TAppForm::ShowItemThumbnail(int row, const QImage &picture)
{
    const int position = Items->appendPicture(picture);
    Items->setPictureIndex(row, position);
}

void TAppForm::ShowElapsedTime(const QString &text)
{
    SetStatusPanelText(3, text);
}

bool TAppForm::MultiThreadingEnabled() const
{
    return EnableMultiThreading1->isChecked();
}

void TAppForm::MyThreadTerminate(TThumbnailer *Sender)
{
    if (!AppRunning || !Sender->HasError())
        return;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("ERROR"), Sender->ErrorText(),
                    QMessageBox::Ok);
    box.exec();
}

// ---- the two thumbnail commands

void TAppForm::ChangeThumbnailSize1Click()
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(this, QStringLiteral("Change Thumbnail Size"),
                              QStringLiteral("Please enter thumbnail size (pixels):"),
                              QLineEdit::Normal, ThumbnailSize, &ok);
    if (!ok)
        return;
    int size = WholeNumberOr(text, 128);
    if (size < 1)
        size = 128;
    ThumbnailSize = QString::number(size);
    SettingsIni->WriteString(QStringLiteral("Settings"), QStringLiteral("ThumbnailSize"),
                             ThumbnailSize);
    SettingsIni->UpdateFile();
}

void TAppForm::ChangeThumbnailTime1Click()
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(this, QStringLiteral("Change Thumbnail Time"),
                              QStringLiteral("Please enter thumbnail time (seconds):"),
                              QLineEdit::Normal, ThumbnailTime, &ok);
    if (!ok)
        return;
    // A negative time is a time the tool refuses, and the selected videos would lose their
    // thumbnails for nothing: it counts as the start of the video.
    const int seconds = std::clamp(WholeNumberOr(text, 0), 0, 9999);
    ThumbnailTime = QString::number(seconds);
    StartThumbnailWorker(true);
}
