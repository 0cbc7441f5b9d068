/*
 * Works out which rows of a listing stay in view, reports only the rows that flipped, and words
 * the totals for display.
 */
#include "ui/folderviewstate.h"

namespace {

QString itemsText(int n)
{
    return n == 1 ? QStringLiteral("1 item") : QString::number(n) + QStringLiteral(" items");
}

} // namespace

std::vector<int> FolderViewState::Apply(const std::vector<FolderItemsModel::Item> &items,
                                        const QString &filter, bool afterReset)
{
    const size_t n = items.size();
    // After a reset the view shows every row, so the flags must start at 1; stale ones would keep
    // rows to be hidden out of the result.
    if (afterReset || m_rowShown.size() != n)
        m_rowShown.assign(n, 1);
    m_shownCount = 0;
    m_unfilteredCount = 0;
    std::vector<int> changed;
    for (size_t row = 0; row < n; ++row) {
        const QString &caption = items[row].caption;
        const bool allowed = showHidden || !IsHiddenEntryName(caption);
        const bool show = allowed && NameMatchesFilter(caption, filter);
        // Of 6 items with one hidden and two matching, the counts are 5 and 2: "2 of 5 items".
        m_unfilteredCount += allowed;
        m_shownCount += show;
        if (bool(m_rowShown[row]) != show) {
            m_rowShown[row] = show;
            changed.push_back(int(row));
        }
    }
    return changed;
}

QString FolderViewState::CountText(bool filtered) const
{
    if (!filtered)
        return itemsText(m_shownCount);
    return QStringLiteral("%1 of %2").arg(m_shownCount).arg(itemsText(m_unfilteredCount));
}
