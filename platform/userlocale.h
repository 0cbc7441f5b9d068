#pragma once

#include <QString>

// The user's locale as "ll_CC" (or "ll" when no country is given), from the first of LANGUAGE,
// LC_ALL, LC_MESSAGES and LANG that is set; C and POSIX (and nothing set) give "en_US".
// Encoding and modifier ("de_DE.UTF-8@euro") are dropped; of a LANGUAGE list the first is used.
QString UserLocaleCode();
