#include "ui/thumbnailwall.h"

#include <algorithm>
#include <utility>

#include <QCursor>
#include <QListView>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QToolTip>

#include "thumbs/thumbnailengine.h"
#include "ui/captiondelegate.h"
#include "ui/folderitemsmodel.h"
#include "ui/folderlistview.h"
#include "ui/folderviewstate.h"
#include "ui/wallpictures.h"

ThumbnailWall::ThumbnailWall(ThumbnailEngine *engine, FolderItemsModel *items, QListView *view,
                             const FolderViewState *shown, QObject *parent)
    : QObject(parent), m_engine(engine), m_items(items), m_view(view), m_shown(shown),
      m_visibleTimer(new QTimer(this))
{
    connectEngine();
    // Scrolling brings the videos that come into view to the front of the queue.
    m_visibleTimer->setSingleShot(true);
    m_visibleTimer->setInterval(30);
    connect(m_visibleTimer, &QTimer::timeout, this, &ThumbnailWall::prioritizeVisible);
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, m_visibleTimer,
            qOverload<>(&QTimer::start));
}

void ThumbnailWall::connectEngine()
{
    // A picture of a video that this listing does not show is in the cache, and that is all.
    connect(m_engine, &ThumbnailEngine::PictureReady, this,
            [this](const QString &videoPath, const QImage &picture) {
                if (const int row = m_items->rowOfPath(videoPath); row >= 0)
                    m_items->setPicture(row, picture);
            });
    // A video's tooltip asks the engine what the video is; the answer comes with its picture or
    // later.
    m_items->setInfoAsker([this](const QString &videoPath) { m_engine->AskVideoInfo(videoPath); });
    connect(m_engine, &ThumbnailEngine::VideoInfoReady, this,
            [this](const QString &videoPath, const VideoInfo &info) {
                if (const int row = m_items->rowOfPath(videoPath); row >= 0) {
                    m_items->setVideoInfo(row, info);
                    showVideoInfo(videoPath);
                }
            });
    // A video the tool cannot make a picture of shows the "cannot be read" picture, not the
    // film that says "not yet"; a picture it had stays.
    connect(m_engine, &ThumbnailEngine::VideoBroken, this,
            [this](const QString &videoPath, VideoFault fault) {
                const int row = m_items->rowOfPath(videoPath);
                if (row >= 0 && m_items->item(row).state == PictureState::Pending)
                    m_items->setUnreadable(row, fault);
            });
    // Pictures let go are read back from the cache's files.
    m_items->pictures().setPictureFile([this](const QString &videoPath) {
        const int number = m_engine->FindThumbnail(videoPath);
        return number > 0 ? ThumbnailIndexList::PngPathOf(QString::number(number),
                                                          m_engine->ThumbnailFolder())
                          : QString();
    });
    // A picture gone from the cache meanwhile is looked for again, as a sort would.
    connect(m_items, &FolderItemsModel::PicturesLost, this, [this] {
        if (std::exchange(m_lookAgain, true))
            return;
        QTimer::singleShot(0, this, [this] {
            m_lookAgain = false;
            if (m_items->count() > 0)
                Q_EMIT LookAgain();
        });
    });
}

void ThumbnailWall::showVideoInfo(const QString &videoPath)
{
    // A tooltip shown meanwhile over that video is shown again with what it now knows.
    const QPoint cursor = m_view->viewport()->mapFromGlobal(QCursor::pos());
    const QModelIndex hovered = m_view->indexAt(cursor);
    if (QToolTip::isVisible() && hovered.isValid() &&
        hovered.row() == m_items->rowOfPath(videoPath))
        QToolTip::showText(QCursor::pos(),
                           PlainToolTipText(hovered.data(Qt::ToolTipRole).toString()),
                           m_view->viewport(), m_view->visualRect(hovered));
}

void ThumbnailWall::List(const Request &request, const QStringList &changed, bool reordering)
{
    m_engine->SetMultiThreading(request.multiThreading);
    m_engine->SetPictureCell(request.cellPixels);
    KeepFolderInCache();
    m_engine->List(listedVideos() + changed, request.captureSize, reordering);
    m_listedCellPixels = request.cellPixels;
    prioritizeVisible();
}

void ThumbnailWall::Remake(const Request &request, const QStringList &videos, const QString &time)
{
    m_engine->SetMultiThreading(request.multiThreading);
    m_engine->SetPictureCell(request.cellPixels);
    m_engine->Remake(videos, time, request.captureSize);
}

void ThumbnailWall::KeepFolderInCache()
{
    m_engine->KeepInCache(folderVideos());
}

QStringList ThumbnailWall::listedVideos() const
{
    QStringList videos;
    // The videos shown that have no picture yet, or one with fewer pixels than the cell shows:
    // a filter or a sort hands in only those.
    for (int row = 0; row < m_items->count(); ++row) {
        if (!m_shown->Shown(row))
            continue;
        const FolderItemsModel::Item &item = m_items->item(row);
        if (item.isVideo() &&
            (item.state == PictureState::Pending ||
             (item.state == PictureState::Pictured && item.pictureSide < m_items->cellPixels())))
            videos << item.path;
    }
    return videos;
}

QStringList ThumbnailWall::folderVideos() const
{
    QStringList videos;
    for (int row = 0; row < m_items->count(); ++row)
        if (m_items->item(row).isVideo() && m_items->item(row).state != PictureState::Unreadable)
            videos << m_items->item(row).path;
    return videos;
}

void ThumbnailWall::prioritizeVisible()
{
    QStringList visible;
    for (int row : RowsOnScreen(*m_view))
        visible << m_items->item(row).path;
    if (!visible.isEmpty())
        m_engine->Prioritize(visible);
}
