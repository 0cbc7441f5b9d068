#include "thumbs/thumbnailindex.h"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "core/filepath.h"
#include "core/textfile.h"
#include "thumbs/captureframe.h"
#include "thumbs/indexfile.h"

namespace {

void deleteNumberedPng(const QString &numberPart, const QString &thumbnailFolder)
{
    const QString png = ThumbnailIndexList::PngPathOf(numberPart, thumbnailFolder);
    // A file already gone is no error. The plain call: a purge of a large index makes
    // hundreds of thousands of them.
    if (!png.isEmpty())
        ::unlink(QFile::encodeName(png).constData());
}

// The number parts of these lines: their pictures stay.
QSet<QString> numbersNamedBy(const std::vector<QString> &lines)
{
    QSet<QString> named;
    named.reserve(qsizetype(lines.size()));
    for (const QString &line : lines)
        if (line.contains(u'|'))
            named.insert(IndexNumberPart(line).toString());
    return named;
}

// Those number parts of `removed` that a line of `lines` names too. The removed lines are few
// and the index may be large: nothing is allocated per line.
QSet<QString> numbersStillNamed(const std::vector<QString> &removed,
                                const std::vector<QString> &lines)
{
    std::vector<QString> numbers;
    for (const QString &line : removed)
        if (line.contains(u'|'))
            numbers.push_back(IndexNumberPart(line).toString());
    QSet<QString> named;
    if (numbers.empty())
        return named;
    for (const QString &line : lines) {
        const QStringView number = IndexNumberPart(line);
        for (const QString &candidate : numbers)
            if (!number.isEmpty() && number == candidate)
                named.insert(candidate);
    }
    return named;
}

// Deletes the PNG files of these lines, but those a line kept names as well (a hand-made line
// may share a number with a video's own). Unlinking a file that is not there costs as much as
// one that is, and a purge of a large index drops hundreds of thousands of lines whose pictures
// are mostly long gone: past a few, only the files the folder holds are unlinked.
void deletePicturesOf(const std::vector<QString> &lines, const QString &thumbnailFolder,
                      const QSet<QString> &stillNamed)
{
    if (lines.size() <= 64) {
        for (const QString &line : lines) {
            if (!line.contains(u'|'))
                continue;
            const QString number = IndexNumberPart(line).toString();
            if (!stillNamed.contains(number))
                deleteNumberedPng(number, thumbnailFolder);
        }
        return;
    }
    QSet<QString> present;
    for (const QString &name :
         QDir(thumbnailFolder).entryList({QStringLiteral("*.png")}, QDir::Files))
        present.insert(name.chopped(4));
    for (const QString &number : stillNamed)
        present.remove(number);
    if (present.isEmpty())
        return;
    for (const QString &line : lines) {
        const QString number = IndexNumberPart(line).toString();
        if (present.contains(number))
            deleteNumberedPng(number, thumbnailFolder);
    }
}

} // namespace

QString ThumbnailIndexList::PngPathOf(const QString &numberPart, const QString &thumbnailFolder)
{
    if (!IsPlainDecimal(numberPart))
        return QString();
    QString folder = thumbnailFolder;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + numberPart + QStringLiteral(".png");
}

void ThumbnailIndexList::Load(const QString &fileName)
{
    m_stamp = stampOf(fileName);
    setLines(ReadIndexLines(fileName, kLongestLine));
}

