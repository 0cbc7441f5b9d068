/*
 * Snaps each requested size to a fixed ladder of steps and pushes it to the view, the caption
 * delegate and the items model. Wheel turns become single steps, and these go through SetZoom,
 * which applies a change immediately and restarts the settle timer. The view is laid out in
 * logical pixels, while pictures and their memory budget are reckoned in device pixels.
 */
#include "ui/wallzoom.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include <QListView>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>

#include "ui/captiondelegate.h"
#include "ui/folderitemsmodel.h"
#include "ui/wallpictures.h"

namespace {

// The grid around a cell: room for the caption's two lines below it and a margin.
constexpr int kGridExtraWidth = 22;
constexpr int kGridExtraHeight = 62;
constexpr int kCaptionExtraWidth = 18;

// On a tie the smaller step wins, as min_element keeps the first: 72 gives 64, not 80. Sizes
// beyond either end land on the end step.
int nearestStep(int cell)
{
    const auto &steps = WallZoom::kSteps;
    return *std::min_element(std::begin(steps), std::end(steps), [cell](int a, int b) {
        return std::abs(a - cell) < std::abs(b - cell);
    });
}

} // namespace

WallZoom::WallZoom(QListView *view, CaptionDelegate *delegate, FolderItemsModel *items,
                   QObject *parent)
    : QObject(parent), m_view(view), m_delegate(delegate), m_items(items),
      m_settle(new QTimer(this))
{
    m_settle->setSingleShot(true);
    m_settle->setInterval(300);
    connect(m_settle, &QTimer::timeout, this, &WallZoom::Settled);
}

int WallZoom::CellPixels() const
{
    return qRound(m_zoom * m_view->devicePixelRatioF());
}

void WallZoom::SetZoom(int cell)
{
    const int step = nearestStep(cell);
    // An unchanged step still has to be applied when the device pixel ratio has changed since the
    // last time.
    if (step == m_zoom && m_items->cellPixels() == CellPixels())
        return;
    m_zoom = step;
    ApplyAndSettle();
}

void WallZoom::ZoomIn()
{
    const auto next = std::upper_bound(std::begin(kSteps), std::end(kSteps), m_zoom);
    if (next != std::end(kSteps))
        SetZoom(*next);
}

void WallZoom::ZoomOut()
{
    const auto at = std::lower_bound(std::begin(kSteps), std::end(kSteps), m_zoom);
    if (at != std::begin(kSteps))
        SetZoom(*(at - 1));
}

bool WallZoom::Wheel(QWheelEvent *wheel)
{
    if (!(wheel->modifiers() & Qt::ControlModifier))
        return false;
    // A wheel's notch is 120; a touchpad sends smaller parts, gathered into whole steps.
    m_wheelDelta += wheel->angleDelta().y();
    // The remainder carries over to the next event: 300 zooms in twice and leaves 60.
    while (m_wheelDelta >= 120) {
        m_wheelDelta -= 120;
        ZoomIn();
    }
    while (m_wheelDelta <= -120) {
        m_wheelDelta += 120;
        ZoomOut();
    }
    return true;
}

void WallZoom::Apply()
{
    m_view->setIconSize(QSize(m_zoom, m_zoom));
    // Must precede the budget below, which reads the grid size back.
    m_view->setGridSize(QSize(m_zoom + kGridExtraWidth, m_zoom + kGridExtraHeight));
    m_delegate->SetItemWidth(m_zoom + kCaptionExtraWidth);
    const int cell = CellPixels();
    m_items->setCellPixels(cell);
    // Decoded pictures held: three screens' worth of cells, and never less than the default
    // (at 128 pixels, three screens of 1920 x 1080).
    const QSize screen = m_view->screen() ? m_view->screen()->size() : QSize(1920, 1080);
    // The added one covers a partly visible column or row. At zoom 512, ratio 1 and 1920 x 1080, 4
    // x 2 cells of 1 MiB give a 24 MiB budget.
    const qint64 cells = qint64(screen.width() / m_view->gridSize().width() + 1) *
                         (screen.height() / m_view->gridSize().height() + 1);
    const qint64 cellBytes = qint64(cell) * cell * 4;
    m_items->pictures().setBudget(std::max(WallPictures::kDefaultBudget, 3 * cells * cellBytes));
    Q_EMIT CellChanged(cell);
}

void WallZoom::ApplyAndSettle()
{
    Apply();
    // Starting a running timer restarts it, so Settled comes 300 ms after the last change.
    m_settle->start();
}
