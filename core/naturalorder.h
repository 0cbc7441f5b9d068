#pragma once

#include <QString>
#include <QStringView>

// The name order of Linux file managers: letter case ignored, and runs of ASCII digits compared
// by their value, so "file2" comes before "file10". Names equal by that rule (a and A, 01 and 1)
// keep a fixed order by their exact text.

// The text the comparison works on (the case-folded name); computing it once per name makes a
// sort of many names fast.
QString NaturalOrderKey(const QString &name);
// Negative, zero or positive as a sorts before, with or after b; a and b are NaturalOrderKey
// results, rawA and rawB the names they came from.
int CompareNaturalOrder(QStringView a, QStringView rawA, QStringView b, QStringView rawB);
// True when name a sorts before name b.
bool NaturalNameLess(const QString &a, const QString &b);
