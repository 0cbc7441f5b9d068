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

struct SplitLine
{
    bool hasKey = false;
    QString key;
    QString number;
};

// A path that a plain line cannot hold ("|" ends the path, a line break ends the line, a byte
// that is not UTF-8 has no text) is written as "%" and its bytes percent-encoded. Every path the
// program lists starts with "/", so no plain line written before starts with "%", and plain
// lines keep their meaning.
constexpr char16_t kEncodedMark = u'%';

bool needsEncoding(const QString &path)
{
    return path.startsWith(kEncodedMark) || path.contains(u'|') || path.contains(u'\n') ||
           path.contains(u'\r') || HasRawBytes(path);
}

QString keyText(const QString &path)
{
    if (!needsEncoding(path))
        return path;
    return kEncodedMark + QString::fromLatin1(FilePathToBytes(path).toPercentEncoding("/ "));
}

QString pathOfKey(QStringView key)
{
    if (!key.startsWith(kEncodedMark))
        return key.toString();
    return FilePathFromBytes(QByteArray::fromPercentEncoding(key.mid(1).toUtf8()));
}

SplitLine splitLine(const QString &line)
{
    const qsizetype bar = line.indexOf(u'|');
    if (bar < 0)
        return {};
    return {true, pathOfKey(QStringView(line).left(bar)), line.mid(bar + 1)};
}

int numberOf(QStringView numberPart)
{
    return IndexLineNumber(numberPart);
}

// The number part of a line ("" when it has no "|").
QStringView numberPartOf(const QString &line)
{
    const qsizetype bar = line.indexOf(u'|');
    return bar < 0 ? QStringView() : QStringView(line).mid(bar + 1);
}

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
            named.insert(numberPartOf(line).toString());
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
            numbers.push_back(numberPartOf(line).toString());
    QSet<QString> named;
    if (numbers.empty())
        return named;
    for (const QString &line : lines) {
        const QStringView number = numberPartOf(line);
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
            const QString number = numberPartOf(line).toString();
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
        const QString number = numberPartOf(line).toString();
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
    const QString line = keyText(path) + u'|' + number;
    m_lines.push_back(line);
    m_changes.push_back({true, line});
    m_largestNumber = std::max(m_largestNumber, numberOf(number));
    // Appending changes the first line of no path but a new one.
    const SplitLine split = splitLine(line);
    if (!m_firstMatch.contains(split.key))
        m_firstMatch.insert(split.key, numberOf(split.number));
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
        keptHashes.insert(qHash(QStringView(keyText(path))));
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
                const SplitLine split = splitLine(line);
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
        const int number = numberOf(numberPartOf(line));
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
            used.insert(numberOf(numberPartOf(line)));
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
        const int number = numberOf(QStringView(line).mid(bar + 1));
        m_largestNumber = std::max(m_largestNumber, number);
        const QString key =
            line.startsWith(kEncodedMark) ? pathOfKey(QStringView(line).left(bar)) : line.left(bar);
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
        const SplitLine split = splitLine(line);
        return split.hasKey && split.key == path;
    }
    // A plain line's path is all before its first "|".
    return line.size() > path.size() && line.at(path.size()) == u'|' && line.startsWith(path) &&
           !path.contains(u'|');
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
        const SplitLine split = splitLine(change.line);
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
        const SplitLine split = splitLine(change.line);
        if (change.added && split.hasKey && IsPlainDecimal(split.number))
            added.insert(split.number);
    }
    QHash<QString, QString> owners;
    if (!added.isEmpty())
        for (const QString &line : diskLines) {
            const qsizetype bar = line.indexOf(u'|');
            if (bar >= 0 && added.contains(line.mid(bar + 1)))
                owners.insert(line.mid(bar + 1), splitLine(line).key);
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
        const SplitLine split = splitLine(change.line);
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
            first.value() == numberOf(split.number)) {
            m_firstMatch.remove(split.key);
            for (const QString &line : m_lines) {
                if (lineHasPath(line, split.key)) {
                    m_firstMatch.insert(split.key, numberOf(numberPartOf(line)));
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
