#include "ui/appform.h"

#include <algorithm>
#include <climits>

#include <QAction>
#include <QImage>
#include <QInputDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>

#include "core/apperror.h"
#include "core/appglobals.h"
#include "ui/folderitemsmodel.h"
#include "core/settingsini.h"
#include "thumbs/captureframe.h"
#include "core/datafolderlock.h"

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
    // A VideoNo that is no whole number, or a negative one, counts as 0: the next number then
    // starts above the index's largest (TakeNextVideoNo).
    VideoNo = std::max(
        0, SettingsIni->ReadInteger(QStringLiteral("Settings"), QStringLiteral("VideoNo"), 0));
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
    // Another copy of the program may have saved the index since: its numbers count.
    ThumbnailIndex.Refresh(thumbnailIndexFile());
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
    DataFolderLock lock(DataFolder);
    ThumbnailIndex.SaveMerged(thumbnailIndexFile(), ThumbnailFolder());
    m_shownWriteError.clear(); // the next failure is news again
}

QString TAppForm::ThumbnailFolder() const
{
    return DataFolder + QStringLiteral("temp/");
}

int TAppForm::TakeNextVideoNo()
{
    // Above VideoNo and above every number of the index: a VideoNo that fell behind (settings.ini
    // replaced or its write failed after the index was saved) must never hand out a number whose
    // picture is still in use. Every copy of the program that shares the data folder also counts
    // on from the number the settings file holds, and writes the number it took back at once.
    DataFolderLock lock(DataFolder);
    ThumbnailIndex.Refresh(thumbnailIndexFile());
    int last = std::max({VideoNo, storedVideoNo(), ThumbnailIndex.LargestNumber()});
    if (last == INT_MAX) {
        // The numbers ran out: they start again above the index's largest, or take a number
        // no line uses when a line holds the largest one.
        last = ThumbnailIndex.LargestNumber();
        if (last == INT_MAX) {
            QSet<int> capturing;
            for (const auto &job : std::as_const(Captures().inFlight))
                capturing.insert(job->number);
            last = ThumbnailIndex.FirstUnusedNumber(capturing) - 1;
        }
    }
    VideoNo = last + 1;
    writeVideoNo();
    return VideoNo;
}

void TAppForm::StoreVideoNo()
{
    DataFolderLock lock(DataFolder);
    VideoNo = std::max(VideoNo, storedVideoNo());
    writeVideoNo();
}

int TAppForm::storedVideoNo() const
{
    try {
        const IniStore stored(SettingsIni->fileName());
        return stored.ReadInteger(QStringLiteral("Settings"), QStringLiteral("VideoNo"), 0);
    } catch (const AppError &) {
        return 0; // an unreadable file is replaced by this copy's
    }
}

void TAppForm::writeVideoNo()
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
    // A file that cannot be written fails every run alike (a full disk): it is told once, until
    // a save succeeds again.
    if (Sender->ErrorText() == m_shownWriteError)
        return;
    if (Sender->ErrorText().startsWith(QStringLiteral("Cannot create file ")))
        m_shownWriteError = Sender->ErrorText();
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
