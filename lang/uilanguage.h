#pragma once

#include <QString>

// The Windows language identifier (LANGID) that language files and LanguageCodes.csv are keyed
// by, for a locale code such as "de_DE", "de-CH" or "de". A known language with an unknown or
// missing region gives the language's main identifier; an unknown language gives 1033 (English
// as used in the United States).
int UiLanguageIdForLocale(const QString &localeCode);

// The user's UI language as a LANGID, from the locale variables (C and POSIX give 1033).
int UserUiLanguageId();
