/*
 * Hashes one byte per UTF-16 unit, so texts differing only in non-ASCII characters can share a
 * digest.
 */
#include "online/md5hex.h"

#include <QCryptographicHash>

QString Md5Hex(const QString &text)
{
    QByteArray ascii;
    ascii.reserve(text.size());
    for (QChar c : text)
        ascii += c.unicode() >= 128 ? '?' : char(c.unicode());
    return QString::fromLatin1(
        QCryptographicHash::hash(ascii, QCryptographicHash::Md5).toHex().toUpper());
}
