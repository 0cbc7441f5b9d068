#pragma once

#include <functional>

#include <QListView>
#include <QStringList>

class QMimeData;

// The folder the dropped data names: the first dropped address that is a local folder, or the
// folder of the first dropped local file; empty when the data names neither.
QString DroppedFolder(const QMimeData *data);

// The icon list of the main window. Selected items drag out as a copy of their files (the
// formats the clipboard's Copy offers, text/uri-list among them); a folder or file dropped on it
// from elsewhere asks for that folder to be listed. Dragging and dropping are switched on after
// the view's movement is set (a static icon view turns them off).
class FolderListView : public QListView
{
    Q_OBJECT
public:
    explicit FolderListView(QWidget *parent = nullptr);

    // The full paths of the selected items, in list order; set by the window.
    std::function<QStringList()> SelectedPaths;
    // The data a drag of the current selection carries; null when nothing is selected.
    QMimeData *SelectionMimeData() const;

Q_SIGNALS:
    void folderDropped(const QString &folder);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};

// The rows of every cell the view's viewport shows, found by probing its grid, in the order they
// read on screen (left to right, top to bottom).
QList<int> RowsOnScreen(const QListView &view);

// Lets a folder box take dropped folders the same way; other drops (text) stay with the box.
void AcceptFolderDrops(QWidget *box, std::function<void(const QString &)> onFolder);
