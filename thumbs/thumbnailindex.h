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

    // Reads the file as UTF-8 (a leading byte-order mark skipped); bytes that are not UTF-8 are
    // read again by their byte-order mark (UTF-16), or else as Latin-1. A file that cannot be
    // read gives an empty index. Lines end with CR LF, LF or CR.
    void Load(const QString &fileName);
    // Replaces the file atomically: UTF-8 with byte-order mark, CR LF after every line.
    // Throws AppError when it cannot be written.
    void Save(const QString &fileName) const;
    QByteArray Serialize() const;

    // The number of the first line whose path is `path`; 0 when there is none or its number
    // part is not a plain decimal number.
    int Lookup(const QString &path) const;
    void Add(const QString &path, const QString &number);
    // Removes every line of the path and deletes their PNG files in thumbnailFolder.
    void Remove(const QString &path, const QString &thumbnailFolder);
    // Keeps the newest kMaxLines lines; the PNG files of the lines dropped are deleted.
    void Purge(const QString &thumbnailFolder);

    // The PNG file of a number part, or the empty text when the part is not a plain decimal
    // number: an entry such as "x|../../a" must never name a file to delete.
    static QString PngPathOf(const QString &numberPart, const QString &thumbnailFolder);

    // The largest number of any line (0 when there is none), at least: a line removed since
    // may still count, which only makes new numbers larger.
    int LargestNumber() const { return m_largestNumber; }

    // The smallest positive number that no line uses and that is not in alsoUsed.
    int FirstUnusedNumber(const QSet<int> &alsoUsed) const;

    const std::vector<QString> &lines() const { return m_lines; }
    void setLines(std::vector<QString> lines);

private:
    void rebuildFirstMatches();

    std::vector<QString> m_lines;
    // Path -> number part of its first line; the order of the lines decides which one counts.
    QHash<QString, QString> m_firstMatch;
    int m_largestNumber = 0;
};
