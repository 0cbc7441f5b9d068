#include "online/scramble.h"

#include <QByteArray>
#include <QRegularExpression>

namespace {

// The scrambling key stream; any values serve as long as every caller uses the same three.
constexpr quint16 kScrambleStart = 0x5A3C;
constexpr quint16 kScrambleMultiplier = 0x6F2B;
constexpr quint16 kScrambleIncrement = 0x3D91;

quint16 nextScrambleState(quint16 state, quint8 cipherByte)
{
    return quint16((quint32(state) + cipherByte) * kScrambleMultiplier + kScrambleIncrement);
}

} // namespace

QString ScrambleText(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    quint16 state = kScrambleStart;
    for (char &b : bytes) {
        const quint8 c = quint8(b) ^ quint8(state >> 8);
        state = nextScrambleState(state, c);
        b = char(c);
    }
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QString UnscrambleText(const QString &text)
{
    const QString upper = text.toUpper();
    QByteArray bytes;
    for (qsizetype i = 0; i + 1 < upper.size(); i += 2) {
        bool ok = false;
        const uint value = upper.mid(i, 2).toUInt(&ok, 16);
        // toUInt accepts signs and blanks; only two real hex digits make a byte.
        static const QRegularExpression hexPair(QStringLiteral("^[0-9A-F]{2}$"));
        if (!ok || !hexPair.match(upper.mid(i, 2)).hasMatch())
            return {};
        bytes += char(value);
    }
    quint16 state = kScrambleStart;
    for (char &b : bytes) {
        const quint8 c = quint8(b);
        b = char(c ^ quint8(state >> 8));
        state = nextScrambleState(state, c);
    }
    return QString::fromUtf8(bytes);
}
