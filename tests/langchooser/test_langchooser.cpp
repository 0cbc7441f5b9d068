/*
 * Drives the language chooser TTranslateForm with mouse clicks and checks its entries, flags,
 * translator credits and the restart that follows a new choice. The chooser takes its entries and
 * selection from the globals LanguageFiles and LanguageName while it is built, so a test fills
 * those and writes the files before constructing the form. After a confirmed change the chooser
 * reports the file through SetLanguageFile, writes and runs start.sh in DataFolder and calls
 * EndApplication; RecordedChooser records the two calls so that the test process lives on. Message
 * boxes wait for an answer, so a DialogAnswerer has to exist before the click that opens one.
 */
#include <QtTest>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>

#include "ui/appform.h"
#include "core/appglobals.h"
#include "lang/language.h"
#include "ui/translateform.h"
#include "tests/common/testsupport.h"

namespace {

// Keeps the order of the box, so comparing the result checks the sorting as well as the texts.
QStringList entries(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

QString languagesFolder()
{
    return TestRoot() + QStringLiteral("/program/Languages");
}

// Puts the file on disk and nothing more. The chooser lists what LanguageFiles names, so a test
// has to enter the name there as well.
void writeLanguage(const QString &name, const QByteArray &body)
{
    QVERIFY(WriteFile(languagesFolder() + u'/' + name, body));
}

// A chooser whose calls to the main window and to the application's end are recorded.
struct RecordedChooser
{
    // The callbacks are set once the form is built, so calls made during its construction would
    // not be recorded. Both hold this object's address, so it has to stay where it was created.
    RecordedChooser()
    {
        form.SetLanguageFile = [this](const QString &fileName) { languageFiles << fileName; };
        form.EndApplication = [this] { ++ends; };
    }
    TTranslateForm form;
    QStringList languageFiles;
    int ends = 0;
};

// Looks for choosers that exist, not for visible ones: topLevelWidgets() includes hidden windows,
// so this turns false only once the chooser has been destroyed.
bool anyChooser()
{
    const auto widgets = QApplication::topLevelWidgets();
    return std::any_of(widgets.begin(), widgets.end(),
                       [](QWidget *w) { return qobject_cast<TTranslateForm *>(w) != nullptr; });
}

} // namespace

// The slots with data rows test plain functions for credits, flag names and the script text; the
// others work on the window itself.
class TestLangChooser : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void creditLines_data();
    void creditLines();
    void flagPictures_data();
    void flagPictures();
    void restartScriptQuotesThePath_data();
    void restartScriptQuotesThePath();

    void designedLayout();
    void noLanguageFiles();
    void germanAndFrenchSortedWithTranslators();
    void creditsOfMissingOrUnreadableFiles();
    void klingonGetsThePlaceholderFlag();
    void okAnsweredNo();
    void okAnsweredYesRestartsTheProgram();
    void restartScriptCannotBeWritten();
    void contributeOpensTranslationPage();
    void languageCommandOpensModalChooser();

private:
    // QDesktopServices keeps a pointer to this object, so it has to live until cleanupTestCase()
    // takes the handler back.
    UrlRecorder m_urls;
    // Ends with a slash, because file names are appended to it directly.
    QString m_dataFolder;
};

void TestLangChooser::initTestCase()
{
    InitTestEnvironment();
    m_dataFolder = TestRoot() + QStringLiteral("/data/");
    QVERIFY(QDir().mkpath(m_dataFolder));
    // From here on http links go to the slot named "open" of m_urls instead of a browser. The slot
    // is found by that name at run time.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_urls, "open");
}

void TestLangChooser::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

// Qt Test calls this before each test and data row. DataFolder has to be set again because
// restartScriptCannotBeWritten() points it below a plain file, and start.sh is deleted because
// other tests take its absence as proof that no restart was begun.
void TestLangChooser::init()
{
    DataFolder = m_dataFolder;
    LanguagesFolder = languagesFolder();
    LanguageFiles.clear();
    LanguageName.clear();
    LanguageFilePath.clear();
    LanguageLines.clear();
    // The chooser fills this in when it is built; clearing it keeps a value from an earlier
    // chooser from passing for a new one.
    InitialLanguage.clear();
    QDir(languagesFolder()).removeRecursively();
    QFile::remove(m_dataFolder + QStringLiteral("start.sh"));
    m_urls.urls.clear();
}

