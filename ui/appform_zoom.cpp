#include "ui/appform.h"

#include <algorithm>
#include <cstdlib>

#include <QAction>
#include <QListView>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>

#include "core/apperror.h"
#include "core/appglobals.h"
#include "core/settingsini.h"
#include "core/settingskeys.h"
#include "ui/captiondelegate.h"
#include "ui/errorbox.h"
#include "ui/folderitemsmodel.h"
#include "ui/wallpictures.h"

// The zoom: the list's cells from 64 to 512 pixels in steps, 128 by default. A step takes effect
// at once: the grid changes and the pictures in hand are drawn at the new size. Once the zoom
// has settled it is written to settings.ini, and when the cells now show more pixels than the
// pictures in hand have, the listing asks the engine for sharper ones (from the cache, or
// captured again), the videos on screen first.

namespace {

// The grid around a cell: room for the caption's two lines below it and a margin.
constexpr int kGridExtraWidth = 22;
constexpr int kGridExtraHeight = 62;
constexpr int kCaptionExtraWidth = 18;

int nearestStep(int cell)
{
    const auto &steps = TAppForm::kZoomSteps;
    return *std::min_element(std::begin(steps), std::end(steps), [cell](int a, int b) {
        return std::abs(a - cell) < std::abs(b - cell);
    });
}

} // namespace

void TAppForm::createZoomCommands()
{
    auto command = [this](QAction *action, void (TAppForm::*handler)()) {
        connect(action, &QAction::triggered, this,
                [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    };
    ZoomIn1 = View1->addAction(QStringLiteral("Zoom In"));
    // Ctrl+= too: on many keyboards "+" needs Shift.
    ZoomIn1->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    command(ZoomIn1, &TAppForm::ZoomIn1Click);
    ZoomOut1 = View1->addAction(QStringLiteral("Zoom Out"));
    ZoomOut1->setShortcuts({QKeySequence::ZoomOut, QKeySequence(Qt::CTRL | Qt::Key_Underscore)});
    command(ZoomOut1, &TAppForm::ZoomOut1Click);
    ResetZoom1 = View1->addAction(QStringLiteral("Reset Zoom"));
    ResetZoom1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    command(ResetZoom1, &TAppForm::ResetZoom1Click);

    m_zoomTimer = new QTimer(this);
    m_zoomTimer->setSingleShot(true);
    // A wheel turned on sends many steps: the settled zoom is written and listed once.
    m_zoomTimer->setInterval(300);
    connect(m_zoomTimer, &QTimer::timeout, this, [this] { Guarded([this] { zoomSettled(); }); });
    ListView1->viewport()->installEventFilter(this);
}

int TAppForm::CellPixels() const
{
    return qRound(m_zoom * ListView1->devicePixelRatioF());
}

void TAppForm::SetZoom(int cell)
{
    const int step = nearestStep(cell);
    if (step == m_zoom && Items->cellPixels() == CellPixels())
        return;
    m_zoom = step;
    applyZoom();
    m_zoomTimer->start();
}

void TAppForm::ZoomIn1Click()
{
    const auto &steps = kZoomSteps;
    const auto next = std::upper_bound(std::begin(steps), std::end(steps), m_zoom);
    if (next != std::end(steps))
        SetZoom(*next);
}

void TAppForm::ZoomOut1Click()
{
    const auto &steps = kZoomSteps;
    const auto at = std::lower_bound(std::begin(steps), std::end(steps), m_zoom);
    if (at != std::begin(steps))
        SetZoom(*(at - 1));
}

void TAppForm::ResetZoom1Click()
{
    SetZoom(kDefaultZoom);
}

bool TAppForm::zoomWheel(QWheelEvent *wheel)
{
    if (!(wheel->modifiers() & Qt::ControlModifier))
        return false;
    // A wheel's notch is 120; a touchpad sends smaller parts, gathered into whole steps.
    m_wheelDelta += wheel->angleDelta().y();
    while (m_wheelDelta >= 120) {
        m_wheelDelta -= 120;
        ZoomIn1Click();
    }
    while (m_wheelDelta <= -120) {
        m_wheelDelta += 120;
        ZoomOut1Click();
    }
    return true;
}

void TAppForm::applyZoom()
{
    ListView1->setIconSize(QSize(m_zoom, m_zoom));
    ListView1->setGridSize(QSize(m_zoom + kGridExtraWidth, m_zoom + kGridExtraHeight));
    static_cast<CaptionDelegate *>(ListView1->itemDelegate())
        ->SetItemWidth(m_zoom + kCaptionExtraWidth);
    Items->setCellPixels(CellPixels());
    // Decoded pictures held: three screens' worth of cells, and never less than the default
    // (at 128 pixels, three screens of 1920 x 1080).
    const QSize screen = ListView1->screen() ? ListView1->screen()->size() : QSize(1920, 1080);
    const qint64 cells = qint64(screen.width() / ListView1->gridSize().width() + 1) *
                         (screen.height() / ListView1->gridSize().height() + 1);
    const qint64 cellBytes = qint64(CellPixels()) * CellPixels() * 4;
    Items->pictures().setBudget(std::max(WallPictures::kDefaultBudget, 3 * cells * cellBytes));
    if (Thumbnails)
        Thumbnails->SetPictureCell(CellPixels());
}

void TAppForm::zoomSettled()
{
    // A listing's pictures were asked for at a smaller cell: those now too soft come again.
    if (m_listedCellPixels > 0 && CellPixels() > m_listedCellPixels && Items->count() > 0)
        StartThumbnailWorker(false);
    const QString zoom = QString::number(m_zoom);
    if (SettingsIni->ReadString(SettingsKeys::Section, SettingsKeys::Zoom, QString()) != zoom) {
        try {
            UpdateSettingsKeys(*SettingsIni, {{SettingsKeys::Zoom, zoom}});
        } catch (const AppError &) {
            // As the window's place: a full disk must not turn every zoom into an error box.
        }
    }
}
