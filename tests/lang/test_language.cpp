/*
 * Checks how the program picks its interface language, reads a language file and looks up
 * translated texts. Most tests set the locale variables and write files into a Languages folder
 * under the test root, then call LoadLanguage or create a TAppForm and compare the globals
 * LanguageName, LanguageFilePath, LanguageFiles and LanguageLines. Those globals outlive a test:
 * init() resets the folder, the settings file and the locale but not them, so a test must load or
 * assign what it reads. The last tests check the shipped language files and the table that maps
 * language codes to file names.
 */
#include <memory>

#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "ui/aboutbox.h"
#include "ui/appform.h"
#include "ui/tfeedbackform.h"
#include "ui/tnewver.h"
#include "ui/translateform.h"
#include "core/apperror.h"
#include "core/appglobals.h"
#include "ui/captioneddialog.h"
#include "lang/language.h"
#include "lang/uilanguage.h"
#include "tests/common/testsupport.h"

namespace {

// The texts every window passes through TranslateText; each shipped language covers them all.
const char *const kProgramTexts[] = {"Language",
                                     "User Interface Language:",
                                     "Translated by:",
                                     "OK",
                                     "Cancel",
                                     "Contribute to Translation",
                                     "Restart Application?",
                                     "Yes",
                                     "No",
                                     "Confirmation",
                                     "About %s",
                                     "Info",
                                     "Acknowledgements...",
                                     "How to uninstall...",
                                     "License...",
                                     "File not found!",
                                     "License",
                                     "feedback",
                                     "We would really appreciate your feedback.",
                                     "What did you like or dislike?",
                                     "Include my e-mail:",
                                     "Send",
                                     "I like it!",
                                     "I dislike it!",
                                     "Your feedback is received.",
                                     "Thank you!",
                                     "Success",
                                     "Something went wrong. Your feedback could not be delivered.",
                                     "Please try again later.",
                                     "Failure",
                                     "Invalid e-mail address!",
                                     "UPDATE AVAILABLE",
                                     "Click to download",
                                     "Send to Recycle Bin?"};

// The program under test must resolve its own folder to this path. The tests put settings.ini,
// license.txt and the Languages folder here and expect the program to find them.
QString programFolder()
{
    return TestRoot() + QStringLiteral("/program");
}

// choice() compares this string with the global LanguagesFolder, so it has to be spelled exactly
// as the program builds it, with no trailing slash.
QString languagesFolder()
{
    return programFolder() + QStringLiteral("/Languages");
}

// The Languages folder the build put beside the program.
QString shippedLanguagesFolder()
{
    // The macro has to expand to a string literal, because QStringLiteral pastes a prefix onto it.
    // absolutePath() drops the program's file name and keeps its directory.
    return QFileInfo(QStringLiteral(CLIPVANE_EXECUTABLE)).absolutePath() +
           QStringLiteral("/Languages");
}

void setUserLocale(const char *lang)
{
    // LANGUAGE, LC_ALL and LC_MESSAGES take precedence over LANG, as the rows of uiLanguageId
    // show. A value inherited from the shell that started the tests would otherwise decide the
    // language instead of the argument.
    qunsetenv("LANGUAGE");
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    qputenv("LANG", lang);
}

// A small language file whose answer for "Yes" tells which file was loaded.
QByteArray languageFileFor(const QString &name)
{
    // A name that does not begin with "French" gets the German answer, so "Oui" in a result proves
    // that the French file was loaded.
    if (name.startsWith(QLatin1String("French"), Qt::CaseInsensitive))
        return "{Yes}Oui\r\n";
    return "{Yes}Ja\r\n";
}

// Gives two bytes per UTF-16 unit: "1" (U+0031) becomes 31 00 in little-endian and 00 31 in
// big-endian order. No byte order mark is added; rows that need one put it in front themselves.
QByteArray utf16(const QString &text, bool littleEndian)
{
    QByteArray bytes;
    for (QChar c : text) {
        const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
        // The explicit length of 1 keeps zero bytes. Without it the high byte of an ASCII
        // character would be taken as an empty C string and vanish.
        bytes += littleEndian ? QByteArray{&low, 1} + QByteArray{&high, 1}
                              : QByteArray{&high, 1} + QByteArray{&low, 1};
    }
    return bytes;
}

// Call this at most once per test: QFile::copy does not overwrite, so it relies on init() having
// removed the folder before.
void copyShippedLanguages()
{
    QDir().mkpath(languagesFolder());
    const QDir shipped(shippedLanguagesFolder());
    const QStringList names = shipped.entryList(QDir::Files);
    // Without this check an empty or wrong source folder would make the loop below copy nothing
    // and still pass.
    QVERIFY(names.contains(QStringLiteral("German.lang.txt")));
    for (const QString &name : names)
        QVERIFY(QFile::copy(shipped.filePath(name), languagesFolder() + u'/' + name));
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data fills the
// table for the slot of the same name, which then runs once for each row.
class TestLanguage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { InitTestEnvironment(); }
    // Runs before each test and again before each data row, so no row sees the files of the one
    // before. settings.ini has to go as well, because a LanguageFile stored there would override
    // the locale.
    void init()
    {
        QDir(languagesFolder()).removeRecursively();
        QFile::remove(programFolder() + QStringLiteral("/settings.ini"));
        setUserLocale("en_US.UTF-8");
    }
    void cleanupTestCase() { setUserLocale("C"); }

    void uiLanguageId_data();
    void uiLanguageId();
    void choice_data();
    void choice();
    void languageFilesListed();
    void findTextInLines_data();
    void findTextInLines();
    void languageOfFile_data();
    void languageOfFile();
    void lookup_data();
    void lookup();
    void lookupWithoutLanguage();
    void fileLines_data();
    void fileLines();
    void unreadableLanguageFile_data();
    void unreadableLanguageFile();
    void germanUserStartsInGerman();
    void germanConfirmationBox();
    void markupInTranslationsIsShownAsText();
    void chosenLanguageOutlivesRestart();
    void shippedLanguageFiles_data();
    void shippedLanguageFiles();
    void shippedTableNamesEveryLanguage_data();
    void shippedTableNamesEveryLanguage();
};

// The first four columns hold the locale variables, where an empty value means the variable is not
// set. The expected number is the code that the first field of LanguageCodes.csv is compared with.
void TestLanguage::uiLanguageId_data()
{
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QByteArray>("lcAll");
    QTest::addColumn<QByteArray>("lcMessages");
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<int>("expected");

    QTest::newRow("German, Germany")
        << QByteArray() << QByteArray() << QByteArray() << QByteArray("de_DE.UTF-8") << 1031;
    // The region counts: de_CH gives 2055, not the 1031 of de_DE. The next two rows show that a
    // missing or unknown region falls back to the language's main code, 1031.
    QTest::newRow("German, Switzerland")
        << QByteArray() << QByteArray() << QByteArray() << QByteArray("de_CH.UTF-8") << 2055;
    QTest::newRow("language only")
        << QByteArray() << QByteArray() << QByteArray() << QByteArray("de") << 1031;
    QTest::newRow("unknown region")
        << QByteArray() << QByteArray() << QByteArray() << QByteArray("de_BR.UTF-8") << 1031;
    // C, POSIX, an empty environment and an unknown language end in the same fallback, 1033.
    QTest::newRow("C") << QByteArray() << QByteArray() << QByteArray() << QByteArray("C") << 1033;
    QTest::newRow("POSIX") << QByteArray() << QByteArray() << QByteArray() << QByteArray("POSIX")
                           << 1033;
    QTest::newRow("nothing set") << QByteArray() << QByteArray() << QByteArray() << QByteArray()
                                 << 1033;
    QTest::newRow("unknown language")
        << QByteArray() << QByteArray() << QByteArray() << QByteArray("xx_YY.UTF-8") << 1033;
    QTest::newRow("French, Canada")
        << QByteArray() << QByteArray() << QByteArray() << QByteArray("fr_CA.UTF-8") << 3084;
    QTest::newRow("Chinese, Taiwan")
        << QByteArray() << QByteArray() << QByteArray() << QByteArray("zh_TW.UTF-8") << 1028;
    // The part after the dot names an encoding and plays no role in the choice, even when it is
    // not UTF-8.
    QTest::newRow("Chinese, mainland")
        << QByteArray() << QByteArray() << QByteArray() << QByteArray("zh_CN.GB18030") << 2052;
    QTest::newRow("Portuguese, Brazil")
        << QByteArray() << QByteArray() << QByteArray() << QByteArray("pt_BR.UTF-8") << 1046;
    // A bare "pt" stands for Portugal's 2070, not for the 1046 of pt_BR above.
    QTest::newRow("Portuguese") << QByteArray() << QByteArray() << QByteArray() << QByteArray("pt")
                                << 2070;
    QTest::newRow("Spanish, Spain")
        << QByteArray() << QByteArray() << QByteArray() << QByteArray("es_ES.UTF-8") << 3082;
    // Both the encoding and the modifier after "@" are cut off, which leaves tr_TR.
    QTest::newRow("Turkish with modifier")
        << QByteArray() << QByteArray() << QByteArray() << QByteArray("tr_TR.UTF-8@euro") << 1055;
    // LANGUAGE may hold a list separated by colons. Its first entry, fr_FR, gives 1036 and beats
    // both LC_ALL and LANG.
    QTest::newRow("LANGUAGE list first") << QByteArray("fr_FR:de") << QByteArray("it_IT")
                                         << QByteArray() << QByteArray("de_DE") << 1036;
    // The variables name three different languages here, so 1040 can come from LC_ALL alone.
    QTest::newRow("LC_ALL before LANG") << QByteArray() << QByteArray("it_IT.UTF-8")
                                        << QByteArray("sv_SE") << QByteArray("de_DE") << 1040;
    QTest::newRow("LC_MESSAGES before LANG")
        << QByteArray() << QByteArray() << QByteArray("sv_FI") << QByteArray("de_DE") << 2077;
}

void TestLanguage::uiLanguageId()
{
    QFETCH(QByteArray, language);
    QFETCH(QByteArray, lcAll);
    QFETCH(QByteArray, lcMessages);
    QFETCH(QByteArray, lang);
    QFETCH(int, expected);
    // All four variables are set or removed for each row. Otherwise the value LANG got in init(),
    // or one left by the previous row, would leak into the result.
    const std::pair<const char *, QByteArray> variables[] = {
        {"LANGUAGE", language}, {"LC_ALL", lcAll}, {"LC_MESSAGES", lcMessages}, {"LANG", lang}};
    for (const auto &[name, value] : variables) {
        // An empty column removes the variable instead of setting it to an empty string, so
        // "nothing set" really tests an environment without it.
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    QCOMPARE(UserUiLanguageId(), expected);
}

// Each row describes a Languages folder, a locale and the argument of LoadLanguage, followed by
// the state expected after the call. An empty loadedFile means that no language is loaded and
// texts stay English.
void TestLanguage::choice_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<bool>("withFolder");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QByteArray>("table"); // null: no LanguageCodes.csv
    QTest::addColumn<QString>("fileName"); // LoadLanguage's argument
    QTest::addColumn<QString>("loadedFile");
    QTest::addColumn<QString>("languageName");
    QTest::addColumn<QString>("yes"); // TranslateText("Yes") afterwards

    const QStringList german{QStringLiteral("German.lang.txt")};
    const QStringList germanFrench{QStringLiteral("German.lang.txt"),
                                   QStringLiteral("French.lang.txt")};
    const QByteArray germanLine("1031,German.lang.txt\r\n");
    const QString none;
    const QString germanFile = QStringLiteral("German.lang.txt");
    const QString germanName = QStringLiteral("German");
    const QString ja = QStringLiteral("Ja"), yes = QStringLiteral("Yes");

    // The plain path: de_DE gives 1031, the table line for 1031 names German.lang.txt, the part
    // before ".lang.txt" becomes the language name, and "Yes" is answered from the file.
    QTest::newRow("1031 with a German line")
        << QByteArray("de_DE.UTF-8") << true << german << germanLine << QString() << germanFile
        << germanName << ja;
    // A regional code does not fall back to the main one. 2055 finds no line although 1031 has
    // one, so a table needs a line for each region it wants to serve, as in the next row.
    QTest::newRow("2055 without its own line") << QByteArray("de_CH.UTF-8") << true << german
                                               << germanLine << QString() << none << none << yes;
    QTest::newRow("2055 with its own line")
        << QByteArray("de_CH.UTF-8") << true << german
        << QByteArray("1031,German.lang.txt\r\n2055,German.lang.txt\r\n") << QString() << germanFile
        << germanName << ja;
    // Spaces and tabs around both fields are ignored and the file name matches in any case. The
    // loaded path keeps the spelling found on disk, not the capitals of the table.
    QTest::newRow("spaces and capitals in the table")
        << QByteArray("de_DE.UTF-8") << true << german
        << QByteArray(" \t1031  ,  GERMAN.LANG.TXT \t\r\n") << QString() << germanFile << germanName
        << ja;
    // The file is found and its texts are used, but the language name stays empty, because
    // LanguageOfFile looks for the ending in small letters. The row after this one has the same
    // result for a name without the dot.
    QTest::newRow("ending in capitals on disk")
        << QByteArray("de_DE.UTF-8") << true << QStringList{QStringLiteral("German.LANG.TXT")}
        << germanLine << QString() << QStringLiteral("German.LANG.TXT") << none << ja;
    QTest::newRow("no dot before lang.txt")
        << QByteArray("de_DE.UTF-8") << true << QStringList{QStringLiteral("Germanlang.txt")}
        << QByteArray("1031,germanlang.txt\r\n") << QString() << QStringLiteral("Germanlang.txt")
        << none << ja;
    // This name means that no translation is wanted. It must not fall through to the table, which
    // would choose German for this locale.
    QTest::newRow("English.lang.txt by name loads nothing")
        << QByteArray("de_DE.UTF-8") << true << german << germanLine
        << QStringLiteral("English.lang.txt") << none << none << yes;
    QTest::newRow("a name skips the table")
        << QByteArray("de_DE.UTF-8") << true << germanFrench << germanLine
        << QStringLiteral("French.lang.txt") << QStringLiteral("French.lang.txt")
        << QStringLiteral("French") << QStringLiteral("Oui");
    QTest::newRow("a name works without a table")
        << QByteArray("en_US.UTF-8") << true << german << QByteArray() << germanFile << germanFile
        << germanName << ja;
    // A name made of spaces counts as no name, so the table decides.
    QTest::newRow("a blank name follows the table")
        << QByteArray("de_DE.UTF-8") << true << german << germanLine << QStringLiteral("  ")
        << germanFile << germanName << ja;
    // The path leads to a file that exists, yet it is refused because it is more than a plain file
    // name. The table is not tried as a substitute, though it would give German.
    QTest::newRow("a name outside the folder is refused")
        << QByteArray("de_DE.UTF-8") << true << german << germanLine
        << QStringLiteral("../Languages/German.lang.txt") << none << none << yes;
    QTest::newRow("no folder") << QByteArray("de_DE.UTF-8") << false << QStringList()
                               << QByteArray() << QString() << none << none << yes;
    QTest::newRow("no table") << QByteArray("de_DE.UTF-8") << true << german << QByteArray()
                              << QString() << none << none << yes;
    QTest::newRow("no line for the language") << QByteArray("fr_FR.UTF-8") << true << germanFrench
                                              << germanLine << QString() << none << none << yes;
    QTest::newRow("the first matching line wins")
        << QByteArray("de_DE.UTF-8") << true << germanFrench
        << QByteArray("1031,French.lang.txt\r\n1031,German.lang.txt\r\n") << QString()
        << QStringLiteral("French.lang.txt") << QStringLiteral("French") << QStringLiteral("Oui");
    // The first line with the right code settles the matter even if its file does not exist. The
    // second line names a file that is there and is still not used.
    QTest::newRow("a line naming a missing file ends the scan")
        << QByteArray("de_DE.UTF-8") << true << german
        << QByteArray("1031,Klingon.lang.txt\r\n1031,German.lang.txt\r\n") << QString() << none
        << none << yes;
    // The first line has no comma and so no code field. The second also shows that the last line
    // needs no line end.
    QTest::newRow("lines without a comma are skipped")
        << QByteArray("de_DE.UTF-8") << true << german
        << QByteArray("1031 German.lang.txt\r\n1031,German.lang.txt") << QString() << germanFile
        << germanName << ja;
    // "01031" would equal 1031 as a number but not as text, so leading zeros break a match.
    QTest::newRow("codes are compared as text")
        << QByteArray("de_DE.UTF-8") << true << german << QByteArray("01031,German.lang.txt\r\n")
        << QString() << none << none << yes;
    QTest::newRow("table with LF and CR line ends")
        << QByteArray("de_DE.UTF-8") << true << german
        << QByteArray("1036,French.lang.txt\n1040,Italian.lang.txt\r1031,German.lang.txt")
        << QString() << germanFile << germanName << ja;
    // If the mark were left in place it would become part of the first field, and the first line
    // of the table could not match.
    QTest::newRow("table with UTF-8 BOM")
        << QByteArray("de_DE.UTF-8") << true << german << QByteArray("\xEF\xBB\xBF") + germanLine
        << QString() << germanFile << germanName << ja;
    QTest::newRow("table in UTF-16 LE with BOM")
        << QByteArray("de_DE.UTF-8") << true << german
        << QByteArray("\xFF\xFE") + utf16(QString::fromLatin1(germanLine), true) << QString()
        << germanFile << germanName << ja;
    QTest::newRow("table in UTF-16 BE with BOM")
        << QByteArray("de_DE.UTF-8") << true << german
        << QByteArray("\xFE\xFF") + utf16(QString::fromLatin1(germanLine), false) << QString()
        << germanFile << germanName << ja;
    // Without a mark the bytes are not taken as UTF-16. The zero byte after each character stays
    // in the text, so the first field does not equal "1031".
    QTest::newRow("table in UTF-16 without BOM is not UTF-16")
        << QByteArray("de_DE.UTF-8") << true << german
        << utf16(QString::fromLatin1(germanLine), true) << QString() << none << none << yes;
}

void TestLanguage::choice()
{
    QFETCH(QByteArray, locale);
    QFETCH(bool, withFolder);
    QFETCH(QStringList, files);
    QFETCH(QByteArray, table);
    QFETCH(QString, fileName);
    QFETCH(QString, loadedFile);
    QFETCH(QString, languageName);
    QFETCH(QString, yes);

    setUserLocale(locale.constData());
    if (withFolder)
        QVERIFY(QDir().mkpath(languagesFolder()));
    for (const QString &name : std::as_const(files))
        QVERIFY(WriteFile(languagesFolder() + u'/' + name, languageFileFor(name)));
    // A null array means the table file is not created at all, which an array that is merely empty
    // would not express.
    if (!table.isNull())
        QVERIFY(WriteFile(languagesFolder() + QStringLiteral("/LanguageCodes.csv"), table));

    LoadLanguage(fileName);

    // The folder is compared in the rows that load nothing too, so LoadLanguage has to set it
    // whatever the outcome.
    QCOMPARE(LanguagesFolder, languagesFolder());
    QCOMPARE(LanguageFilePath,
             loadedFile.isEmpty() ? QString() : languagesFolder() + u'/' + loadedFile);
    QCOMPARE(LanguageName, languageName);
    QCOMPARE(TranslateText(QStringLiteral("Yes")), yes);
    // An earlier row may have filled this global list, so the check also shows that LoadLanguage
    // empties it when there is no folder.
    if (!withFolder)
        QVERIFY(LanguageFiles.isEmpty());
}

void TestLanguage::languageFilesListed()
{
    // A directory with a fitting name must not be listed as a language file.
    QVERIFY(QDir().mkpath(languagesFolder() + QStringLiteral("/Dutch.lang.txt")));
    // The first three names are accepted: the ending matches in any case and the dot before "lang"
    // is optional. The rest must be left out, among them a hidden file and a backup whose names
    // contain the full ending.
    for (const char *name : {"German.lang.txt", "French.LANG.TXT", "Germanlang.txt", "notes.txt",
                             "LanguageCodes.csv", ".#German.lang.txt", "German.lang.txt~"})
        QVERIFY(WriteFile(languagesFolder() + u'/' + QLatin1String(name), "{Yes}Ja\r\n"));

    LoadLanguage(QString());

    QStringList found = LanguageFiles;
    // The order in which the folder is read is not part of the rule, so both sides are compared
    // sorted. "German.lang.txt" comes before "Germanlang.txt" because "." sorts before "l".
    found.sort();
    QCOMPARE(found,
             (QStringList{QStringLiteral("French.LANG.TXT"), QStringLiteral("German.lang.txt"),
                          QStringLiteral("Germanlang.txt")}));
}

// FindTextInLines gives back the key itself when no line has it, but an empty value when the line
// has nothing after the brace. TranslateText differs in the second case and gives the English
// text.
void TestLanguage::findTextInLines_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("expected");
    const QString credit = QStringLiteral("INFO:Translated By");
    QTest::newRow("value") << credit
                           << QStringList{QStringLiteral("// German"),
                                          QStringLiteral("{INFO:Translated By}Anna, Bernd")}
                           << QStringLiteral("Anna, Bernd");
    QTest::newRow("empty value stays empty")
        << credit << QStringList{QStringLiteral("{INFO:Translated By}")} << QString();
    QTest::newRow("first line wins")
        << QStringLiteral("Yes")
        << QStringList{QStringLiteral("{Yes}Ja"), QStringLiteral("{Yes}Jawohl")}
        << QStringLiteral("Ja");
    QTest::newRow("keys are case-sensitive")
        << QStringLiteral("Yes") << QStringList{QStringLiteral("{yes}ja")} << QStringLiteral("Yes");
    QTest::newRow("longer key does not match")
        << QStringLiteral("Yes") << QStringList{QStringLiteral("{Yes please}Ja bitte")}
        << QStringLiteral("Yes");
    QTest::newRow("no line gives the key") << credit << QStringList{} << credit;
    // The value is what follows the first closing brace, untrimmed: "{OK} Gut} " gives " Gut} "
    // with both spaces and the second brace.
    QTest::newRow("value keeps spaces and braces")
        << QStringLiteral("OK") << QStringList{QStringLiteral("{OK} Gut} ")}
        << QStringLiteral(" Gut} ");
}

