#include "ui/appform.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>

#include "core/appglobals.h"
#include "core/folderlisting.h"
#include "ui/errorbox.h"
#include "ui/folderitemsmodel.h"

// Back and Forward through the folders listed, the window title that names the folder, and
// going up that selects the folder the user came from.

namespace {

// The mouse's back and forward buttons anywhere in the window, as file managers take them.
class NavigationButtonFilter : public QObject
{
public:
    explicit NavigationButtonFilter(TAppForm *form) : QObject(form), m_form(form) {}

protected:
    // Installed on the application, so it sees events for other windows too; the window() test
    // leaves presses in dialogs alone. Returning true swallows the press, even when there is no
    // folder to go to.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType() ||
            static_cast<QWidget *>(watched)->window() != m_form)
            return false;
        const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
        if (button == Qt::BackButton)
            m_form->GoBack1->trigger();
        else if (button == Qt::ForwardButton)
            m_form->GoForward1->trigger();
        else
            return false;
        return true;
    }

private:
    TAppForm *m_form;
};

} // namespace

void TAppForm::createHistoryCommands()
{
    GoBack1 = View1->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("Back"));
    GoBack1->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    connect(GoBack1, &QAction::triggered, this, [this] { Guarded([this] { GoBack1Click(); }); });
    GoForward1 =
        View1->addAction(style()->standardIcon(QStyle::SP_ArrowForward), QStringLiteral("Forward"));
    GoForward1->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
    connect(GoForward1, &QAction::triggered, this,
            [this] { Guarded([this] { GoForward1Click(); }); });

    // The two buttons stand before the up button, as in file managers.
    auto button = [this](QAction *action, const char *name, const char *description) {
        auto *b = new QPushButton(Panel1);
        b->setObjectName(QLatin1String(name));
        b->setFixedSize(28, 27);
        b->setIcon(action->icon());
        // The shortcut is read once, here, so both actions need theirs set before their buttons
        // are made. The result reads like "Back (Alt+Left)".
        b->setToolTip(action->text() + QStringLiteral(" (") +
                      action->shortcut().toString(QKeySequence::NativeText) + u')');
        b->setAccessibleName(action->text());
        b->setAccessibleDescription(QLatin1String(description));
        connect(b, &QPushButton::clicked, action, &QAction::trigger);
        return b;
    };
    ButtonGoBack = button(GoBack1, "ButtonGoBack", "Lists the folder shown before this one");
    ButtonGoForward = button(GoForward1, "ButtonGoForward", "Lists the folder that Back left");
    auto *bar = static_cast<QHBoxLayout *>(Panel1->layout());
    // The order of insertion matters: Back takes index 0, Forward 1 and the gap 2, so what stood
    // first in the panel ends up at 3.
    bar->insertWidget(0, ButtonGoBack);
    bar->insertWidget(1, ButtonGoForward);
    bar->insertSpacing(2, 3);
    qApp->installEventFilter(new NavigationButtonFilter(this));
    // Comes last because it uses both actions and both buttons.
    updateHistoryControls();
}

void TAppForm::GoBack1Click()
{
    if (!History().CanGoBack())
        return;
    Edit1->setText(History().BackTarget());
    // A folder that cannot be listed throws here: the history stays where it was.
    listFolder(-1);
}

void TAppForm::GoForward1Click()
{
    if (!History().CanGoForward())
        return;
    Edit1->setText(History().ForwardTarget());
    listFolder(1);
}

void TAppForm::updateHistoryControls()
{
    GoBack1->setEnabled(History().CanGoBack());
    GoForward1->setEnabled(History().CanGoForward());
    ButtonGoBack->setEnabled(GoBack1->isEnabled());
    ButtonGoForward->setEnabled(GoForward1->isEnabled());
}

void TAppForm::folderListed(const QString &folder)
{
    const QString cameFrom = m_navigation.Shown(folder);
    if (folder != cameFrom && !FilterEdit->text().isEmpty()) {
        // A filter belongs to the folder it was typed for.
        const QSignalBlocker quiet(FilterEdit);
        FilterEdit->clear();
    }
    applyItemVisibility(true);
    showItemCount();

    updateHistoryControls();
    setWindowTitle(FolderTitleName(folder) + QStringLiteral(" - ") + AppTitle);
    rememberLastFolder(folder);
    selectFolderCameFrom(cameFrom);
}

void TAppForm::selectFolderCameFrom(const QString &cameFrom)
{
    // Going up (or back to the folder above) shows where the user was.
    const QString &listed = m_navigation.ListedFolder();
    if (cameFrom.isEmpty() || cameFrom == listed || ParentFolderText(cameFrom) != listed)
        return;
    const QString path = cameFrom.chopped(1);
    for (int row = 0; row < Items->count(); ++row) {
        if (Items->item(row).path != path)
            continue;
        if (!ItemShown(row))
            return;
        const QModelIndex index = Items->index(row);
        ListView1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        ListView1->scrollTo(index);
        return;
    }
}