QByteArray ThumbnailIndexList::Serialize() const
{
    QString text;
    for (const QString &line : m_lines)
        text += line + QStringLiteral("\r\n");
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

void ThumbnailIndexList::Save(const QString &fileName) const
{
    WriteFileSafely(fileName, Serialize());
}

int ThumbnailIndexList::Lookup(const QString &path) const
{
    return m_firstMatch.value(path, 0);
}

void ThumbnailIndexList::Add(const QString &path, const QString &number)
{
    const QString line = IndexLineKey(path) + u'|' + number;
    m_lines.push_back(line);
    m_changes.push_back({true, line});
    m_largestNumber = std::max(m_largestNumber, IndexLineNumber(number));
    // Appending changes the first line of no path but a new one.
    const IndexLineParts split = SplitIndexLine(line);
    if (!m_firstMatch.contains(split.key))
        m_firstMatch.insert(split.key, IndexLineNumber(split.number));
}

void ThumbnailIndexList::Remove(const QString &path, const QString &thumbnailFolder)
{
    if (!m_firstMatch.contains(path))
        return;
    std::vector<QString> kept;
    std::vector<QString> removed;
    kept.reserve(m_lines.size());
    for (QString &line : m_lines) {
        if (lineHasPath(line, path)) {
            forget(line);
            removed.push_back(std::move(line));
            continue;
        }
        kept.push_back(std::move(line));
    }
    m_lines = std::move(kept);
    deletePicturesOf(removed, thumbnailFolder, numbersStillNamed(removed, m_lines));
    // The remaining lines keep their order, so every other path keeps its first line.
    m_firstMatch.remove(path);
}

void ThumbnailIndexList::Purge(const QString &thumbnailFolder, const QSet<QString> &keep, int limit)
{
    if (purgeLines(thumbnailFolder, keep, limit, true))
        rebuildFirstMatches();
}

bool ThumbnailIndexList::purgeLines(const QString &thumbnailFolder, const QSet<QString> &keep,
                                    int limit, bool journal)
{
    limit = std::max(limit, 0);
    if (m_lines.size() <= size_t(limit))
        return false;
    size_t drop = m_lines.size() - size_t(limit);
    // A plain line is kept only when the hash of its path is one of these: most lines of a large
    // index are told apart without taking them apart.
    QSet<size_t> keptHashes;
    for (const QString &path : keep)
        keptHashes.insert(qHash(QStringView(IndexLineKey(path))));
    std::vector<QString> kept;
    std::vector<QString> dropped;
    kept.reserve(size_t(limit));
    dropped.reserve(drop);
    for (QString &line : m_lines) {
        if (drop > 0) {
            const qsizetype bar = line.indexOf(u'|');
            bool keepIt = false;
            if (bar >= 0 && (line.startsWith(kEncodedMark) ||
                             keptHashes.contains(qHash(QStringView(line).left(bar))))) {
                const IndexLineParts split = SplitIndexLine(line);
                keepIt = keep.contains(split.key);
            }
            if (!keepIt) {
                if (journal)
                    forget(line);
                dropped.push_back(std::move(line));
                --drop;
                continue;
            }
        }
        kept.push_back(std::move(line));
    }
    m_lines = std::move(kept);
    deletePicturesOf(dropped, thumbnailFolder, numbersNamedBy(m_lines));
    return true;
}

QSet<int> ThumbnailIndexList::Numbers() const
{
    QSet<int> numbers;
    numbers.reserve(qsizetype(m_lines.size()));
    for (const QString &line : m_lines) {
        const int number = IndexLineNumber(IndexNumberPart(line));
        if (number > 0)
            numbers.insert(number);
    }
    return numbers;
}

int ThumbnailIndexList::FirstUnusedNumber(const QSet<int> &alsoUsed) const
{
    QSet<int> used = alsoUsed;
    for (const QString &line : m_lines)
        if (line.contains(u'|'))
            used.insert(IndexLineNumber(IndexNumberPart(line)));
    int number = 1;
    while (used.contains(number))
        ++number;
    return number;
}

void ThumbnailIndexList::setLines(std::vector<QString> lines)
{
    m_lines = std::move(lines);
    m_changes.clear();
    rebuildFirstMatches();
}

void ThumbnailIndexList::rebuildFirstMatches()
{
    m_tableBuilt = true;
    m_firstMatch.clear();
    m_firstMatch.reserve(qsizetype(m_lines.size()));
    m_largestNumber = 0;
    for (const QString &line : m_lines) {
        const qsizetype bar = line.indexOf(u'|');
        if (bar < 0)
            continue;
        const int number = IndexLineNumber(QStringView(line).mid(bar + 1));
        m_largestNumber = std::max(m_largestNumber, number);
        const QString key = line.startsWith(kEncodedMark)
                                ? IndexPathOfKey(QStringView(line).left(bar))
                                : line.left(bar);
        if (!m_firstMatch.contains(key))
            m_firstMatch.insert(key, number);
    }
}

void ThumbnailIndexList::forget(const QString &line)
{
    m_changes.push_back({false, line});
}

bool ThumbnailIndexList::lineHasPath(const QString &line, const QString &path)
{
    if (line.startsWith(kEncodedMark)) {
        const IndexLineParts split = SplitIndexLine(line);
        return split.hasKey && split.key == path;
    }
    // A plain line's path is all before its first "|".
    return line.size() > path.size() && line.at(path.size()) == u'|' && line.startsWith(path) &&
           !path.contains(u'|');
}