void TestLanguage::findTextInLines()
{
    QFETCH(QString, key);
    QFETCH(QStringList, lines);
    QFETCH(QString, expected);
    QCOMPARE(FindTextInLines(key, lines), expected);
}

void TestLanguage::languageOfFile_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("language");
    QTest::newRow("plain") << QStringLiteral("German.lang.txt") << QStringLiteral("German");
    // The ending is matched in small letters only, unlike the listing of the folder, which accepts
    // capitals.
    QTest::newRow("ending in capitals") << QStringLiteral("German.LANG.TXT") << QString();
    QTest::newRow("no ending") << QStringLiteral("German.txt") << QString();
    // The name is cut at the first ".lang.txt", so "A.lang.txt.lang.txt" gives "A".
    QTest::newRow("first ending decides")
        << QStringLiteral("A.lang.txt.lang.txt") << QStringLiteral("A");
}

void TestLanguage::languageOfFile()
{
    QFETCH(QString, fileName);
    QFETCH(QString, language);
    QCOMPARE(LanguageOfFile(fileName), language);
    // The round trip starts from the language and not from the file name, because a name such as
    // "A.lang.txt.lang.txt" cannot be rebuilt from "A". Rows without a language have nothing to
    // build a name from.
    if (!language.isEmpty())
        QCOMPARE(LanguageOfFile(LanguageFileName(language)), language);
}

