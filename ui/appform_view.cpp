/*
 * Builds the View menu and the filter box, and turns each choice made there into a new state of
 * the list view. Handlers first put the choice into m_view or the filter text, then call
 * applyItemVisibility to hide or show rows, and end with ListOrderChanged so that the thumbnail
 * queue follows the list. A sort also rebuilds the model, so it has to carry the selection across.
 * createViewMenu has to run before RestoreRememberedState and connectThumbnails, which both use
 * the actions made here.
 */
#include "ui/appform.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QToolButton>

#include "ui/errorbox.h"
#include "ui/folderitemsmodel.h"
#include "ui/uifont.h"

// The View menu and the filter box: the order of the list (folders always first), the filter
// that narrows it as the user types, and whether hidden entries are shown. The model keeps every
// entry of the listing in the chosen order; the filter and the hidden-entry rule hide rows of
// the list view, so rows, selection and commands keep meaning the model's rows.

void TAppForm::createViewMenu()
{
    // The signal is triggered, which setChecked does not emit: code can set a mark, as
    // RestoreRememberedState does, without running the handler or writing settings.
    auto command = [this](QAction *action, auto handler) {
        connect(action, &QAction::triggered, this, [this, handler] { Guarded(handler); });
    };

    View1 = menuBar()->addMenu(QStringLiteral("View"));
    createHistoryCommands();
    View1->addSeparator();

    FilterItems1 = View1->addAction(QStringLiteral("Filter..."));
    FilterItems1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    command(FilterItems1, [this] { FilterItems1Click(); });
    ShowHiddenFiles1 = View1->addAction(QStringLiteral("Show Hidden Files"));
    ShowHiddenFiles1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    ShowHiddenFiles1->setCheckable(true);
    ShowHiddenFiles1->setChecked(false);
    command(ShowHiddenFiles1, [this] { ShowHiddenFiles1Click(); });
    View1->addSeparator();

    auto *sorts = new QActionGroup(this);
    // Inside this function the lambda hides the member sortAction, which does the reverse job of
    // finding the action for a key. The group is exclusive, so one sort is marked at a time; Name
    // holds the mark until the stored choice is restored.
    auto sortAction = [&](const char *text, SortKey key) {
        QAction *action = View1->addAction(QLatin1String(text));
        action->setCheckable(true);
        action->setChecked(key == SortKey::Name);
        sorts->addAction(action);
        command(action, [this, key] { SortBy1Click(key); });
        return action;
    };
    SortbyName1 = sortAction("Sort by Name", SortKey::Name);
    SortbyName1->setObjectName(QStringLiteral("SortbyName1"));
    SortbyDateModified1 = sortAction("Sort by Date Modified", SortKey::Modified);
    SortbyDateModified1->setObjectName(QStringLiteral("SortbyDateModified1"));
    SortbySize1 = sortAction("Sort by Size", SortKey::Size);
    SortbySize1->setObjectName(QStringLiteral("SortbySize1"));
    SortbyType1 = sortAction("Sort by Type", SortKey::Type);
    SortbyType1->setObjectName(QStringLiteral("SortbyType1"));
    ReverseOrder1 = View1->addAction(QStringLiteral("Reverse Order"));
    ReverseOrder1->setCheckable(true);
    command(ReverseOrder1, [this] { ReverseOrder1Click(); });
    View1->addSeparator();
    createZoomCommands();
    View1->addSeparator();
    HoverScrub1 = View1->addAction(QStringLiteral("Scrub Videos on Hover"));
    HoverScrub1->setObjectName(QStringLiteral("HoverScrub1"));
    HoverScrub1->setCheckable(true);
    HoverScrub1->setChecked(true);
    // The click only stores the choice. Switching the scrubbing itself hangs on the action's
    // toggled signal, connected in connectThumbnails.
    command(HoverScrub1, [this] { RememberHoverScrub(); });
    createFilterBox();
}

void TAppForm::createFilterBox()
{
    // The filter box ends the tool row.
    FilterEdit = new QLineEdit(Panel1);
    FilterEdit->setObjectName(QStringLiteral("FilterEdit"));
    FilterEdit->setFont(PixelFont(13));
    FilterEdit->setFixedSize(160, 27);
    FilterEdit->setPlaceholderText(QStringLiteral("Filter"));
    FilterEdit->setClearButtonEnabled(true);
    // Qt's clear button carries no text of its own: screen readers read it out as a nameless
    // button.
    for (QToolButton *clear : FilterEdit->findChildren<QToolButton *>()) {
        clear->setAccessibleName(QStringLiteral("Clear filter"));
        clear->setToolTip(QStringLiteral("Clear filter"));
    }
    FilterEdit->setToolTip(QStringLiteral("Shows only the names that contain this text (Ctrl+F)"));
    FilterEdit->setAccessibleName(QStringLiteral("Filter"));
    FilterEdit->setAccessibleDescription(
        QStringLiteral("Shows only the items whose names contain this text; Escape clears it"));
    // Panel1 must already have its layout, and that must be a QHBoxLayout: the cast does not
    // check.
    auto *bar = static_cast<QHBoxLayout *>(Panel1->layout());
    bar->addSpacing(3);
    bar->addWidget(FilterEdit);
    // textChanged also fires when the text is cleared by code or by the clear button, so every way
    // of emptying the box refreshes the list.
    connect(FilterEdit, &QLineEdit::textChanged, this,
            [this] { Guarded([this] { FilterEditChange(); }); });
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), FilterEdit);
    // Escape is taken only while the box itself has the focus; elsewhere in the window the key
    // keeps its other uses.
    escape->setContext(Qt::WidgetShortcut);
    connect(escape, &QShortcut::activated, this,
            [this] { Guarded([this] { FilterEditEscape(); }); });
}

