#pragma once

#include <QObject>

class CaptionDelegate;
class FolderItemsModel;
class QListView;
class QTimer;
class QWheelEvent;

// The zoom of the list's cells, 64 to 512 pixels in steps, 128 by default. A step takes effect
// at once: the view's grid, icon size and caption width follow it, and the pictures in hand are
// drawn at the new size. Once a run of steps has settled (a wheel turned on sends many),
// Settled tells, for what is done once: remembering it, asking for sharper pictures.
// Main thread.
class WallZoom : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSteps[] = {64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512};
    static constexpr int kDefault = 128;

    WallZoom(QListView *view, CaptionDelegate *delegate, FolderItemsModel *items,
             QObject *parent = nullptr);

    int Zoom() const { return m_zoom; }
    // The cell's side in the screen's device pixels.
    int CellPixels() const;
    void SetZoom(int cell); // at once; the nearest step
    void ZoomIn();
    void ZoomOut();
    // Ctrl+wheel: true when the wheel was taken.
    bool Wheel(QWheelEvent *wheel);
    // The view follows the zoom (again: the screen, and so its device pixels, may have changed);
    // Settled follows once this has rested.
    void Apply();
    void ApplyAndSettle();

Q_SIGNALS:
    // The cells show this many device pixels now.
    void CellChanged(int pixels);
    void Settled();

private:
    QListView *m_view;
    CaptionDelegate *m_delegate;
    FolderItemsModel *m_items;
    int m_zoom = kDefault;
    int m_wheelDelta = 0; // a wheel's eighths of a degree not yet a zoom step
    QTimer *m_settle;
};