void TestLanguage::lookup_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Both texts go through fromUtf8 because some rows hold letters outside ASCII, such as "Über
    // %s".
    auto row = [](const char *name, QStringList lines, const char *text, const char *expected) {
        QTest::newRow(name) << lines << QString::fromUtf8(text) << QString::fromUtf8(expected);
    };
    row("exact key", {"intro", "{Yes}Ja"}, "Yes", "Ja");
    row("key with a small letter", {"{yes}ja"}, "Yes", "Yes");
    row("key with more words", {"{Yes please}Ja bitte"}, "Yes", "Yes");
    row("key not at the line start", {" {Yes}Ja"}, "Yes", "Yes");
    // The key lacks the question mark of the text, so it does not match and the English text comes
    // back.
    row("punctuation belongs to the key", {"{Restart Application}Neustart"}, "Restart Application?",
        "Restart Application?");
    // An empty value counts as not translated and gives the English text. The next row shows that
    // the search still ends at that first line: "Okay" further down is not used.
    row("empty value", {"{OK}"}, "OK", "OK");
    row("empty first value still wins", {"{OK}", "{OK}Okay"}, "OK", "OK");
    row("first line wins", {"{No}Nein", "{No}Nö"}, "No", "Nein");
    row("trailing spaces kept", {"{Send}Senden  "}, "Send", "Senden  ");
    row("leading spaces kept", {"{Send}  Senden"}, "Send", "  Senden");
    row("value after the first brace", {"{Info}a}b"}, "Info", "a}b");
    // The search looks for a line starting with "{a}b}" and finds this one, but the value is cut
    // after the first closing brace, which gives "b}c" and not "c".
    row("text holding a brace", {"{a}b}c"}, "a}b", "b}c");
    row("placeholder kept without a line", {"{Yes}Ja"}, "About %s", "About %s");
    row("placeholder line", {"{About %s}Über %s"}, "About %s", "Über %s");
    row("no line", {"{Yes}Ja"}, "Hello", "Hello");
    row("non-ASCII value", {"{Cancel}İptal"}, "Cancel", "İptal");
}

