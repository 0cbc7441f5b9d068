/*
 * Carries drags out of the icon list and turns drops into a folder to list. Drops on the view and
 * on boxes given the filter both pass through takeDrop, which accepts only data that DroppedFolder
 * can resolve. The folder is then worked out again from the same data and handed on, by the
 * folderDropped signal or by a callback. RowsOnScreen stands apart and only reads the view's
 * geometry.
 */
#include "ui/folderlistview.h"

#include <algorithm>

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QSet>
#include <QUrl>

#include "core/startfolder.h"
#include "platform/clipboard.h"

namespace {

// A drop here only lists a folder, so it is taken as a copy or a link, never as a move: a file
// manager must not delete what was dropped.
bool takeDrop(QDropEvent *event)
{
    if (DroppedFolder(event->mimeData()).isEmpty())
        return false;
    if (event->possibleActions() & Qt::CopyAction)
        event->setDropAction(Qt::CopyAction);
    else if (event->possibleActions() & Qt::LinkAction)
        event->setDropAction(Qt::LinkAction);
    else
        return false;
    event->accept();
    return true;
}

// Returning true ends the event here, so the box never sees a folder drag; false leaves it to the
// box's own handling. As the box's child, the filter is deleted with it.
class FolderDropFilter : public QObject
{
public:
    FolderDropFilter(QWidget *box, std::function<void(const QString &)> onFolder)
        : QObject(box), m_onFolder(std::move(onFolder))
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
            return takeDrop(static_cast<QDropEvent *>(event));
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            if (!takeDrop(drop))
                return false;
            m_onFolder(DroppedFolder(drop->mimeData()));
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    std::function<void(const QString &)> m_onFolder;
};

} // namespace

QString DroppedFolder(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        // An address that is no longer on disk is passed over. A web link followed by an existing
        // /a/clip.mp4 resolves to the folder /a.
        const QFileInfo info(url.toLocalFile());
        if (info.isDir())
            return FolderOfArgument(info.absoluteFilePath());
        if (info.exists())
            return FolderOfArgument(info.absolutePath());
    }
    return {};
}

FolderListView::FolderListView(QWidget *parent) : QListView(parent)
{
    setDropIndicatorShown(false);
    setDefaultDropAction(Qt::CopyAction);
}

QMimeData *FolderListView::SelectionMimeData() const
{
    // An unset SelectedPaths counts as an empty selection, and startDrag then begins no drag.
    const QStringList paths = SelectedPaths ? SelectedPaths() : QStringList();
    return paths.isEmpty() ? nullptr : FileListMimeData(paths);
}

void FolderListView::startDrag(Qt::DropActions supportedActions)
{
    Q_UNUSED(supportedActions);
    QMimeData *data = SelectionMimeData();
    if (!data)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    const QModelIndex current = currentIndex();
    if (current.isValid()) {
        const QPixmap picture = current.data(Qt::DecorationRole).value<QPixmap>();
        if (!picture.isNull()) {
            // A 320 x 180 picture becomes 64 x 36 and is held at its middle, (32, 18).
            drag->setPixmap(picture.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            drag->setHotSpot(QPoint(drag->pixmap().width() / 2, drag->pixmap().height() / 2));
        }
    }
    // Only a copy is offered, whatever supportedActions holds, so a target cannot take the files
    // as a move.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void FolderListView::dragEnterEvent(QDragEnterEvent *event)
{
    // Items dropped back on their own list would only list the same folder again.
    if (event->source() == this || !takeDrop(event))
        event->ignore();
}

void FolderListView::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->source() == this || !takeDrop(event))
        event->ignore();
}

void FolderListView::dropEvent(QDropEvent *event)
{
    if (event->source() == this || !takeDrop(event)) {
        event->ignore();
        return;
    }
    Q_EMIT folderDropped(DroppedFolder(event->mimeData()));
}

void AcceptFolderDrops(QWidget *box, std::function<void(const QString &)> onFolder)
{
    box->setAcceptDrops(true);
    box->installEventFilter(new FolderDropFilter(box, std::move(onFolder)));
}

QList<int> RowsOnScreen(const QListView &view)
{
    const QRect area = view.viewport()->rect();
    const QSize grid = view.gridSize().isValid() ? view.gridSize() : QSize(150, 190);
    QList<int> rows;
    QSet<int> seen;
    // Half-cell steps find a cell wherever scrolling has put it: with 150 x 190 cells the probes
    // fall 75 apart across and 95 down. Several probes can hit one item, hence `seen`. The floor
    // of 1 keeps a tiny grid from giving a step of 0 and an endless loop.
    for (int y = area.top() + 2; y < area.bottom(); y += std::max(1, grid.height() / 2))
        for (int x = area.left() + 2; x < area.right(); x += std::max(1, grid.width() / 2)) {
            const QModelIndex index = view.indexAt(QPoint(x, y));
            if (index.isValid() && !seen.contains(index.row())) {
                seen.insert(index.row());
                rows << index.row();
            }
        }
    return rows;
}
