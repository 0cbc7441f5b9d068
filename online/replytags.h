#pragma once

#include <QString>

// The text between "<tag>" at the start of the line and "</tag>" at its end (tag lower-cased,
// marks matched case-sensitively, the line untrimmed); empty when either mark is missing.
QString ReadTagValue(const QString &line, const QString &tag);
