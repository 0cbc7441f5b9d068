#pragma once

#include <QByteArray>
#include <QString>
#include <QStringConverter>
#include <QStringList>

// Decodes bytes in the encoding into text; false when they are not valid in it (the text then
// holds replacement characters where they are not).
bool DecodeStrictly(QStringConverter::Encoding encoding, const QByteArray &bytes, QString &text);

// The text of UTF-8 bytes, a leading byte-order mark skipped. Throws AppError when the bytes
// are not valid UTF-8.
QString DecodeUtf8Text(QByteArray bytes);

// Replaces the file with the bytes through a temporary file that is renamed over it only when
// every byte is written: a failed write leaves the old file whole. Throws AppError
// "Cannot create file "<name>". <reason>" on failure.
void WriteFileSafely(const QString &fileName, const QByteArray &bytes);

// The lines of a text: a CR LF pair is one line break, and so is a lone CR or LF; a break at the
// very end adds no empty line.
QStringList SplitTextLines(const QString &text);