// Sorts a copy of the items and hands it back to the model. Row numbers mean other entries
// afterwards, so the selection and the current item are noted as paths before setItems and looked
// up again after it: a file selected at row 5 that sorts to row 0 is selected at row 0.
void TAppForm::SortBy1Click(SortKey key)
{
    m_view.sort.key = key;
    sortAction(key)->setChecked(true); // the menu's group unmarks the others
    std::vector<FolderItemsModel::Item> items = Items->items();
    QStringList selected;
    for (int row : SelectedRows())
        selected << Items->item(row).path;
    const QModelIndex current = ListView1->currentIndex();
    const QString currentPath = current.isValid() ? Items->item(current.row()).path : QString();

    FolderItemsModel::SortItems(items, m_view.sort);
    Items->setItems(std::move(items));
    applyItemVisibility(true);

    // The same entries stay selected, wherever they went.
    QItemSelection selection;
    const QSet<QString> wanted(selected.cbegin(), selected.cend());
    for (int row = 0; row < Items->count() && !wanted.isEmpty(); ++row) {
        const QString &path = Items->item(row).path;
        if (wanted.contains(path))
            selection.select(Items->index(row), Items->index(row));
        // NoUpdate moves the current item without touching the selection, which is set in one step
        // after the loop.
        if (path == currentPath)
            ListView1->selectionModel()->setCurrentIndex(Items->index(row),
                                                         QItemSelectionModel::NoUpdate);
    }
    ListView1->selectionModel()->select(selection, QItemSelectionModel::Select);
    if (ListView1->currentIndex().isValid())
        ListView1->scrollTo(ListView1->currentIndex());
    rememberViewChoices();
    ListOrderChanged();
}

QAction *TAppForm::sortAction(SortKey key) const
{
    switch (key) {
    case SortKey::Modified:
        return SortbyDateModified1;
    case SortKey::Size:
        return SortbySize1;
    case SortKey::Type:
        return SortbyType1;
    case SortKey::Name:
        break;
    }
    // Name leaves the switch by break, so this return also serves a value outside the listed keys
    // and the result is always one of the four actions.
    return SortbyName1;
}

void TAppForm::ReverseOrder1Click()
{
    // The action has toggled its mark; the list follows it.
    m_view.sort.reverse = ReverseOrder1->isChecked();
    // Sorting again by the same key applies the new direction, and also saves it and reorders the
    // thumbnail queue. The flag must be set first, since SortItems reads it from m_view.sort.
    SortBy1Click(m_view.sort.key);
}

void TAppForm::ShowHiddenFiles1Click()
{
    m_view.showHidden = ShowHiddenFiles1->isChecked();
    // No new sort is needed: the model already holds the hidden entries in their places, and only
    // the visibility of rows changes.
    applyItemVisibility(false);
    showItemCount();
    rememberViewChoices();
    ListOrderChanged();
}

void TAppForm::FilterItems1Click()
{
    // The old text is selected so that typing replaces it.
    FilterEdit->setFocus(Qt::ShortcutFocusReason);
    FilterEdit->selectAll();
}

// Runs at each change of the text. Unlike the sort and the hidden-files switch, the filter is not
// saved for the next start.
void TAppForm::FilterEditChange()
{
    applyItemVisibility(false);
    showItemCount();
    ListOrderChanged();
}

void TAppForm::FilterEditEscape()
{
    // Escape works in two steps: the first press empties the box, which brings the rows back
    // through FilterEditChange, and the next one moves the focus to the list.
    if (FilterEdit->text().isEmpty())
        ListView1->setFocus(Qt::ShortcutFocusReason);
    else
        FilterEdit->clear();
}

bool TAppForm::ItemShown(int row) const
{
    return m_view.Shown(row);
}

// Brings the list view in line with m_view, then repairs the selection and the current item. Pass
// true for afterReset when the model has just been given new items, as SortBy1Click does.
void TAppForm::applyItemVisibility(bool afterReset)
{
    const std::vector<int> changed = m_view.Apply(Items->items(), FilterEdit->text(), afterReset);
    bool hidSelected = false;
    const QItemSelectionModel *selection = ListView1->selectionModel();
    for (int row : changed) {
        const bool show = m_view.Shown(row);
        ListView1->setRowHidden(row, !show);
        // Hiding a row does not deselect it in Qt, so a selected row that goes is noted here and
        // the selection is walked only when there is one.
        hidSelected = hidSelected || (!show && selection->isSelected(Items->index(row)));
    }
    // Commands act on what the user sees selected: rows that left the view leave the selection.
    if (hidSelected) {
        QItemSelection gone;
        for (int row : SelectedRows())
            if (!m_view.Shown(row))
                gone.select(Items->index(row), Items->index(row));
        ListView1->selectionModel()->select(gone, QItemSelectionModel::Deselect);
    }
    // A current item that went out of sight would leave the keyboard on an invisible row, so the
    // first shown row takes over. With rows 0 and 1 hidden and row 2 shown, first stops at 2; with
    // nothing shown it reaches n, and the invalid index leaves no current item.
    const QModelIndex current = ListView1->currentIndex();
    if (current.isValid() && !m_view.Shown(current.row())) {
        const int n = Items->count();
        int first = 0;
        while (first < n && !m_view.Shown(first))
            ++first;
        ListView1->selectionModel()->setCurrentIndex(
            first < n ? Items->index(first) : QModelIndex(), QItemSelectionModel::NoUpdate);
    }
}

void TAppForm::showItemCount()
{
    // The flag tells CountText whether a filter is in force. A sort does not call this, as it
    // changes the order but not the number of rows shown.
    SetStatusPanelText(0, m_view.CountText(!FilterEdit->text().isEmpty()));
}
