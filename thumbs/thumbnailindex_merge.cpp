// The index beside other copies of the program that share its data folder: the journal of
// changes replayed on what the file holds, and saves made on another thread (see
// thumbnailindex.h).
#include "thumbs/thumbnailindex.h"

#include <algorithm>
#include <sys/stat.h>

#include <QFile>

#include "core/textfile.h"
#include "thumbs/captureframe.h"
#include "thumbs/indexfile.h"

ThumbnailIndexList ThumbnailIndexList::CopyForSave() const
{
    ThumbnailIndexList copy;
    copy.m_lines = m_lines; // the texts are shared, not copied
    copy.m_changes = m_changes;
    copy.m_changesSaved = m_changesSaved;
    copy.m_saves = m_saves;
    copy.m_stamp = m_stamp;
    copy.m_largestNumber = m_largestNumber;
    copy.m_tableBuilt = false;
    return copy;
}

ThumbnailIndexList::FileStamp ThumbnailIndexList::stampOf(const QString &fileName)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0)
        return {};
    return {true, quint64(st.st_ino), qint64(st.st_size),
            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

void ThumbnailIndexList::applyChanges(std::vector<QString> &lines,
                                      const std::vector<Change> &changes,
                                      const QHash<QString, QString> &owners)
{
    for (const Change &change : changes) {
        const auto found = std::find(lines.begin(), lines.end(), change.line);
        if (!change.added) {
            if (found != lines.end())
                lines.erase(found);
            continue;
        }
        const IndexLineParts split = SplitIndexLine(change.line);
        const auto owner = owners.constFind(split.number);
        if (owner != owners.constEnd() && owner.value() != split.key)
            continue; // another copy's number: its picture is not this video's
        if (found == lines.end())
            lines.push_back(change.line);
    }
}

void ThumbnailIndexList::mergeWith(std::vector<QString> diskLines)
{
    // The numbers of the lines added here, and the video the file gives each of them to (the
    // last line that names it counts).
    QSet<QString> added;
    for (const Change &change : m_changes) {
        const IndexLineParts split = SplitIndexLine(change.line);
        if (change.added && split.hasKey && IsPlainDecimal(split.number))
            added.insert(split.number);
    }
    QHash<QString, QString> owners;
    if (!added.isEmpty())
        for (const QString &line : diskLines) {
            const qsizetype bar = line.indexOf(u'|');
            if (bar >= 0 && added.contains(line.mid(bar + 1)))
                owners.insert(line.mid(bar + 1), SplitIndexLine(line).key);
        }
    applyChanges(diskLines, m_changes, owners);
    m_lines = std::move(diskLines);
    m_tableBuilt = false;
}

ThumbnailIndexList ThumbnailIndexList::AdoptSaved(ThumbnailIndexList &&saved)
{
    if (saved.m_saves != m_saves + 1)
        return std::move(saved); // this index was saved itself meanwhile: the copy is behind it
    // The copy held the first saved.m_changesSaved of this index's changes; those are in the
    // file now. The later ones are replayed onto the saved lines, whose first-line table the
    // saving thread has built: here only the few later changes cost anything.
    const size_t done = std::min(saved.m_changesSaved, m_changes.size());
    std::vector<Change> later(m_changes.begin() + std::ptrdiff_t(done), m_changes.end());
    ThumbnailIndexList replaced = std::move(*this);
    *this = std::move(saved);
    for (const Change &change : later) {
        const IndexLineParts split = SplitIndexLine(change.line);
        if (change.added) {
            if (std::find(m_lines.begin(), m_lines.end(), change.line) == m_lines.end())
                Add(split.key, split.number);
            continue;
        }
        const auto found = std::find(m_lines.begin(), m_lines.end(), change.line);
        if (found == m_lines.end())
            continue;
        m_lines.erase(found);
        forget(change.line);
        // Only the number is kept per path: a removed line with the same number may not have
        // been the first, and the first line is then simply found again.
        const auto first = m_firstMatch.constFind(split.key);
        if (split.hasKey && first != m_firstMatch.constEnd() &&
            first.value() == IndexLineNumber(split.number)) {
            m_firstMatch.remove(split.key);
            for (const QString &line : m_lines) {
                if (lineHasPath(line, split.key)) {
                    m_firstMatch.insert(split.key, IndexLineNumber(IndexNumberPart(line)));
                    break;
                }
            }
        }
    }
    return replaced;
}

void ThumbnailIndexList::SaveMerged(const QString &fileName, const QString &thumbnailFolder,
                                    const QSet<QString> &keep, int limit)
{
    const size_t changesSaved = m_changes.size();
    // A file no other copy has replaced since this index read or wrote it holds the lines this
    // index started from, and its changes are applied here already: it is not read again.
    if (stampOf(fileName) != m_stamp)
        mergeWith(ReadIndexLines(fileName, kLongestLine));
    // Not journalled: the changes end with this save.
    purgeLines(thumbnailFolder, keep, limit, false);
    rebuildFirstMatches(); // once, for what is left after the purge
    Save(fileName);
    m_changes.clear();
    m_changesSaved = changesSaved;
    ++m_saves;
    m_stamp = stampOf(fileName);
}

void ThumbnailIndexList::PrepareSave(const QString &fileName)
{
    const FileStamp now = stampOf(fileName);
    if (now != m_stamp) {
        m_stamp = now;
        mergeWith(ReadIndexLines(fileName, kLongestLine));
    }
}

void ThumbnailIndexList::Refresh(const QString &fileName)
{
    const FileStamp now = stampOf(fileName);
    if (now != m_stamp) {
        m_stamp = now;
        mergeWith(ReadIndexLines(fileName, kLongestLine));
    }
    if (!m_tableBuilt)
        rebuildFirstMatches();
}
