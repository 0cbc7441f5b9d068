#include "ui/appform.h"

#include <QAction>
#include <QListView>
#include <QMenu>

#include "core/apperror.h"
#include "core/appglobals.h"
#include "core/settingsini.h"
#include "core/settingskeys.h"
#include "ui/captiondelegate.h"
#include "ui/errorbox.h"
#include "ui/folderitemsmodel.h"
#include "ui/wallzoom.h"

// The zoom's commands and what a settled zoom does for the window: WallZoom keeps the zoom
// and the view's geometry; here the engine learns the cell, settings.ini the zoom, and a
// listing whose pictures were asked for at a smaller cell asks for sharper ones (from the
// cache, or captured again), the videos on screen first.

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

    m_wallZoom = new WallZoom(ListView1, static_cast<CaptionDelegate *>(ListView1->itemDelegate()),
                              Items, this);
    connect(m_wallZoom, &WallZoom::CellChanged, this, [this](int pixels) {
        if (Thumbnails)
            Thumbnails->SetPictureCell(pixels);
    });
    connect(m_wallZoom, &WallZoom::Settled, this, [this] { Guarded([this] { zoomSettled(); }); });
    ListView1->viewport()->installEventFilter(this);
}

int TAppForm::Zoom() const
{
    return m_wallZoom->Zoom();
}

int TAppForm::CellPixels() const
{
    return m_wallZoom->CellPixels();
}

void TAppForm::SetZoom(int cell)
{
    m_wallZoom->SetZoom(cell);
}

void TAppForm::ZoomIn1Click()
{
    m_wallZoom->ZoomIn();
}

void TAppForm::ZoomOut1Click()
{
    m_wallZoom->ZoomOut();
}

void TAppForm::ResetZoom1Click()
{
    SetZoom(kDefaultZoom);
}

bool TAppForm::zoomWheel(QWheelEvent *wheel)
{
    return m_wallZoom->Wheel(wheel);
}

void TAppForm::applyZoom()
{
    m_wallZoom->Apply();
}

void TAppForm::zoomSettled()
{
    // A listing's pictures were asked for at a smaller cell: those now too soft come again.
    const int listedAt = m_wall ? m_wall->ListedCellPixels() : 0;
    if (listedAt > 0 && CellPixels() > listedAt && Items->count() > 0)
        ListThumbnails();
    const QString zoom = QString::number(Zoom());
    if (SettingsIni->ReadString(SettingsKeys::Section, SettingsKeys::Zoom, QString()) != zoom) {
        try {
            UpdateSettingsKeys(*SettingsIni, {{SettingsKeys::Zoom, zoom}});
        } catch (const AppError &) {
            // As the window's place: a full disk must not turn every zoom into an error box.
        }
    }
}
