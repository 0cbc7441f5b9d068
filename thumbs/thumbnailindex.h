#pragma once

#include <vector>

#include <QHash>
#include <QSet>
#include <QString>

// The thumbnail index: the lines of thumbnails.txt, "path|number", oldest first. One path may
// have several lines; the first one counts. Paths match exactly, letter case included. A path
// holding "|", a line break or bytes that are not UTF-8 is written as "%" and its bytes
// percent-encoded, and reads back as the same path. Lives on the main thread.
class ThumbnailIndexList
{
public:
    static constexpr int kMaxLines = 1000;
    // A longer line is dropped on reading.
    static constexpr qsizetype kLongestLine = 64 * 1024;

    // Reads the file as UTF-8 (a leading byte-order mark skipped); bytes that are not UTF-8 are
    // read again by their byte-order mark (UTF-16), or else as Latin-1. A file that cannot be
    // read gives an empty index. Lines end with CR LF, LF or CR. A line that cannot be read (not
    // UTF-8 in a file marked so, overlong, or an entry whose number is not one the program
    // writes) is left out on its own, and the next save drops it.
    void Load(const QString &fileName);
    // Replaces the file atomically: UTF-8 with byte-order mark, CR LF after every line.
    // Throws AppError when it cannot be written.
    void Save(const QString &fileName) const;

    // Copies of the program that share a data folder keep their own index in memory. These
    // two bring in what the other copies saved, keeping this copy's own additions and removals
    // since its last load or save (a line of its own whose number the file gives to another
    // video is dropped: that number is the other copy's). Call them under the data folder's
    // lock.
    // Takes the file in when it changed since this copy last read or wrote it.
    void Refresh(const QString &fileName);
    // Whether the file changed since this index last read or wrote it (a stat, no read).
    bool ChangedOnDisk(const QString &fileName) const { return stampOf(fileName) != m_stamp; }
    // How many changes this index holds that the file does not have yet.
    size_t PendingChanges() const { return m_changes.size(); }
    // Takes the file in, keeps the newest `limit` lines but those of `keep` (deleting the PNG
    // files of the lines dropped) and saves the result.
    void SaveMerged(const QString &fileName, const QString &thumbnailFolder,
                    const QSet<QString> &keep = {}, int limit = kMaxLines);
    // Takes in what another copy saved, without the data folder's lock (a save replaces the file
    // whole, so a read sees one whole file): SaveMerged, under the lock, then reads the file
    // only if it changed once more. The lookup table is left to SaveMerged.
    void PrepareSave(const QString &fileName);
    // A save on another thread: the copy is saved (SaveMerged) while this index goes on; then
    // AdoptSaved takes the saved lines and replays on them what changed here since the copy.
    // The copy holds the lines and changes only: the thread that saves or refreshes it builds
    // its lookup table, so the main thread never copies or rebuilds a large one.
    ThumbnailIndexList CopyForSave() const;
    // Returns what it replaced (or `saved` itself when it was behind): freeing a large index
    // takes tens of milliseconds, and the caller lets it go on another thread.
    [[nodiscard]] ThumbnailIndexList AdoptSaved(ThumbnailIndexList &&saved);
    QByteArray Serialize() const;

    // The number of the first line whose path is `path`; 0 when there is none or its number
    // part is not a plain decimal number.
    int Lookup(const QString &path) const;
    void Add(const QString &path, const QString &number);
    // Removes every line of the path and deletes their PNG files in thumbnailFolder (but a file
    // that a line of another path names).
    void Remove(const QString &path, const QString &thumbnailFolder);
    // Keeps the newest `limit` lines, and every line of a path in `keep` however old; the PNG
    // files of the lines dropped are deleted, but those a kept line names.
    void Purge(const QString &thumbnailFolder, const QSet<QString> &keep = {},
               int limit = kMaxLines);

    // The PNG file of a number part, or the empty text when the part is not a plain decimal
    // number: an entry such as "x|../../a" must never name a file to delete.
    static QString PngPathOf(const QString &numberPart, const QString &thumbnailFolder);

    // The largest number of any line (0 when there is none), at least: a line removed since
    // may still count, which only makes new numbers larger.
    int LargestNumber() const { return m_largestNumber; }

    // Every number that a line names.
    QSet<int> Numbers() const;

    // The smallest positive number that no line uses and that is not in alsoUsed.
    int FirstUnusedNumber(const QSet<int> &alsoUsed) const;

    const std::vector<QString> &lines() const { return m_lines; }
    void setLines(std::vector<QString> lines);

private:
    void rebuildFirstMatches();
    void forget(const QString &line); // a line of the index is gone: journal it
    // Takes the file's lines in and replays this index's changes on them; the lookup table is
    // left for the caller to rebuild.
    void mergeWith(std::vector<QString> diskLines);
    // Drops the oldest lines as Purge does, journalling them when asked; the lookup table is
    // left for the caller to rebuild. Whether it dropped any.
    bool purgeLines(const QString &thumbnailFolder, const QSet<QString> &keep, int limit,
                    bool journal);
    struct Change
    {
        bool added = false; // else removed
        QString line;
    };
    // Applies changes to lines as a merge does: an added line whose number `owners` gives to
    // another path is left out.
    static void applyChanges(std::vector<QString> &lines, const std::vector<Change> &changes,
                             const QHash<QString, QString> &owners);
    // Whether the line's path is `path`; plain lines are told by their beginning, without
    // taking the line apart.
    static bool lineHasPath(const QString &line, const QString &path);

    // A file's identity and state: a save renames a new file over the old, so any change
    // shows here.
    struct FileStamp
    {
        bool exists = false;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        bool operator==(const FileStamp &) const = default;
    };
    static FileStamp stampOf(const QString &fileName);

    std::vector<QString> m_lines;
    // Changes since the file was last written, in order: lines added, and lines removed or
    // purged (whose PNG files are gone).
    std::vector<Change> m_changes;
    size_t m_changesSaved = 0; // how many changes the last SaveMerged wrote
    quint64 m_saves = 0;       // SaveMerged calls: a copy's result is taken only in turn
    FileStamp m_stamp;
    // Path -> number of its first line (0 when its number part is not a plain decimal number);
    // the order of the lines decides which one counts.
    QHash<QString, int> m_firstMatch;
    bool m_tableBuilt = true; // false in a copy for saving until its thread builds the table
    int m_largestNumber = 0;
};
