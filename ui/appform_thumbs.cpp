#include "ui/appform.h"

#include <algorithm>

#include <QAction>
#include <QDirIterator>
#include <QImage>
#include <QInputDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>

#include "core/appglobals.h"
#include "core/folderlisting.h"
#include "core/settingsini.h"
#include "core/settingskeys.h"
#include "thumbs/captureframe.h"
#include "ui/captiondelegate.h"
#include "ui/folderitemsmodel.h"
#include "ui/hoverscrub.h"
#include "ui/thumbnailwall.h"

void TAppForm::LoadThumbnailState()
{
    // A size the capture cannot make (no number, 0, 100000) would leave every new video without
    // a picture: the default stands in for it.
    const QString stored = SettingsIni->ReadString(
        QStringLiteral("Settings"), QStringLiteral("ThumbnailSize"), QStringLiteral("128"));
    ThumbnailSize = IsThumbnailSize(stored) ? QString::number(WholeNumberOr(stored, 128))
                                            : QStringLiteral("128");
    ThumbnailTime = QStringLiteral("0");
    Thumbnails = new ThumbnailEngine(DataFolder, this);
    Thumbnails->Load();
    const int limit = WholeNumberOr(
        SettingsIni->ReadString(SettingsKeys::Section, SettingsKeys::ThumbnailLimit, QString()),
        ThumbnailIndexList::kMaxLines);
    Thumbnails->SetThumbnailLimit(limit >= 1 ? limit : ThumbnailIndexList::kMaxLines);
    connectThumbnails();
}

void TAppForm::connectThumbnails()
{
    m_wall = new ThumbnailWall(Thumbnails, Items, ListView1, &m_view, this);
    connect(m_wall, &ThumbnailWall::LookAgain, this, [this] { ListThumbnails(); });
    connect(Thumbnails, &ThumbnailEngine::RunFinished, this, &TAppForm::thumbnailRunFinished);
    // The engine tells only the time of the listing on screen (or of a remake under it).
    connect(Thumbnails, &ThumbnailEngine::ShownRunFinished, this, [this](const QString &elapsed) {
        SetStatusPanelText(3, QStringLiteral("Elapsed Time: ") + elapsed + QStringLiteral(" sec"));
    });
    connect(Thumbnails, &ThumbnailEngine::RunFailed, this,
            [this](quint64, const QString &error) { MyThreadTerminate(error); });
    // Only the listing on screen counts its progress.
    connect(Thumbnails, &ThumbnailEngine::Progress, this, [this](quint64, int done, int total) {
        if (done < total)
            SetStatusPanelText(3, QStringLiteral("%1 / %2").arg(done).arg(total));
    });
    // The frames of the videos on screen, drawn in their pictures' place under the mouse.
    Scrub = new HoverScrub(ListView1, Items, Thumbnails, this);
    Scrub->SetEnabled(HoverScrub1->isChecked());
    connect(HoverScrub1, &QAction::toggled, Scrub, &HoverScrub::SetEnabled);
    static_cast<CaptionDelegate *>(ListView1->itemDelegate())
        ->SetTileSource([scrub = Scrub](int row) { return scrub->Tile(row); });
}

QString TAppForm::CaptureSize() const
{
    const int size = std::max(WholeNumberOr(ThumbnailSize, 128), CellPixels());
    return QString::number(std::clamp(size, kSmallestThumbnailSize, kLargestThumbnailSize));
}

void TAppForm::StartThumbnailWorker(bool onlySelected, const QStringList &changed)
{
    if (onlySelected)
        RemakeSelectedThumbnails();
    else
        ListThumbnails(changed);
}

ThumbnailWall::Request TAppForm::thumbnailRequest() const
{
    return ThumbnailWall::Request{CaptureSize(), CellPixels(), EnableMultiThreading1->isChecked()};
}