void TestLangChooser::creditLines_data()
{
    QTest::addColumn<QString>("credit");
    QTest::addColumn<QStringList>("lines");
    // The credit is split at the commas and each piece is then trimmed, tabs included: "\tCarla
    // Braun " becomes "Carla Braun".
    QTest::newRow("three names") << QStringLiteral("Anna Schmidt, Bernd Weber ,\tCarla Braun ")
                                 << QStringList{QStringLiteral("Anna Schmidt"),
                                                QStringLiteral("Bernd Weber"),
                                                QStringLiteral("Carla Braun")};
    QTest::newRow("one name") << QStringLiteral("Meridale")
                              << QStringList{QStringLiteral("Meridale")};
    QTest::newRow("empty piece gives an empty line")
        << QStringLiteral("Anna,,Bernd")
        << QStringList{QStringLiteral("Anna"), QString(), QStringLiteral("Bernd")};
    // An empty credit gives one empty line, not an empty list.
    QTest::newRow("nothing") << QString() << QStringList{QString()};
}

void TestLangChooser::creditLines()
{
    QFETCH(QString, credit);
    QFETCH(QStringList, lines);
    QCOMPARE(CreditLines(credit), lines);
}

// Pictures are named after countries, not language codes: Swedish is "se", Czech "cz". English has
// the special name "flag", and a name that is not in the table gets the placeholder "xx".
void TestLangChooser::flagPictures_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("picture");
    const char *known[][2] = {
        {"English", "flag"},
        {"German", "de"},
        {"French", "fr"},
        {"Turkish", "tr"},
        {"Albanian", "al"},
        {"Arabic", "sa"},
        {"Bulgarian", "bg"},
        {"ChineseSimplified", "cn"},
        {"ChineseTraditional", "tw"},
        {"Czech", "cz"},
        {"Dutch", "nl"},
        {"Finnish", "fi"},
        {"Greek", "gr"},
        {"Hebrew", "il"},
        {"Hungarian", "hu"},
        {"Italian", "it"},
        {"Japanese", "jp"},
        {"Korean", "kr"},
        {"Persian", "ir"},
        {"Polish", "pl"},
        {"PortugueseBrazil", "br"},
        {"PortuguesePortugal", "pt"},
        {"Russian", "ru"},
        {"Slovenian", "si"},
        {"Spanish", "es"},
        {"Swedish", "se"},
        {"Ukrainian", "ua"},
        {"Vietnamese", "vi"},
    };
    for (const auto &row : known)
        QTest::newRow(row[0]) << QString::fromLatin1(row[0]) << QString::fromLatin1(row[1]);
    QTest::newRow("Klingon") << QStringLiteral("Klingon") << QStringLiteral("xx");
    // Language names are compared with their case, so "german" is unknown.
    QTest::newRow("small letters") << QStringLiteral("german") << QStringLiteral("xx");
    QTest::newRow("empty") << QString() << QStringLiteral("xx");
    // The argument is a language name; a country code like the pictures' own names is not accepted
    // in its place.
    QTest::newRow("us is never chosen") << QStringLiteral("us") << QStringLiteral("xx");
}

void TestLangChooser::flagPictures()
{
    QFETCH(QString, language);
    QFETCH(QString, picture);
    QCOMPARE(FlagPictureName(language), picture);
    // A resource that does not exist gives a null image of size 0 x 0, so the size check also
    // proves that the picture is built into the program.
    const QImage image(QStringLiteral(":/pictures/flags/%1.png").arg(picture));
    QCOMPARE(image.size(), picture == QLatin1String("flag") ? QSize(16, 16) : QSize(48, 48));
}

void TestLangChooser::restartScriptQuotesThePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("execLine");
    QTest::newRow("plain") << QStringLiteral("/opt/clipvane/clipvane")
                           << QByteArray("exec '/opt/clipvane/clipvane'\n");
    // Between single quotes sh expands nothing, neither $( ) nor backticks. A single quote cannot
    // stand there itself, so it closes the quoted part, adds an escaped quote and opens a new
    // part: it's becomes it'\''s.
    QTest::newRow("spaces, quote, command")
        << QStringLiteral("/home/a b/it's $(rm -rf x) `id`/clipvane")
        << QByteArray("exec '/home/a b/it'\\''s $(rm -rf x) `id`/clipvane'\n");
    // The path is written in the encoding of file names, ü as the two bytes C3 BC.
    QTest::newRow("non-ASCII") << QStringLiteral("/home/jürgen/clipvane")
                               << QByteArray("exec '/home/j\xC3\xBCrgen/clipvane'\n");
}

