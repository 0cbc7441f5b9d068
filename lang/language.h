#pragma once

#include <QString>
#include <QStringList>

// The language state, filled once at start and read-only afterwards.
extern QString LanguagesFolder;
extern QStringList LanguageFiles;
extern QString LanguageName;
extern QString LanguageFilePath;
extern QStringList LanguageLines;

// Chooses and loads the language: an empty fileName follows the user's UI language through
// LanguageCodes.csv. Throws AppError when the chosen file exists but cannot be read.
void LoadLanguage(const QString &fileName);

// The loaded language's text for the English text, or the text itself.
QString TranslateText(const QString &text);