void TestLanguage::lookup()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The path only has to be non-empty, since an empty one turns translation off. The file does
    // not exist and is not needed, because the lines are assigned directly.
    LanguageFilePath = QStringLiteral("/somewhere/Test.lang.txt");
    LanguageLines = lines;
    QCOMPARE(TranslateText(text), expected);
}

void TestLanguage::lookupWithoutLanguage()
{
    // The lines hold a fitting answer, but with an empty path TranslateText must not use it.
    LanguageFilePath.clear();
    LanguageLines = QStringList{QStringLiteral("{Yes}Ja")};
    QCOMPARE(TranslateText(QStringLiteral("Yes")), QStringLiteral("Yes"));
}

void TestLanguage::fileLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("CR LF") << QByteArray("{Yes}Ja\r\n{No}Nein\r\n")
                           << QStringList{QStringLiteral("{Yes}Ja"), QStringLiteral("{No}Nein")};
    // A lone CR ends a line just as LF and CR LF do, and text after the last line end still counts
    // as a line.
    QTest::newRow("LF and CR") << QByteArray("a\nb\rc")
                               << QStringList{QStringLiteral("a"), QStringLiteral("b"),
                                              QStringLiteral("c")};
    // Traced: "a" ends at CR LF, the next CR LF gives a blank line, "b" ends at a lone CR, the CR
    // LF after it gives a second blank line, "c" ends at LF and the last LF gives the third. A
    // final line end adds no further line.
    QTest::newRow("blank lines kept")
        << QByteArray("a\r\n\r\nb\r\r\nc\n\n")
        << QStringList{QStringLiteral("a"), QString(),           QStringLiteral("b"),
                       QString(),           QStringLiteral("c"), QString()};
    QTest::newRow("BOM skipped") << QByteArray("\xEF\xBB\xBF{Yes}Ja\r\n")
                                 << QStringList{QStringLiteral("{Yes}Ja")};
    QTest::newRow("UTF-8") << QByteArray("{No}Hay\xC4\xB1r")
                           << QStringList{QString::fromUtf8("{No}Hayır")};
    // An empty file has no lines, not one blank line.
    QTest::newRow("empty file") << QByteArray() << QStringList();
}