void TestLangChooser::restartScriptQuotesThePath()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, execLine);
    // The sleep puts a second between the script's start and the new program, and exec then lets
    // the program take the place of the shell.
    QCOMPARE(RestartScriptText(path),
             QByteArray("#!/bin/sh\n"
                        "echo This file was created automatically to restart the program.\n"
                        "echo It is safe to delete this file.\n"
                        "sleep 1\n") +
                 execLine);
}

void TestLangChooser::designedLayout()
{
    // The form is not shown, so these are the positions it was built with, before a window system
    // could change them.
    TTranslateForm form;
    QCOMPARE(form.size(), QSize(622, 227));
    QCOMPARE(form.windowTitle(), QStringLiteral("Language"));
    QCOMPARE(form.Label1->text(), QStringLiteral("User Interface Language:"));
    QCOMPARE(form.Label1->pos(), QPoint(8, 8));
    QCOMPARE(form.Label2->text(), QStringLiteral("Translated by:"));
    QCOMPARE(form.Label2->pos(), QPoint(8, 45));
    QCOMPARE(form.ComboBox1->geometry(), QRect(263, 8, 350, 24));
    QCOMPARE(form.RichEdit1->geometry(), QRect(263, 42, 350, 130));
    QVERIFY(form.RichEdit1->isReadOnly());
    // Panel1 runs from 182 to 182 + 45 = 227, the height of the form, and Panel2 is the one pixel
    // high line directly above it.
    QCOMPARE(form.Panel1->geometry(), QRect(0, 182, 622, 45));
    QCOMPARE(form.Panel2->geometry(), QRect(0, 181, 622, 1));
    QCOMPARE(form.BitBtn1->text(), QStringLiteral("OK"));
    QCOMPARE(form.BitBtn1->geometry(), QRect(263, 6, 165, 33));
    QVERIFY(form.BitBtn1->isDefault());
    QCOMPARE(form.BitBtn2->text(), QStringLiteral("Cancel"));
    QCOMPARE(form.BitBtn2->geometry(), QRect(448, 6, 165, 33));
    QCOMPARE(form.Label3->text(), QStringLiteral("Contribute to Translation"));
    QCOMPARE(form.Label3->x(), 8);
    QCOMPARE(form.Label3->toolTip(), QStringLiteral("http://127.0.0.1:9/translation/"));

    // The entries are drawn by the list itself at the designed height, flag first.
    QAbstractItemView *view = form.ComboBox1->view();
    // The delegate is asked directly, so the drop-down list need not be opened to learn the height
    // of an entry.
    QCOMPARE(
        view->itemDelegate()->sizeHint(QStyleOptionViewItem(), view->model()->index(0, 0)).height(),
        18);
}

void TestLangChooser::noLanguageFiles()
{
    RecordedChooser chooser;
    TTranslateForm &form = chooser.form;
    // English is listed although it has no file, and with LanguageName empty it is also the
    // selected entry.
    QCOMPARE(entries(form.ComboBox1), QStringList{QStringLiteral("English")});
    QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("English"));
    QCOMPARE(form.ComboBox1->itemData(0).toString(), QStringLiteral("flag"));
    QCOMPARE(form.RichEdit1->toPlainText(), QStringLiteral("Meridale"));
    QCOMPARE(InitialLanguage, QStringLiteral("English"));

    form.show();
    DialogAnswerer answerer;
    // The selection still equals InitialLanguage, so OK closes the chooser without a question,
    // without telling the main window and without a script.
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    QVERIFY(answerer.seen.isEmpty());
    // Waits for the form to close, since it need not be hidden yet when the click returns.
    QTRY_VERIFY(!form.isVisible());
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QVERIFY(chooser.languageFiles.isEmpty());
    QCOMPARE(chooser.ends, 0);
    QVERIFY(!QFile::exists(m_dataFolder + QStringLiteral("start.sh")));
}

