#include "ui/appform.h"

#include <algorithm>
#include <utility>

#include <QAction>
#include <QCursor>
#include <QDirIterator>
#include <QImage>
#include <QInputDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>

#include "core/appglobals.h"
#include "core/folderlisting.h"
#include "core/settingsini.h"
#include "core/settingskeys.h"
#include "thumbs/captureframe.h"
#include "ui/captiondelegate.h"
#include "ui/folderitemsmodel.h"
#include "ui/hoverscrub.h"
#include "ui/wallpictures.h"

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
    connect(Thumbnails, &ThumbnailEngine::PictureReady, this, &TAppForm::showThumbnail);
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
    connectVideoFacts();
    connectWallPictures();
}

void TAppForm::connectVideoFacts()
{
    // A video's tooltip asks the engine what the video is; the answer comes with its picture or
    // later, and a tooltip shown meanwhile over that video is shown again with it.
    Items->setInfoAsker([this](const QString &videoPath) { Thumbnails->AskVideoInfo(videoPath); });
    connect(Thumbnails, &ThumbnailEngine::VideoInfoReady, this,
            [this](const QString &videoPath, const VideoInfo &info) {
                const int row = Items->rowOfPath(videoPath);
                if (row < 0)
                    return;
                Items->setVideoInfo(row, info);
                const QPoint cursor = ListView1->viewport()->mapFromGlobal(QCursor::pos());
                const QModelIndex hovered = ListView1->indexAt(cursor);
                if (QToolTip::isVisible() && hovered.isValid() && hovered.row() == row)
                    QToolTip::showText(QCursor::pos(),
                                       PlainToolTipText(hovered.data(Qt::ToolTipRole).toString()),
                                       ListView1->viewport(), ListView1->visualRect(hovered));
            });
    // A video the tool cannot make a picture of shows the "cannot be read" picture, not the
    // film that says "not yet"; a picture it had stays.
    connect(Thumbnails, &ThumbnailEngine::VideoBroken, this,
            [this](const QString &videoPath, VideoFault fault) {
                const int row = Items->rowOfPath(videoPath);
                if (row >= 0 && Items->item(row).state == PictureState::Pending)
                    Items->setUnreadable(row, fault);
            });
}

void TAppForm::connectWallPictures()
{
    // Pictures let go are read back from the cache's files.
    Items->pictures().setPictureFile([this](const QString &videoPath) {
        const int number = Thumbnails->FindThumbnail(videoPath);
        return number > 0
                   ? ThumbnailIndexList::PngPathOf(QString::number(number), ThumbnailFolder())
                   : QString();
    });
    // A picture gone from the cache meanwhile is looked for again, as a sort would.
    connect(Items, &FolderItemsModel::PicturesLost, this, [this] {
        if (std::exchange(m_lookAgain, true))
            return;
        QTimer::singleShot(0, this, [this] {
            m_lookAgain = false;
            if (Items->count() > 0)
                ListThumbnails();
        });
    });
    // Scrolling brings the videos that come into view to the front of the queue; the timer
    // gathers a scroll's many steps into one.
    m_visibleTimer = new QTimer(this);
    m_visibleTimer->setSingleShot(true);
    m_visibleTimer->setInterval(30);
    connect(m_visibleTimer, &QTimer::timeout, this, &TAppForm::prioritizeVisibleItems);
    connect(ListView1->verticalScrollBar(), &QScrollBar::valueChanged, m_visibleTimer,
            qOverload<>(&QTimer::start));
    // The frames of the videos on screen, drawn in their pictures' place under the mouse.
    Scrub = new HoverScrub(ListView1, Items, Thumbnails, this);
    Scrub->SetEnabled(HoverScrub1->isChecked());
    connect(HoverScrub1, &QAction::toggled, Scrub, &HoverScrub::SetEnabled);
    static_cast<CaptionDelegate *>(ListView1->itemDelegate())
        ->SetTileSource([scrub = Scrub](int row) { return scrub->Tile(row); });
}

QStringList TAppForm::listedVideos() const
{
    QStringList videos;
    // The videos shown that have no picture yet, or one with fewer pixels than the cell shows:
    // a filter or a sort hands in only those.
    for (int row = 0; row < Items->count(); ++row) {
        if (!ItemShown(row))
            continue;
        const FolderItemsModel::Item &item = Items->item(row);
        if (item.isVideo() &&
            (item.state == PictureState::Pending ||
             (item.state == PictureState::Pictured && item.pictureSide < Items->cellPixels())))
            videos << item.path;
    }
    return videos;
}

QStringList TAppForm::folderVideos() const
{
    QStringList videos;
    for (int row = 0; row < Items->count(); ++row)
        if (Items->item(row).isVideo() && Items->item(row).state != PictureState::Unreadable)
            videos << Items->item(row).path;
    return videos;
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

void TAppForm::ListThumbnails(const QStringList &changed)
{
    Thumbnails->SetMultiThreading(EnableMultiThreading1->isChecked());
    Thumbnails->SetPictureCell(CellPixels());
    Thumbnails->KeepInCache(folderVideos());
    Thumbnails->List(listedVideos() + changed, CaptureSize(), m_reordering);
    m_listedCellPixels = CellPixels();
    prioritizeVisibleItems();
}

void TAppForm::RemakeSelectedThumbnails()
{
    Thumbnails->SetMultiThreading(EnableMultiThreading1->isChecked());
    Thumbnails->SetPictureCell(CellPixels());
    QStringList selected;
    for (int row : SelectedRows())
        if (IsVideoFile(Items->item(row).path))
            selected << Items->item(row).path;
    Thumbnails->Remake(selected, ThumbnailTime, CaptureSize());
}

void TAppForm::ListOrderChanged()
{
    // The engine's queue is the shown videos in their new order; pictures already made stay.
    m_reordering = true;
    ListThumbnails();
    m_reordering = false;
}

void TAppForm::prioritizeVisibleItems()
{
    // Every cell the viewport shows, found by probing its grid.
    const QRect area = ListView1->viewport()->rect();
    const QSize grid = ListView1->gridSize().isValid() ? ListView1->gridSize() : QSize(150, 190);
    QStringList visible;
    QSet<int> seen;
    for (int y = area.top() + 2; y < area.bottom(); y += std::max(1, grid.height() / 2))
        for (int x = area.left() + 2; x < area.right(); x += std::max(1, grid.width() / 2)) {
            const QModelIndex index = ListView1->indexAt(QPoint(x, y));
            if (index.isValid() && !seen.contains(index.row())) {
                seen.insert(index.row());
                visible << Items->item(index.row()).path;
            }
        }
    if (!visible.isEmpty())
        Thumbnails->Prioritize(visible);
}

void TAppForm::showThumbnail(const QString &videoPath, const QImage &picture)
{
    // A picture of a video that this listing does not show is in the cache, and that is all.
    const int row = Items->rowOfPath(videoPath);
    if (row < 0)
        return;
    Items->setPicture(row, picture);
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
