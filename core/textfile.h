#pragma once

#include <QByteArray>
#include <QString>

// The text of UTF-8 bytes, a leading byte-order mark skipped. Throws AppError when the bytes
// are not valid UTF-8.
QString DecodeUtf8Text(QByteArray bytes);