void TestLanguage::fileLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    const QString path = TestRoot() + QStringLiteral("/lines.lang.txt");
    QVERIFY(WriteFile(path, bytes));
    QCOMPARE(ReadLanguageFileLines(path), lines);
}

void TestLanguage::unreadableLanguageFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("not UTF-8") << QStringLiteral("latin1")
                               << QStringLiteral("No mapping for the Unicode character exists in "
                                                 "the target multi-byte code page.");
    // Only the end of the path and the punctuation after it are compared, so the test does not
    // depend on the rest of the message.
    QTest::newRow("read error") << QStringLiteral("ioerror")
                                << QStringLiteral("German.lang.txt\". ");
}

// The read error reaches the standard error box while the main window is created; German
// stays the current language but every text stays English.
void TestLanguage::unreadableLanguageFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    setUserLocale("de_DE.UTF-8");
    const QString path = languagesFolder() + QStringLiteral("/German.lang.txt");
    // The table is written first for both kinds. The link made below needs the folder to exist
    // already.
    QVERIFY(WriteFile(languagesFolder() + QStringLiteral("/LanguageCodes.csv"),
                      "1031,German.lang.txt\r\n"));
    if (kind == QLatin1String("latin1")) {
        // The byte DF followed by "e" is not valid UTF-8. The literal is split there because "e"
        // is also a hex digit and would otherwise be read as part of the escape.
        QVERIFY(WriteFile(path, "{No}Nein\r\n{Cancel}Schlie\xDF"
                                "en\r\n"));
    } else {
        // Reading one's own memory at address 0 fails with an I/O error, even for root.
        if (!QFileInfo(QStringLiteral("/proc/self/mem")).isFile())
            QSKIP("no /proc file system");
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), path));
    }

    // Must exist before the form, since the box appears while the form is being created and would
    // otherwise wait for a user.
    DialogAnswerer answerer;
    auto form = std::make_unique<TAppForm>();
    QCOMPARE(answerer.seen.size(), 1);
    const SeenDialog &box = answerer.seen.first();
    QCOMPARE(box.title, QStringLiteral("Clipvane"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QVERIFY2(box.text.contains(message), qPrintable(box.text));
    QCOMPARE(LanguageName, QStringLiteral("German"));
    QCOMPARE(LanguageFilePath, path);
    // The line for "No" comes before the bad byte and is valid by itself, yet it is not used: a
    // file that fails to decode gives no lines at all.
    QCOMPARE(TranslateText(QStringLiteral("No")), QStringLiteral("No"));
}

void TestLanguage::germanUserStartsInGerman()
{
    copyShippedLanguages();
    setUserLocale("de_DE.UTF-8");
    DialogAnswerer answerer;
    auto form = std::make_unique<TAppForm>();
    // A normal start with the shipped files must not show an error box.
    QVERIFY(answerer.seen.isEmpty());

    QCOMPARE(LanguageName, QStringLiteral("German"));
    QCOMPARE(TranslateText(QStringLiteral("Send to Recycle Bin?")),
             QStringLiteral("In den Papierkorb verschieben?"));
    QCOMPARE(TranslateText(QStringLiteral("Yes")), QStringLiteral("Ja"));
    QCOMPARE(TranslateText(QStringLiteral("No")), QStringLiteral("Nein"));
    QCOMPARE(TranslateText(QStringLiteral("Confirmation")), QString::fromUtf8("Bestätigung"));
    // The main window's own captions stay English.
    QCOMPARE(form->Delete1->text().remove(u'&'), QStringLiteral("Delete"));
}

void TestLanguage::germanConfirmationBox()
{
    copyShippedLanguages();
    setUserLocale("de_DE.UTF-8");
    auto form = std::make_unique<TAppForm>();
    QCOMPARE(LanguageName, QStringLiteral("German"));

    // Created after the form, so it records just the confirmation box. The button is picked by its
    // German caption, so the mrNo below also proves that the captions were given to the right
    // buttons.
    DialogAnswerer answerer(DialogAnswerer::ClickButton(QStringLiteral("Nein")));
    const int result = CaptionedMessageDlg(
        TranslateText(QStringLiteral("Send to Recycle Bin?")), QMessageBox::Question,
        QMessageBox::Yes | QMessageBox::No,
        {TranslateText(QStringLiteral("Yes")), TranslateText(QStringLiteral("No"))},
        TranslateText(QStringLiteral("Confirmation")));
    QCOMPARE(result, int(mrNo));
    QCOMPARE(answerer.seen.size(), 1);
    const SeenDialog &box = answerer.seen.first();
    QCOMPARE(box.title, QString::fromUtf8("Bestätigung"));
    QCOMPARE(box.text, QStringLiteral("In den Papierkorb verschieben?"));
    QCOMPARE(box.icon, QMessageBox::Question);
    QVERIFY(box.buttons.contains(QStringLiteral("Ja")));
    QVERIFY(box.buttons.contains(QStringLiteral("Nein")));
    QCOMPARE(box.buttons.size(), 2);
}

void TestLanguage::markupInTranslationsIsShownAsText()
{
    // A line with <h1> or <img src=...> was drawn as markup in the confirmation box, and
    // <img src="/dev/zero"> took the program to gigabytes and bad_alloc.
    QByteArray file;
    // Wraps each program text in markup, for example {Yes}<h1>Yes</h1><img src="none.png">, so
    // that a window taking any of these texts as markup shows up.
    for (const char *text : kProgramTexts)
        file += QByteArray("{") + text + "}<h1>" + text + "</h1><img src=\"none.png\">\r\n";
    QVERIFY(WriteFile(languagesFolder() + QStringLiteral("/Markup.lang.txt"), file));
    LoadLanguage(QStringLiteral("Markup.lang.txt"));
    const QString yes = TranslateText(QStringLiteral("Yes"));
    QCOMPARE(yes, QStringLiteral("<h1>Yes</h1><img src=\"none.png\">"));
    // Guards the test itself: if Qt did not recognise the text as markup, the label checks below
    // would pass without proving anything.
    QVERIFY(Qt::mightBeRichText(yes));

    QStringList seenRich;
    // Runs for each dialog that opens. The labels have to be collected before reject() closes the
    // box, and without reject() the modal call would not return.
    DialogAnswerer answerer([&](QWidget *dialog) {
        seenRich << RichTextLabels(dialog);
        if (auto *box = qobject_cast<QDialog *>(dialog))
            box->reject();
    });
    CaptionedMessageDlg(TranslateText(QStringLiteral("Send to Recycle Bin?")),
                        QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                        {yes, TranslateText(QStringLiteral("No"))},
                        TranslateText(QStringLiteral("Confirmation")));
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen[0].text, TranslateText(QStringLiteral("Send to Recycle Bin?")));
    QCOMPARE(seenRich, QStringList());

    TAboutBox about;
    QCOMPARE(RichTextLabels(&about), QStringList());
    // With the licence text gone, the click below has to end in the message box, which is the
    // second one counted.
    QFile::remove(programFolder() + QStringLiteral("/license.txt"));
    about.LicensePrivacyPolicy1Click(); // "File not found!"
    QCOMPARE(answerer.seen.size(), 2);

    TFeedbackForm feedback;
    QCOMPARE(RichTextLabels(&feedback), QStringList());
    feedback.Memo1->setPlainText(QStringLiteral("words"));
    feedback.Edit1->setText(QStringLiteral("not an address"));
    // The text in Edit1 is no valid address, so this opens the third box. The count runs on from
    // the earlier boxes because the same answerer serves them all.
    feedback.BitBtn1Click(); // "Invalid e-mail address!"
    QCOMPARE(answerer.seen.size(), 3);

    TTranslateForm chooser;
    QCOMPARE(RichTextLabels(&chooser), QStringList());
    TNewVer notice;
    QCOMPARE(RichTextLabels(&notice), QStringList());
    // Checked again because two boxes have opened since the first check of this list.
    QCOMPARE(seenRich, QStringList());
}

