#pragma once

#include <QString>

// MD5 of the text as 7-bit ASCII (codes 128 and above become "?"), as 32 upper-case hex digits.
QString Md5Hex(const QString &text);
