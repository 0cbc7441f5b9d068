#pragma once

#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringView>

// Reading thumbnails.txt: the lines of the file, each one on its own.

// The number of a line's number part when it is written as the program writes numbers (decimal
// digits, no sign, no leading zero, within 32 bits, above 0); else 0. Nothing is allocated: a
// large index reads hundreds of thousands of them.
int IndexLineNumber(QStringView numberPart);

// The lines of the index file, none when it cannot be read. Read as UTF-8 (a leading byte-order
// mark skipped); a file that is not UTF-8 is read by its UTF-16 byte-order mark or else as
// Latin-1. A line that cannot be read is dropped on its own: one that is not UTF-8 in a file
// marked UTF-8, one longer than any path (`longestLine`), and an entry whose number is no
// number the program writes (it would only ever miss, and hide a later line of its video).
std::vector<QString> ReadIndexLines(const QString &fileName, qsizetype longestLine);

// The same for the bytes of a file.
std::vector<QString> IndexLinesOf(const QByteArray &bytes, qsizetype longestLine);

// A path that a plain line cannot hold ("|" ends the path, a line break ends the line, a byte
// that is not UTF-8 has no text) is written as "%" and its bytes percent-encoded. Every path the
// program lists starts with "/", so no plain line written before starts with "%", and plain
// lines keep their meaning.
inline constexpr char16_t kEncodedMark = u'%';
// The path a key names.
QString IndexPathOfKey(QStringView key);

// One line taken apart at its first "|": the path it names (a "%" key decoded) and its number
// part; hasKey is false for a line without "|".
struct IndexLineParts
{
    bool hasKey = false;
    QString key;
    QString number;
};
IndexLineParts SplitIndexLine(const QString &line);
// The number part of a line ("" when it has no "|").
QStringView IndexNumberPart(const QString &line);
// How a path is written before the "|": as it is, or as "%" and its bytes percent-encoded when a
// plain line cannot hold it.
QString IndexLineKey(const QString &path);
