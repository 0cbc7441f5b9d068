#pragma once

#include <QString>
#include <QStringList>

// The folders listed one after another, for Back and Forward. Listing a new folder drops the
// folders ahead of the current one, as a browser does; the list keeps the newest 100 folders.
class FolderHistory
{
public:
    // The folder now listed; a folder equal to the current one adds nothing.
    void Visit(const QString &folder);
    bool CanGoBack() const { return m_position > 0; }
    bool CanGoForward() const { return m_position + 1 < m_folders.size(); }
    // The folder one step back or forward; empty when there is none.
    QString BackTarget() const;
    QString ForwardTarget() const;
    // Moves one step back (-1) or forward (+1), once that folder has been listed.
    void Step(int direction);
    QString Current() const;

private:
    QStringList m_folders;
    qsizetype m_position = -1;
};

// The name the window title shows for a folder: its last part ("/a/Films/" gives "Films"),
// "/" for the root.
QString FolderTitleName(const QString &folder);
