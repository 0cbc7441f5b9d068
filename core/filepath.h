#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QUrl>

// A Linux file name is a string of bytes that need not be UTF-8 ("caf\xE9.mp4" from an old disk).
// Paths travel through the program as QString; each byte that is not part of valid UTF-8 is
// kept as the private-use character U+EF00 + byte (U+EF80..U+EFFF), so two names that differ
// only in such a byte stay two paths and every operation reaches the real file. A valid name
// that itself holds one of those characters keeps its three UTF-8 bytes as three such
// characters, so the mapping is one-to-one both ways. Valid UTF-8 names decode as usual.

// The path text of a file name's bytes.
QString FilePathFromBytes(QByteArrayView bytes);
// The file system's bytes of a path text; the inverse of FilePathFromBytes.
QByteArray FilePathToBytes(QStringView path);
// True when the path holds a byte that is not UTF-8 (its text is not the plain UTF-8 reading).
bool HasRawBytes(QStringView path);

// The path for showing: each byte that is not UTF-8 is shown as its Latin-1 letter (names from
// old disks are mostly Latin-1), or as U+FFFD where Latin-1 has no letter.
QString ReadableFilePath(const QString &path);

// The file:// address of a path with its real bytes percent-encoded, as file managers take it.
QUrl FileUrlOfPath(const QString &path);
// The path of a local file:// address; bytes that are not UTF-8 come back as they were.
QString PathOfFileUrl(const QUrl &url);

enum class PathKind { Missing, Folder, Other };
// What is at a path, links followed (a link whose target is gone is Missing).
PathKind KindOfPath(const QString &path);