void TestLanguage::chosenLanguageOutlivesRestart()
{
    copyShippedLanguages();
    setUserLocale("de_DE.UTF-8");
    auto form = std::make_unique<TAppForm>();
    QCOMPARE(LanguageName, QStringLiteral("German"));

    form->SetLanguageFile(QStringLiteral("French.lang.txt"));
    QCOMPARE(LanguageName, QStringLiteral("German")); // the running program keeps its language
    // Read while the form still exists, so the choice has to be in the file at once and not just
    // when the window closes.
    QVERIFY(ReadFile(programFolder() + QStringLiteral("/settings.ini"))
                .contains("LanguageFile=French.lang.txt\r\n"));

    // The new form is built before the assignment destroys the old one, so it must find the choice
    // in settings.ini without help from the old form's destructor.
    form = std::make_unique<TAppForm>();
    QCOMPARE(LanguageName, QStringLiteral("French"));
    QCOMPARE(TranslateText(QStringLiteral("Yes")), QStringLiteral("Oui"));

    // English has no file: choosing it leaves every text English, whatever the UI language.
    form->SetLanguageFile(QStringLiteral("English.lang.txt"));
    form = std::make_unique<TAppForm>();
    QCOMPARE(LanguageName, QString());
    QCOMPARE(TranslateText(QStringLiteral("Yes")), QStringLiteral("Yes"));

    // An empty name removes the choice, and the locale decides again through the table, which
    // gives German.
    form->SetLanguageFile(QString());
    form = std::make_unique<TAppForm>();
    QCOMPARE(LanguageName, QStringLiteral("German"));
}

