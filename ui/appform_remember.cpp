#include "ui/appform.h"

#include <climits>

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>

#include "core/apperror.h"
#include "core/appglobals.h"
#include "core/runningcopy.h"
#include "core/settingsini.h"
#include "core/settingskeys.h"

// What the next start takes over from this one: the last folder, the window's place, the
// multi-threading switch, the sort, whether hidden entries are shown, the zoom and the hover-scrub
// switch. Each is written
// to settings.ini when it changes, through UpdateSettingsKeys, so that other copies' keys survive.

namespace {

constexpr int kCopyOffset = 32; // pixels right and down per copy already running

QString flagText(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

bool storedFlag(const QString &key, bool defaultValue)
{
    return SettingsIni->ReadInteger(SettingsKeys::Section, key, defaultValue ? 1 : 0) != 0;
}

// Writes only the values that differ from the stored ones (a missing key differs from every
// value); nothing when none does.
void writeChanged(const SettingsValues &values)
{
    const QString missing(QChar(1)); // never part of a value
    SettingsValues changed;
    for (const auto &[key, value] : values)
        if (SettingsIni->ReadString(SettingsKeys::Section, key, missing) != value)
            changed.emplace_back(key, value);
    if (!changed.empty())
        UpdateSettingsKeys(*SettingsIni, changed);
}

// For what the program writes on its own (a listing, a move of the window): a full disk must
// not turn every listing or move into an error box. The value still holds for this run.
void writeChangedQuietly(const SettingsValues &values)
{
    try {
        writeChanged(values);
    } catch (const AppError &) {
    }
}

} // namespace

void TAppForm::RestoreRememberedState()
{
    const QString folder =
        SettingsIni->ReadString(SettingsKeys::Section, SettingsKeys::LastFolder, QString());
    if (!folder.isEmpty() && folder.startsWith(u'/') && QFileInfo(folder).isDir())
        Edit1->setText(folder);

    EnableMultiThreading1->setChecked(storedFlag(SettingsKeys::MultiThreading, false));
    HoverScrub1->setChecked(storedFlag(SettingsKeys::HoverScrub, true));

    m_view.sort.key = SortKeyFromText(
        SettingsIni->ReadString(SettingsKeys::Section, SettingsKeys::SortBy, QString()));
    m_view.sort.reverse = storedFlag(SettingsKeys::SortReverse, false);
    sortAction(m_view.sort.key)->setChecked(true); // the menu's group unmarks the others
    ReverseOrder1->setChecked(m_view.sort.reverse);
    m_view.showHidden = storedFlag(SettingsKeys::ShowHidden, false);
    ShowHiddenFiles1->setChecked(m_view.showHidden);
    SetZoom(SettingsIni->ReadInteger(SettingsKeys::Section, SettingsKeys::Zoom, kDefaultZoom));

    // The window's place, when it still fits a screen; otherwise the centred default stays.
    auto stored = [](const QString &key) {
        return SettingsIni->ReadInteger(SettingsKeys::Section, key, INT_MIN);
    };
    // The place is the last copy's to close; a copy that still runs may stand there. Each copy
    // started beside running ones opens a step further down and to the right.
    const int others = (new RunningCopyMark(DataFolder, this))->Number();
    QRect place(stored(SettingsKeys::WindowLeft), stored(SettingsKeys::WindowTop),
                stored(SettingsKeys::WindowWidth), stored(SettingsKeys::WindowHeight));
    if (place.left() != INT_MIN && place.top() != INT_MIN && place.width() >= 200 &&
        place.height() >= 150) {
        place.translate(kCopyOffset * others, kCopyOffset * others);
        for (const QScreen *screen : QGuiApplication::screens()) {
            const QRect area = screen->availableGeometry();
            // Enough of the window on one screen to take hold of it.
            if (area.intersected(place).width() >= 100 && area.intersected(place).height() >= 50) {
                setGeometry(place);
                break;
            }
        }
    }
    if (storedFlag(SettingsKeys::WindowMaximized, false))
        setWindowState(windowState() | Qt::WindowMaximized);

    m_windowPlaceTimer = new QTimer(this);
    m_windowPlaceTimer->setSingleShot(true);
    // A drag or a resize sends many events: the place is written once it has settled.
    m_windowPlaceTimer->setInterval(500);
    connect(m_windowPlaceTimer, &QTimer::timeout, this, &TAppForm::RememberWindowPlace);
}

void TAppForm::windowPlaceChanged()
{
    if (m_windowPlaceTimer && m_shownOnce && isVisible())
        m_windowPlaceTimer->start();
}

void TAppForm::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    windowPlaceChanged();
}

void TAppForm::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        windowPlaceChanged();
}

void TAppForm::RememberWindowPlace()
{
    if (!m_windowPlaceTimer || !m_shownOnce)
        return; // never shown: nothing of its place is the user's
    m_windowPlaceTimer->stop();
    // The normal place, so that a window closed maximised comes back to it when restored.
    const QRect place = normalGeometry().isValid() ? normalGeometry() : geometry();
    writeChangedQuietly({{SettingsKeys::WindowLeft, QString::number(place.left())},
                         {SettingsKeys::WindowTop, QString::number(place.top())},
                         {SettingsKeys::WindowWidth, QString::number(place.width())},
                         {SettingsKeys::WindowHeight, QString::number(place.height())},
                         {SettingsKeys::WindowMaximized, flagText(isMaximized())}});
}

void TAppForm::RememberMultiThreading()
{
    writeChanged({{SettingsKeys::MultiThreading, flagText(EnableMultiThreading1->isChecked())}});
}

void TAppForm::RememberHoverScrub()
{
    writeChanged({{SettingsKeys::HoverScrub, flagText(HoverScrub1->isChecked())}});
}

void TAppForm::rememberViewChoices()
{
    writeChanged({{SettingsKeys::SortBy, SortKeyText(m_view.sort.key)},
                  {SettingsKeys::SortReverse, flagText(m_view.sort.reverse)},
                  {SettingsKeys::ShowHidden, flagText(m_view.showHidden)}});
}

void TAppForm::rememberLastFolder(const QString &folder)
{
    writeChangedQuietly({{SettingsKeys::LastFolder, folder}});
}
