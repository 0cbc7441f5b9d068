#include "ui/hoverscrub.h"

#include <algorithm>

#include <QDateTime>
#include <QEvent>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QtConcurrent/QtConcurrent>

#include "thumbs/scrubframes.h"
#include "thumbs/thumbnailengine.h"
#include "ui/captiondelegate.h"
#include "ui/folderitemsmodel.h"
#include "ui/folderlistview.h"

HoverScrub::HoverScrub(QListView *view, FolderItemsModel *items, ThumbnailEngine *engine,
                       QObject *parent)
    : QObject(parent), m_view(view), m_items(items), m_engine(engine),
      m_frames(new ScrubFrames(engine->ThumbnailFolder(), this)), m_settle(new QTimer(this))
{
    // Mouse moves without a button reach the viewport only with tracking on.
    m_view->viewport()->setMouseTracking(true);
    m_view->viewport()->installEventFilter(this);
    // A scroll, a zoom or pictures coming in send many signals: the screen is looked at once
    // they have settled.
    m_settle->setSingleShot(true);
    m_settle->setInterval(60);
    connect(m_settle, &QTimer::timeout, this, &HoverScrub::AskForScreen);
    auto settle = [this] { m_settle->start(); };
    connect(m_items, &QAbstractItemModel::dataChanged, this, settle);
    connect(m_items, &QAbstractItemModel::rowsInserted, this, settle);
    connect(m_items, &QAbstractItemModel::layoutChanged, this, settle);
    connect(m_items, &QAbstractItemModel::modelReset, this, [this, settle] {
        showFrame(-1, -1);
        settle();
    });
    connect(m_items, &QAbstractItemModel::rowsRemoved, this, [this, settle] {
        showFrame(-1, -1);
        settle();
    });
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, settle);
    connect(m_view, &QAbstractItemView::iconSizeChanged, this, settle);
    connect(engine, &ThumbnailEngine::VideoInfoReady, this, settle);
    connect(engine, &ThumbnailEngine::RunFinished, this, [this] { DropUnused(); });
    // A strip that comes in under the mouse shows at once.
    connect(m_frames, &ScrubFrames::FramesReady, this, [this](const QString &path) {
        const QModelIndex under = m_view->indexAt(m_lastMouse);
        if (under.isValid() && m_items->item(under.row()).path == path)
            mouseAt(m_lastMouse);
    });
}

HoverScrub::~HoverScrub() = default;

void HoverScrub::SetEnabled(bool on)
{
    m_enabled = on;
    if (!on) {
        m_frames->SetWanted({});
        showFrame(-1, -1);
    }
    m_settle->start();
}

ScrubTile HoverScrub::Tile(int row) const
{
    if (row != m_row || m_frame < 0)
        return {};
    const QImage strip = m_frames->Strip(m_items->item(row).path);
    if (strip.isNull())
        return {};
    const int side = strip.height();
    const int count = strip.width() / side;
    if (m_stripKey != strip.cacheKey()) {
        m_stripPixmap = QPixmap::fromImage(strip);
        m_stripKey = strip.cacheKey();
    }
    ScrubTile tile;
    tile.strip = m_stripPixmap;
    tile.source = QRect(std::min(m_frame, count - 1) * side, 0, side, side);
    tile.at = (m_frame + 0.5) / count;
    return tile;
}

QList<int> HoverScrub::rowsOnScreen() const
{
    QList<int> rows = RowsOnScreen(*m_view);
    std::sort(rows.begin(), rows.end());
    return rows;
}

void HoverScrub::AskForScreen()
{
    m_settle->stop();
    if (!m_enabled || !m_engine) {
        Q_EMIT Asked(0);
        return;
    }
    // While the engine captures, the frames wait: they never take a tool or a processor from a
    // picture, and never run more tools at once than the capture setting allows.
    if (m_engine->Busy()) {
        m_settle->start(250);
        Q_EMIT Asked(0);
        return;
    }
    m_settle->setInterval(60);
    const QList<int> rows = rowsOnScreen();
    std::vector<ScrubRequest> wanted;
    for (int row : rows) {
        const FolderItemsModel::Item &item = m_items->item(row);
        // A picture on screen still to come goes first: no frames are made before it.
        if (item.isVideo() && item.state == PictureState::Pending) {
            Q_EMIT Asked(0);
            return;
        }
        if (!item.isVideo() || item.state != PictureState::Pictured)
            continue;
        const int number = m_engine->FindThumbnail(item.path);
        // A picture made before pictures kept the video's length tells it once its tooltip
        // has asked; until then the video has no frames.
        const VideoInfo info = m_items->videoInfo(item.path);
        if (number <= 0 || info.seconds <= 0)
            continue;
        wanted.push_back(
            {item.path, number, info.seconds, m_items->cellPixels(), info.codec, info.frameRate});
    }
    m_frames->SetWanted(wanted);
    Q_EMIT Asked(int(wanted.size()));
}

void HoverScrub::DropUnused()
{
    if (!m_engine)
        return;
    // Listing the folder is quick, but it is the disk: off the main thread.
    (void)QtConcurrent::run([folder = m_engine->ThumbnailFolder(),
                             numbers = m_engine->Index().Numbers(),
                             asOf = QDateTime::currentMSecsSinceEpoch()] {
        RemoveUnusedScrubFiles(folder, numbers, asOf);
    });
}

bool HoverScrub::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            m_lastMouse = static_cast<QMouseEvent *>(event)->position().toPoint();
            mouseAt(m_lastMouse);
        } else if (event->type() == QEvent::Leave) {
            m_lastMouse = QPoint(-1, -1);
            showFrame(-1, -1);
        }
    }
    return false; // the view goes on as before: hover, tooltips, drags
}

void HoverScrub::mouseAt(const QPoint &pos)
{
    const QModelIndex index = m_enabled ? m_view->indexAt(pos) : QModelIndex();
    if (!index.isValid() || !m_items->item(index.row()).isVideo()) {
        showFrame(-1, -1);
        return;
    }
    const QImage strip = m_frames->Strip(m_items->item(index.row()).path);
    const QRect square =
        CaptionDelegate::PictureSquare(m_view->visualRect(index), m_view->iconSize().height());
    if (strip.isNull() || !square.contains(pos) || square.width() <= 0) {
        showFrame(-1, -1);
        return;
    }
    const int count = strip.width() / std::max(1, strip.height());
    const int frame = std::clamp((pos.x() - square.left()) * count / square.width(), 0, count - 1);
    showFrame(index.row(), frame);
}

void HoverScrub::showFrame(int row, int frame)
{
    if (row == m_row && frame == m_frame)
        return;
    const int before = m_row;
    m_row = row;
    m_frame = frame;
    if (before >= 0 && before < m_items->count())
        m_view->viewport()->update(m_view->visualRect(m_items->index(before)));
    if (row >= 0)
        m_view->viewport()->update(m_view->visualRect(m_items->index(row)));
}
