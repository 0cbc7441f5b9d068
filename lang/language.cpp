#include "lang/language.h"

QString LanguagesFolder;
QStringList LanguageFiles;
QString LanguageName;
QString LanguageFilePath;
QStringList LanguageLines;

void LoadLanguage(const QString &fileName)
{
    Q_UNUSED(fileName);
}

QString TranslateText(const QString &text)
{
    return text;
}