void TestLangChooser::germanAndFrenchSortedWithTranslators()
{
    // The mark at the start, the comment line before the credit and the uneven blanks around the
    // commas must all be absent from the names shown.
    writeLanguage(QStringLiteral("German.lang.txt"),
                  "\xEF\xBB\xBF// German\r\n{INFO:Translated By}Anna Schmidt, Bernd Weber ,Carla "
                  "Braun\r\n{Yes}Ja\r\n");
    writeLanguage(QStringLiteral("French.lang.txt"), "{INFO:Translated By}Claire Dubois\n");
    // The file system's order, not the alphabet's.
    LanguageFiles = {QStringLiteral("German.lang.txt"), QStringLiteral("French.lang.txt")};
    LanguageName = QStringLiteral("German");

    TTranslateForm form;
    QCOMPARE(entries(form.ComboBox1),
             (QStringList{QStringLiteral("English"), QStringLiteral("French"),
                          QStringLiteral("German")}));
    // The selection has to be found by name after sorting: German stands first in LanguageFiles
    // but last in the box.
    QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("German"));
    QCOMPARE(InitialLanguage, QStringLiteral("German"));
    QCOMPARE(form.RichEdit1->toPlainText(),
             QStringLiteral("Anna Schmidt\nBernd Weber\nCarla Braun"));
    // The flag has to move with its entry in the sort: French was the second file and is now entry
    // 1, still with "fr".
    QCOMPARE(form.ComboBox1->itemData(1).toString(), QStringLiteral("fr"));
    QCOMPARE(form.ComboBox1->itemData(2).toString(), QStringLiteral("de"));

    // Each change of the selection refreshes the credits.
    form.ComboBox1->setCurrentIndex(1);
    QCOMPARE(form.RichEdit1->toPlainText(), QStringLiteral("Claire Dubois"));
    form.ComboBox1->setCurrentIndex(0);
    // English has no language file to read a translator from, so its credit comes from the program
    // itself.
    QCOMPARE(form.RichEdit1->toPlainText(), QStringLiteral("Meridale"));
}

void TestLangChooser::creditsOfMissingOrUnreadableFiles()
{
    // Of the three names listed below just this file is written, and it has no credit line.
    writeLanguage(QStringLiteral("Dutch.lang.txt"), "{Yes}Ja\r\n");
    LanguageFiles = {QStringLiteral("Dutch.lang.txt"), QStringLiteral("Greek.lang.txt"),
                     QStringLiteral("German.LANG.TXT")};
    TTranslateForm form;
    // A name without the ending in small letters gives an empty entry; sorted first.
    QCOMPARE(entries(form.ComboBox1),
             (QStringList{QString(), QStringLiteral("Dutch"), QStringLiteral("English"),
                          QStringLiteral("Greek")}));
    QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("English"));
    // No credit line: the key itself.
    form.ComboBox1->setCurrentIndex(1);
    QCOMPARE(form.RichEdit1->toPlainText(), QStringLiteral("INFO:Translated By"));
    // A file that cannot be read: nothing.
    form.ComboBox1->setCurrentIndex(3);
    // No DialogAnswerer is set up here, so the failed read has to pass without a box, which would
    // wait for a click.
    QCOMPARE(form.RichEdit1->toPlainText(), QString());
}

void TestLangChooser::klingonGetsThePlaceholderFlag()
{
    writeLanguage(QStringLiteral("Klingon.lang.txt"), "{INFO:Translated By}Worf\r\n");
    LanguageFiles = {QStringLiteral("Klingon.lang.txt")};
    LanguageName = QStringLiteral("Klingon");
    TTranslateForm form;
    QCOMPARE(entries(form.ComboBox1),
             (QStringList{QStringLiteral("English"), QStringLiteral("Klingon")}));
    QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("Klingon"));
    QCOMPARE(form.ComboBox1->itemData(1).toString(), QStringLiteral("xx"));
    QCOMPARE(form.RichEdit1->toPlainText(), QStringLiteral("Worf"));

    // The list draws the flag at the entry's left edge and the text after it.
    form.show();
    // The window has to be on screen first, so that the view used below has its final style and
    // font.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QAbstractItemView *view = form.ComboBox1->view();
    QStyleOptionViewItem option;
    option.initFrom(view);
    // 18 is the designed height of an entry; the width leaves room for the flag and the text.
    option.rect = QRect(0, 0, 200, 18);
    // A selected entry is painted on the highlight colour, and a dark background would pass for
    // text in the check below.
    option.state &= ~QStyle::State_Selected;
    option.palette.setColor(QPalette::Base, Qt::white);
    QImage drawn(200, 18, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::white);
    {
        // The braces end the painter before the image is read; index 1 is Klingon, after English.
        QPainter painter(&drawn);
        view->itemDelegate()->paint(&painter, option, view->model()->index(1, 0));
    }
    const QImage flag = QIcon(QStringLiteral(":/pictures/flags/xx.png")).pixmap(16, 16).toImage();
    // Counts the pixels that are fully opaque in the flag and unchanged in the drawing.
    // Translucent ones are left out because they mix with the white behind them.
    int sameAsFlag = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            sameAsFlag += qAlpha(flag.pixel(x, y)) == 255 && drawn.pixel(x, y) == flag.pixel(x, y);
    // More than 50 of the 16 * 16 = 256 pixels is enough to show that the flag was drawn at this
    // place.
    QVERIFY2(sameAsFlag > 50, qPrintable(QString::number(sameAsFlag)));
    bool textAfterFlag = false;
    // The flag fills columns 0 to 15, so a pixel darker than middle grey from column 16 on must
    // belong to the text.
    for (int y = 0; y < 18 && !textAfterFlag; ++y)
        for (int x = 16; x < 120 && !textAfterFlag; ++x)
            textAfterFlag = qGray(drawn.pixel(x, y)) < 128;
    QVERIFY(textAfterFlag);
}