void TestLanguage::shippedLanguageFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("German") << QStringLiteral("German");
    QTest::newRow("French") << QStringLiteral("French");
    QTest::newRow("Turkish") << QStringLiteral("Turkish");
}

void TestLanguage::shippedLanguageFiles()
{
    QFETCH(QString, name);
    const QString path = shippedLanguagesFolder() + u'/' + name + QStringLiteral(".lang.txt");
    const QByteArray bytes = ReadFile(path);
    QVERIFY(!bytes.isEmpty());
    // If the two counts differ, at least one LF stands without a CR before it.
    QCOMPARE(bytes.count('\n'), bytes.count("\r\n")); // CR LF line ends throughout

    // The globals are set by hand, so the check depends neither on the table nor on the locale.
    // The path has to be set too, because TranslateText ignores the lines while it is empty.
    LanguageFilePath = path;
    LanguageLines = ReadLanguageFileLines(path);
    for (const char *text : kProgramTexts) {
        const QString english = QString::fromUtf8(text);
        const QString key = u'{' + english + u'}';
        // The line is searched for directly, because TranslateText gives the English text both for
        // a missing line and for an empty value and so would hide the gap.
        const auto line = std::find_if(LanguageLines.cbegin(), LanguageLines.cend(),
                                       [&](const QString &l) { return l.startsWith(key); });
        QVERIFY2(line != LanguageLines.cend(), text);
        // A line no longer than its key has an empty value, which would leave the text in English.
        QVERIFY2(line->size() > key.size(), text);
        // Lookup keeps spaces at the end of a value, so a stray one in the file would reach the
        // screen.
        QVERIFY2(line->trimmed() == *line, text);
        // Each "%" in a program text is taken to be a "%s". "About %s" needs exactly one in its
        // translation and a text without "%" needs none, so a new program text with another use of
        // "%" would fail here.
        QCOMPARE(TranslateText(english).count(QStringLiteral("%s")), english.count(u'%'));
    }
    const QString credits = TranslateText(QStringLiteral("INFO:Translated By"));
    // TranslateText gives back the key when the line is missing or empty, so a different result
    // shows that the file names its translators.
    QVERIFY(credits != QStringLiteral("INFO:Translated By"));
    QVERIFY(!credits.trimmed().isEmpty());
}

