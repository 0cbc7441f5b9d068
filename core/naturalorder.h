#pragma once

#include <vector>

#include <QString>

// The name order of Linux file managers: letter case ignored, and runs of ASCII digits compared
// by their value, so "file2" comes before "file10". Names equal by that rule (a and A, 01 and 1)
// still have a fixed order: fewer leading zeros first, then by their exact text.

// True when name a sorts before name b.
bool NaturalNameLess(const QString &a, const QString &b);

// The positions of the names in that order: names[order[0]] comes first. Fast for many names
// (a folder of 100k files).
std::vector<qsizetype> NaturalOrderOf(const std::vector<QString> &names);