void TestLangChooser::okAnsweredNo()
{
    writeLanguage(QStringLiteral("German.lang.txt"), "{INFO:Translated By}Anna\r\n");
    LanguageFiles = {QStringLiteral("German.lang.txt")};
    LanguageName = QStringLiteral("German");
    RecordedChooser chooser;
    chooser.form.show();
    // The selection now differs from InitialLanguage, which is German, and that is what makes OK
    // ask the question.
    chooser.form.ComboBox1->setCurrentIndex(0); // English
    DialogAnswerer answerer(DialogAnswerer::ClickButton(QStringLiteral("No")));
    QTest::mouseClick(chooser.form.BitBtn1, Qt::LeftButton);
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen[0].title, QStringLiteral("Confirmation"));
    QCOMPARE(answerer.seen[0].text, QStringLiteral("Restart Application?"));
    QCOMPARE(answerer.seen[0].buttons, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
    QCOMPARE(answerer.seen[0].icon, QMessageBox::Question);
    // No leads back to the open chooser with the new selection kept, so the user can choose again
    // or cancel.
    QVERIFY(chooser.form.isVisible());
    QCOMPARE(chooser.form.ComboBox1->currentText(), QStringLiteral("English"));
    QVERIFY(chooser.languageFiles.isEmpty());
    QCOMPARE(chooser.ends, 0);
    QVERIFY(!QFile::exists(m_dataFolder + QStringLiteral("start.sh")));

    // Cancel closes without calling the main window.
    QTest::mouseClick(chooser.form.BitBtn2, Qt::LeftButton);
    QTRY_VERIFY(!chooser.form.isVisible());
    QCOMPARE(chooser.form.result(), int(QDialog::Rejected));
    QVERIFY(chooser.languageFiles.isEmpty());
}

void TestLangChooser::okAnsweredYesRestartsTheProgram()
{
    writeLanguage(QStringLiteral("German.lang.txt"), "{INFO:Translated By}Anna\r\n");
    LanguageFiles = {QStringLiteral("German.lang.txt")};
    LanguageName = QStringLiteral("German");

    // A stand-in for the program, at a path that sh would split or expand if it were not quoted.
    const QString record = TestRoot() + QStringLiteral("/restarted.txt");
    // If the quoting failed, sh would split this path at the blanks or run the two touch commands.
    const QString program =
        TestRoot() + QStringLiteral("/bin dir/clip'vane $(touch pwned) `touch pwned2` ü.sh");
    // The record's path stands in plain single quotes here, so the test root itself must not
    // contain one.
    QVERIFY(WriteFile(program, "#!/bin/sh\necho started > '" + QFile::encodeName(record) + "'\n"));
    // exec starts the file directly, which needs the permission to execute.
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString realProgram = ProgramFilePath();
    SetProgramFilePath(program);

    RecordedChooser chooser;
    chooser.form.show();
    chooser.form.ComboBox1->setCurrentIndex(0); // English
    DialogAnswerer answerer(DialogAnswerer::ClickButton(QStringLiteral("Yes")));
    QTest::mouseClick(chooser.form.BitBtn1, Qt::LeftButton);
    SetProgramFilePath(realProgram);

    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(chooser.languageFiles, QStringList{QStringLiteral("English.lang.txt")});
    // The call that would end the program is merely counted, so the test can go on to watch the
    // script.
    QCOMPARE(chooser.ends, 1);
    // TestRoot() is inserted without escaping, which is right as long as it contains no single
    // quote.
    const QByteArray expected =
        "#!/bin/sh\n"
        "echo This file was created automatically to restart the program.\n"
        "echo It is safe to delete this file.\n"
        "sleep 1\n"
        "exec '" +
        QFile::encodeName(TestRoot()) +
        "/bin dir/clip'\\''vane $(touch pwned) `touch pwned2` \xC3\xBC.sh'\n";
    QCOMPARE(ReadFile(m_dataFolder + QStringLiteral("start.sh")), expected);

    // The script really starts the program again, about a second later.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 30000);
    // The shell creates the file when it opens the redirection, before echo has written to it, so
    // the contents are waited for separately.
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(record), QByteArray("started\n"), 5000);
    // Had the shell expanded the path, the touch commands would have run; the files they name are
    // looked for beside start.sh.
    QVERIFY(!QFile::exists(m_dataFolder + QStringLiteral("pwned")));
    QVERIFY(!QFile::exists(m_dataFolder + QStringLiteral("pwned2")));
}

