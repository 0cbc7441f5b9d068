#include "core/naturalorder.h"

namespace {

bool isDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

} // namespace

QString NaturalOrderKey(const QString &name)
{
    return name.toCaseFolded();
}

int CompareNaturalOrder(QStringView a, QStringView rawA, QStringView b, QStringView rawB)
{
    const qsizetype na = a.size();
    const qsizetype nb = b.size();
    qsizetype i = 0;
    qsizetype j = 0;
    int zerosTieBreak = 0; // "01" against "1": equal in value, the shorter run first
    while (i < na && j < nb) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            const qsizetype startA = i;
            const qsizetype startB = j;
            while (i < na && a[i] == u'0')
                ++i;
            while (j < nb && b[j] == u'0')
                ++j;
            const qsizetype digitsA = i;
            const qsizetype digitsB = j;
            while (i < na && isDigit(a[i]))
                ++i;
            while (j < nb && isDigit(b[j]))
                ++j;
            // Without leading zeros, the longer run is the larger number.
            const qsizetype lengthA = i - digitsA;
            const qsizetype lengthB = j - digitsB;
            if (lengthA != lengthB)
                return lengthA < lengthB ? -1 : 1;
            for (qsizetype k = 0; k < lengthA; ++k) {
                const char16_t da = a[digitsA + k].unicode();
                const char16_t db = b[digitsB + k].unicode();
                if (da != db)
                    return da < db ? -1 : 1;
            }
            if (zerosTieBreak == 0 && (i - startA) != (j - startB))
                zerosTieBreak = (i - startA) < (j - startB) ? -1 : 1;
            continue;
        }
        const char16_t ca = a[i].unicode();
        const char16_t cb = b[j].unicode();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < na || j < nb)
        return i < na ? 1 : -1;
    if (zerosTieBreak != 0)
        return zerosTieBreak;
    return rawA.compare(rawB);
}

bool NaturalNameLess(const QString &a, const QString &b)
{
    return CompareNaturalOrder(NaturalOrderKey(a), a, NaturalOrderKey(b), b) < 0;
}
