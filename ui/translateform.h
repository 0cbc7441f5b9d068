#pragma once

#include <functional>

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The text of the entry that was selected when the language chooser finished opening.
extern QString InitialLanguage;

// The translators of a credit text, one per comma-separated piece, trimmed.
QStringList CreditLines(const QString &credit);
// The flag picture ("de", "flag", ...) shown beside a language's name; "xx" for unknown names.
QString FlagPictureName(const QString &language);
// The restart script: it waits a second and then starts the program at programPath again.
QByteArray RestartScriptText(const QString &programPath);
// Writes the restart script into dataFolder and returns its path; throws AppError on failure.
QString WriteRestartScript(const QString &dataFolder, const QString &programPath);
// Starts the script with /bin/sh as a process of its own that outlives this program.
bool RunRestartScript(const QString &scriptPath, const QString &dataFolder);

// The language chooser: lists the language files found at start, shows who translated the
// selected one, and restarts the program in the chosen language.
class TTranslateForm : public QDialog
{
    Q_OBJECT
public:
    explicit TTranslateForm(QWidget *parent = nullptr);

    void FormCreate();
    void ComboBox1Change();
    void BitBtn1Click();
    void BitBtn2Click();
    void Label3Click();

    static QString TranslationPageAddress();

    // The main window's SetLanguageFile, set by whoever opens the chooser.
    std::function<void(const QString &)> SetLanguageFile;
    // Ends the program after the restart script started; the application's quit by default.
    std::function<void()> EndApplication;

    // Controls, named as in the design.
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QPlainTextEdit *RichEdit1 = nullptr;
    QFrame *Panel2 = nullptr;
    QFrame *Panel1 = nullptr;
    QLabel *Label3 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;

private:
    void createControls();
    void createButtonStrip();
    void addSortedEntry(const QString &text);
};