void TestLanguage::shippedTableNamesEveryLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("file");
    // Each pair holds a locale and the file name without its ending. The second part also serves
    // as the row's name in the test output.
    const char *const rows[][2] = {
        {"en_US", "English"},
        {"de_DE", "German"},
        {"fr_FR", "French"},
        {"tr_TR", "Turkish"},
        {"sq_AL", "Albanian"},
        {"ar_SA", "Arabic"},
        {"bg_BG", "Bulgarian"},
        {"zh_CN", "ChineseSimplified"},
        {"zh_TW", "ChineseTraditional"},
        {"cs_CZ", "Czech"},
        {"nl_NL", "Dutch"},
        {"fi_FI", "Finnish"},
        {"el_GR", "Greek"},
        {"he_IL", "Hebrew"},
        {"hu_HU", "Hungarian"},
        {"it_IT", "Italian"},
        {"ja_JP", "Japanese"},
        {"ko_KR", "Korean"},
        {"fa_IR", "Persian"},
        {"pl_PL", "Polish"},
        {"pt_BR", "PortugueseBrazil"},
        {"pt_PT", "PortuguesePortugal"},
        {"ru_RU", "Russian"},
        {"sl_SI", "Slovenian"},
        {"es_ES", "Spanish"},
        {"sv_SE", "Swedish"},
        {"uk_UA", "Ukrainian"},
        {"vi_VN", "Vietnamese"},
    };
    for (const auto &row : rows)
        QTest::newRow(row[1]) << QString::fromLatin1(row[0])
                              << QString::fromLatin1(row[1]) + QStringLiteral(".lang.txt");
}

// Every language the chooser has a flag for is chosen for its main UI language, even before a
// translation exists.
void TestLanguage::shippedTableNamesEveryLanguage()
{
    QFETCH(QString, locale);
    QFETCH(QString, file);
    // The locale is passed in directly, so the environment variables play no part in this test.
    const QString code = QString::number(UiLanguageIdForLocale(locale));
    const QByteArray table =
        ReadFile(shippedLanguagesFolder() + QStringLiteral("/LanguageCodes.csv"));
    QVERIFY(!table.isEmpty());
    QString named;
    // Follows the rule of the loader: the first line with the code decides. Splitting at LF leaves
    // a CR at the end of each line, which trimmed() removes.
    for (const QByteArray &line : table.split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.section(u',', 0, 0).trimmed() == code) {
            named = text.section(u',', 1).trimmed();
            break;
        }
    }
    // If no line has the code, the name stays empty and the comparison fails. Case matters here,
    // although the loader would accept a different one.
    QCOMPARE(named, file);
}

// Creates the application object that the windows need and runs the slots. The moc output is
// included below because the Q_OBJECT class is defined in a source file, and it has to come after
// the class.
QTEST_MAIN(TestLanguage)
#include "test_language.moc"
