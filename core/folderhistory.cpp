/*
 * Keeps the visited folders in a list with a position in it, -1 until the first visit. To go back,
 * a caller lists BackTarget() and then calls Step(-1); passing that target to Visit() would cut
 * off the folders ahead.
 */
#include "core/folderhistory.h"

#include "core/filepath.h"

namespace {
constexpr qsizetype kMaxFolders = 100;
}

void FolderHistory::Visit(const QString &folder)
{
    if (folder == Current())
        return;
    // Drops everything after the current folder; at position -1 this resizes to 0.
    m_folders.resize(m_position + 1);
    m_folders.append(folder);
    if (m_folders.size() > kMaxFolders)
        m_folders.removeFirst();
    m_position = m_folders.size() - 1;
}

QString FolderHistory::BackTarget() const
{
    return CanGoBack() ? m_folders[m_position - 1] : QString();
}

QString FolderHistory::ForwardTarget() const
{
    return CanGoForward() ? m_folders[m_position + 1] : QString();
}

void FolderHistory::Step(int direction)
{
    const qsizetype next = m_position + (direction < 0 ? -1 : 1);
    // A step past either end leaves the position as it is.
    if (next >= 0 && next < m_folders.size())
        m_position = next;
}

QString FolderHistory::Current() const
{
    return m_position >= 0 ? m_folders[m_position] : QString();
}

QString FolderTitleName(const QString &folder)
{
    QString path = folder;
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    if (path == QLatin1String("/") || path.isEmpty())
        return QStringLiteral("/");
    return ReadableFilePath(path.mid(path.lastIndexOf(u'/') + 1));
}