void TAppForm::ListThumbnails(const QStringList &changed)
{
    m_wall->List(thumbnailRequest(), changed, m_reordering);
}

void TAppForm::RemakeSelectedThumbnails()
{
    QStringList selected;
    for (int row : SelectedRows())
        if (IsVideoFile(Items->item(row).path))
            selected << Items->item(row).path;
    m_wall->Remake(thumbnailRequest(), selected, ThumbnailTime);
}

void TAppForm::ListOrderChanged()
{
    // The engine's queue is the shown videos in their new order; pictures already made stay.
    m_reordering = true;
    ListThumbnails();
    m_reordering = false;
}

void TAppForm::thumbnailRunFinished(quint64, const QString &elapsed)
{
    // A run whose final step failed has told its error; the time it chose stays.
    if (!elapsed.isEmpty())
        ThumbnailTime = QStringLiteral("0");
}

// ---- the thumbnail index

int TAppForm::FindThumbnail(const QString &videoPath)
{
    return Thumbnails->FindThumbnail(videoPath);
}

QString TAppForm::ThumbnailFolder() const
{
    return DataFolder + QStringLiteral("temp/");
}

void TAppForm::MyThreadTerminate(const QString &errorText)
{
    if (!AppRunning)
        return;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("ERROR"), errorText, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText); // an error names files, and a file name may hold markup
    box.exec();
}

// ---- the thumbnail commands: size, time and limit

void TAppForm::ChangeThumbnailSize1Click()
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(this, QStringLiteral("Change Thumbnail Size"),
                              QStringLiteral("Please enter thumbnail size (pixels):"),
                              QLineEdit::Normal, ThumbnailSize, &ok);
    if (!ok)
        return;
    // A size the capture cannot make is refused here, where the user can see why, rather than
    // leaving every new video without a picture.
    const int size = WholeNumberOr(text.trimmed(), 0);
    if (size < kSmallestThumbnailSize || size > kLargestThumbnailSize) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Change Thumbnail Size"),
                        QStringLiteral("The thumbnail size must be a whole number of pixels from "
                                       "%1 to %2.")
                            .arg(kSmallestThumbnailSize)
                            .arg(kLargestThumbnailSize),
                        QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return;
    }
    ThumbnailSize = QString::number(size);
    // Only its own key: another copy's VideoNo or size written meanwhile stays.
    UpdateSettingsKeys(*SettingsIni, {{QStringLiteral("ThumbnailSize"), ThumbnailSize}});
}

void TAppForm::ChangeThumbnailTime1Click()
{
    updateSelectionCommands();
    if (!ChangeThumbnailTime1->isEnabled())
        return; // no video selected: the command is greyed out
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
    RemakeSelectedThumbnails();
}

void TAppForm::ChangeThumbnailLimit1Click()
{
    // What the cache holds on disk now: its pictures.
    qint64 bytes = 0;
    int files = 0;
    QDirIterator pictures(ThumbnailFolder(), {QStringLiteral("*.png")}, QDir::Files);
    while (pictures.hasNext()) {
        pictures.next();
        bytes += pictures.fileInfo().size();
        ++files;
    }
    bool ok = false;
    const QString text = QInputDialog::getText(
        this, QStringLiteral("Change Thumbnail Limit"),
        QStringLiteral("The thumbnail cache holds %1 pictures in %2.\n"
                       "Please enter how many thumbnails to keep:")
            .arg(files)
            .arg(FormatFileSize(bytes)),
        QLineEdit::Normal, QString::number(Thumbnails->ThumbnailLimit()), &ok);
    if (!ok)
        return;
    int limit = WholeNumberOr(text, ThumbnailIndexList::kMaxLines);
    if (limit < 1)
        limit = ThumbnailIndexList::kMaxLines;
    Thumbnails->SetThumbnailLimit(limit);
    UpdateSettingsKeys(*SettingsIni, {{SettingsKeys::ThumbnailLimit, QString::number(limit)}});
}
