#pragma once

#include <QString>

#include "core/folderhistory.h"

// Where the window's listings have been: the folder shown now, the history that Back and
// Forward walk, and the step a listing still being read takes once it is shown (a listing that
// is replaced before it is shown takes none). Main thread; no widgets.
class FolderNavigation
{
public:
    // The folder of the listing shown, with a trailing "/"; empty before the first.
    const QString &ListedFolder() const { return m_listed; }
    const FolderHistory &History() const { return m_history; }

    // A listing is being read; `step` is -1 or +1 for Back or Forward, 0 for any other.
    void Asked(int step) { m_askedStep = step; }
    // The listing of the folder is shown: the history takes the step asked for, or the folder
    // as a new visit. Returns the folder shown before.
    QString Shown(const QString &folder)
    {
        QString before = m_listed;
        m_listed = folder;
        if (m_askedStep != 0)
            m_history.Step(m_askedStep);
        else
            m_history.Visit(folder);
        m_askedStep = 0;
        return before;
    }

private:
    QString m_listed;
    FolderHistory m_history;
    int m_askedStep = 0;
};
