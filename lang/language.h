#pragma once

#include <QString>
#include <QStringList>

// The language state, filled once at start and read-only afterwards.
extern QString LanguagesFolder;   // program folder + "/Languages", no trailing "/"
extern QStringList LanguageFiles; // bare names of the "*lang.txt" files found there
extern QString LanguageName;      // loaded file's name before ".lang.txt"; empty when none
extern QString LanguageFilePath;  // the loaded file; empty when none (nothing is translated)
extern QStringList LanguageLines; // the loaded file's lines, in file order

// Chooses and loads the language. An empty (or blank) fileName follows the user's UI language
// through LanguageCodes.csv; any other names a file in LanguagesFolder. Throws AppError with the
// read error when the chosen file exists but cannot be read; the state is filled before that,
// so LanguageName still names the language and every text stays English.
void LoadLanguage(const QString &fileName);

// The loaded language's text for the English text, or the text itself.
QString TranslateText(const QString &text);

// The rest of the first line that begins with "{" + key + "}" (after its first "}"), even when
// that rest is empty; key itself when no line matches.
QString FindTextInLines(const QString &key, const QStringList &lines);

// The language a file in LanguagesFolder stands for: its name before ".lang.txt"; empty when
// the name lacks that ending (spelled in small letters).
QString LanguageOfFile(const QString &fileName);
// The file name of a language: language + ".lang.txt".
QString LanguageFileName(const QString &language);
// The lines of a language's file in LanguagesFolder, read as ReadLanguageFileLines does.
QStringList ReadLanguageLines(const QString &language);

// Reads a language file as UTF-8 (a leading byte-order mark is skipped) and splits it into
// lines at CR LF, LF or CR. Throws AppError with the read error, or when the bytes are not UTF-8.
QStringList ReadLanguageFileLines(const QString &path);

// Adds to LanguageFiles every entry of folder that matches "*lang.txt" (letter case ignored)
// and is not a folder, in the order the file system lists them.
void FindLanguageFiles(const QString &folder);

// The file chosen in the language chooser, kept in settings.ini ([Settings] LanguageFile) so
// that the choice outlives the restart; empty when the user never chose one.
QString StoredLanguageFile();
// Keeps fileName as the chosen language file; throws AppError when settings.ini cannot be
// written.
void StoreLanguageFile(const QString &fileName);
