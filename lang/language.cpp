#include "lang/language.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "core/apperror.h"
#include "core/textfile.h"
#include "core/appglobals.h"
#include "core/settingsini.h"
#include "lang/uilanguage.h"

QString LanguagesFolder;
QStringList LanguageFiles;
QString LanguageName;
QString LanguageFilePath;
QStringList LanguageLines;

namespace {

const QString kLanguageEnding = QStringLiteral(".lang.txt");

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw AppError(QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));
    return bytes;
}

// Spaces and control characters (every code up to 32), as the table's fields are trimmed.
QString trimControls(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

// Only A to Z are folded: the table's file names are compared the way the file names of the
// language files are meant to be spelled, whatever other letters they hold.
QString lowerAsciiLetters(QString text)
{
    for (QChar &c : text)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return text;
}

// A byte-order mark chooses UTF-8 or UTF-16; without one the table is in the system's 8-bit
// encoding.
QString decodeTable(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QStringDecoder(QStringConverter::Utf8).decode(bytes.sliced(3));
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringConverter::Utf16LE).decode(bytes.sliced(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringConverter::Utf16BE).decode(bytes.sliced(2));
    return QStringDecoder(QStringConverter::System).decode(bytes);
}

// The language file that LanguageCodes.csv names for the user's UI language, spelled as on
// disk; empty when there is no table, no line for the language or no such file.
QString chooseByUiLanguage()
{
    const QString tablePath = LanguagesFolder + QStringLiteral("/LanguageCodes.csv");
    if (!QFileInfo(tablePath).isFile())
        return {};
    const QString code = QString::number(UserUiLanguageId());

    QStringList lines;
    try {
        lines = SplitTextLines(decodeTable(readWholeFile(tablePath)));
    } catch (const AppError &) {
        // An unreadable table chooses nothing, like a missing one; English needs no complaint.
    }
    QString wanted;
    bool found = false;
    for (const QString &line : std::as_const(lines)) {
        const qsizetype comma = line.indexOf(u',');
        if (comma < 0 || trimControls(line.left(comma)) != code)
            continue;
        wanted = lowerAsciiLetters(trimControls(line.mid(comma + 1)));
        found = true;
        break;
    }
    if (!found)
        return {};
    for (const QString &name : std::as_const(LanguageFiles))
        if (lowerAsciiLetters(name) == wanted)
            return name;
    return {};
}

} // namespace

QStringList ReadLanguageFileLines(const QString &path)
{
    return SplitTextLines(DecodeUtf8Text(readWholeFile(path)));
}

void FindLanguageFiles(const QString &folder)
{
    // Hidden entries stay out: editors leave lock and backup files such as ".#German.lang.txt".
    QDirIterator it(folder, QDir::Files);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (name.endsWith(QLatin1String("lang.txt"), Qt::CaseInsensitive))
            LanguageFiles << name;
    }
}

void LoadLanguage(const QString &fileName)
{
    LanguagesFolder = QDir(ProgramFolder()).filePath(QStringLiteral("Languages"));
    LanguageFiles.clear();
    LanguageName.clear();
    LanguageFilePath.clear();
    LanguageLines.clear();

    if (!QFileInfo(LanguagesFolder).isDir())
        return;
    FindLanguageFiles(LanguagesFolder);

    QString chosen = fileName;
    if (trimControls(chosen).isEmpty())
        chosen = chooseByUiLanguage();
    // Only a bare name inside the folder: a name kept in settings.ini must not lead the program
    // to read files elsewhere.
    if (chosen.isEmpty() || chosen.contains(u'/'))
        return;
    const QString path = LanguagesFolder + u'/' + chosen;
    if (!QFileInfo(path).isFile())
        return;

    LanguageName = LanguageOfFile(chosen);
    LanguageFilePath = path;
    LanguageLines = ReadLanguageFileLines(path);
}

QString TranslateText(const QString &text)
{
    if (LanguageFilePath.isEmpty())
        return text;
    const QString value = FindTextInLines(text, LanguageLines);
    return value.isEmpty() ? text : value;
}

QString FindTextInLines(const QString &key, const QStringList &lines)
{
    const QString start = u'{' + key + u'}';
    for (const QString &line : lines) {
        if (line.startsWith(start))
            return line.mid(line.indexOf(u'}') + 1);
    }
    return key;
}

QString LanguageOfFile(const QString &fileName)
{
    const qsizetype ending = fileName.indexOf(kLanguageEnding);
    return ending < 0 ? QString() : fileName.left(ending);
}

QString LanguageFileName(const QString &language)
{
    return language + kLanguageEnding;
}

QStringList ReadLanguageLines(const QString &language)
{
    return ReadLanguageFileLines(LanguagesFolder + u'/' + LanguageFileName(language));
}

QString StoredLanguageFile()
{
    if (!SettingsIni)
        return {};
    return SettingsIni->ReadString(QStringLiteral("Settings"), QStringLiteral("LanguageFile"),
                                   QString());
}

void StoreLanguageFile(const QString &fileName)
{
    if (!SettingsIni)
        return;
    // Only its own key: another copy's VideoNo or size written meanwhile stays.
    UpdateSettingsKeys(*SettingsIni, {{QStringLiteral("LanguageFile"), fileName}});
}
