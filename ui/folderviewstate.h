#pragma once

#include <vector>

#include <QString>

#include "core/folderorder.h"
#include "ui/folderitemsmodel.h"

// What the list shows of a listing: its order, whether hidden entries are shown, and which rows
// the filter and the hidden-entry rule leave in view. The model keeps every row of the listing
// in the order; this says which of them the view shows, and the window hides the others.
// Main thread; no widgets.
class FolderViewState
{
public:
    FolderSort sort;
    bool showHidden = false; // names starting with "." stay out of view until Ctrl+H

    bool Shown(int row) const
    {
        return row >= 0 && size_t(row) < m_rowShown.size() && m_rowShown[size_t(row)];
    }
    int ShownCount() const { return m_shownCount; }
    // Rows the filter box's text may narrow: all but the hidden entries left out.
    int UnfilteredCount() const { return m_unfilteredCount; }

    // Decides each row of the items anew under the filter; returns the rows whose showing
    // changed. afterReset: the view shows every row again (the model was reset).
    std::vector<int> Apply(const std::vector<FolderItemsModel::Item> &items, const QString &filter,
                           bool afterReset);
    // Per row: shown. Rows inserted or removed without a reset move their flags with them.
    std::vector<char> &Rows() { return m_rowShown; }

    // "4 items", or with a filter "2 of 6 items".
    QString CountText(bool filtered) const;

private:
    std::vector<char> m_rowShown;
    int m_shownCount = 0;
    int m_unfilteredCount = 0;
};
