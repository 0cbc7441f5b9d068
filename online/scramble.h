#pragma once

#include <QString>

// Reversible scrambling of stored texts: UTF-8 bytes through a 16-bit key stream, written as
// upper-case hex. UnscrambleText gives empty for a text with a pair that is not hex.
QString ScrambleText(const QString &text);
QString UnscrambleText(const QString &text);