// Shows the order of the steps after Yes: the main window is told, then the script is written, and
// the program ends last. A failure at the script must stop before that end, or the user would be
// left with no program running.
void TestLangChooser::restartScriptCannotBeWritten()
{
    LanguageFiles = {QStringLiteral("German.lang.txt")};
    writeLanguage(QStringLiteral("German.lang.txt"), "{INFO:Translated By}Anna\r\n");
    LanguageName = QStringLiteral("German");
    // A data folder that is a file cannot take the script.
    const QString blocked = TestRoot() + QStringLiteral("/blocked");
    // Nothing can be created below a plain file, not even by root, whom a folder without write
    // permission would not stop.
    QVERIFY(WriteFile(blocked, "not a folder"));
    DataFolder = blocked + u'/';

    RecordedChooser chooser;
    chooser.form.show();
    chooser.form.ComboBox1->setCurrentIndex(0);
    // One click opens two boxes that need different buttons. The counter is 0 for the question and
    // 1 for the error box; it is captured by reference and so is declared before the answerer that
    // uses it.
    int answered = 0;
    DialogAnswerer answerer([&answered](QWidget *dialog) {
        // Yes to the question, then OK to the error box.
        if (answered++ == 0)
            DialogAnswerer::ClickButton(QStringLiteral("Yes"))(dialog);
        else
            DialogAnswerer::ClickButton(QStringLiteral("OK"))(dialog);
    });
    QTest::mouseClick(chooser.form.BitBtn1, Qt::LeftButton);
    QCOMPARE(answerer.seen.size(), 2);
    QCOMPARE(answerer.seen[1].title, QStringLiteral("Clipvane"));
    QCOMPARE(answerer.seen[1].icon, QMessageBox::Critical);
    // The error names the file that could not be written.
    QVERIFY2(answerer.seen[1].text.contains(blocked + QStringLiteral("/start.sh")),
             qPrintable(answerer.seen[1].text));
    // The main window was told already; the program does not end.
    QCOMPARE(chooser.languageFiles, QStringList{QStringLiteral("English.lang.txt")});
    QCOMPARE(chooser.ends, 0);
    QVERIFY(chooser.form.isVisible());
}

void TestLangChooser::contributeOpensTranslationPage()
{
    TTranslateForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.Label3, Qt::LeftButton);
    // The list must hold exactly this one address; init() has emptied it, so one click opens the
    // page once.
    QCOMPARE(m_urls.urls, QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:9/translation/"))});
}

void TestLangChooser::languageCommandOpensModalChooser()
{
    TAppForm mainWindow;
    // Set after the window is built, so that a value given to the global during construction does
    // not count.
    DataFolder = m_dataFolder;
    QVERIFY(!mainWindow.Language1->isVisible());
    DialogAnswerer answerer;
    // Runs the command directly, so it works although its menu entry is hidden. The call returns
    // after the answerer has closed the modal chooser, and the recorded dialog can be read at
    // once.
    mainWindow.Language1->trigger();
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen[0].className, QStringLiteral("TTranslateForm"));
    // The chooser freed itself when it closed.
    QTRY_VERIFY(!anyChooser());
}

QTEST_MAIN(TestLangChooser)
#include "test_langchooser.moc"
