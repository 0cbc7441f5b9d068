/*
 * Lets the user pick the interface language and restarts the program in it. The constructor makes
 * the controls, FormCreate translates them and fills the sorted list, and from then on each new
 * selection runs ComboBox1Change, which shows that language's translators. OK compares the
 * selection with InitialLanguage; if it differs and the user agrees, BitBtn1Click hands the
 * language file to SetLanguageFile, writes a small shell script, starts it and ends the program.
 * The free functions above the class do the parts that need no window: splitting credits, finding
 * flags and making the script.
 */
#include "ui/translateform.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>

#include "ui/linklabel.h"
#include "ui/uifont.h"
#include "core/appglobals.h"
#include "core/apperror.h"
#include "core/textfile.h"
#include "ui/captioneddialog.h"
#include "ui/errorbox.h"
#include "lang/language.h"
#include "platform/desktop.h"

// Set at the end of FormCreate and compared in BitBtn1Click, where an equal name means there is
// nothing to restart for.
QString InitialLanguage;

namespace {

const QString kCreditKey = QStringLiteral("INFO:Translated By");
constexpr int kItemHeight = 18;
constexpr int kFlagSize = 16;

// Links a language name to a picture, the base name of a PNG under :/pictures/flags/.
// FlagPictureName skips rows with a null language; "xx" still comes back from there as the
// fallback.
struct FlagEntry
{
    const char *picture;
    const char *language; // nullptr: never chosen
};
// In picture-list order; the first row whose language matches decides.
const FlagEntry kFlags[] = {
    {"xx", nullptr},
    {"flag", "English"},
    {"de", "German"},
    {"fr", "French"},
    {"tr", "Turkish"},
    {"al", "Albanian"},
    {"sa", "Arabic"},
    {"bg", "Bulgarian"},
    {"cn", "ChineseSimplified"},
    {"tw", "ChineseTraditional"},
    {"cz", "Czech"},
    {"nl", "Dutch"},
    {"fi", "Finnish"},
    {"gr", "Greek"},
    {"il", "Hebrew"},
    {"hu", "Hungarian"},
    {"it", "Italian"},
    {"jp", "Japanese"},
    {"kr", "Korean"},
    {"ir", "Persian"},
    {"pl", "Polish"},
    {"br", "PortugueseBrazil"},
    {"pt", "PortuguesePortugal"},
    {"ru", "Russian"},
    {"si", "Slovenian"},
    {"es", "Spanish"},
    {"se", "Swedish"},
    {"ua", "Ukrainian"},
    {"vi", "Vietnamese"},
    {"us", nullptr},
};

// Trims leading and trailing spaces and control characters.
QString trimmed(const QString &text)
{
    // Every code unit up to 32 counts as blank, so tabs and line ends go too, but a no-break space
    // stays. For two spaces, "Ann" and a tab, start stops at 2 and end at 5, which leaves "Ann". A
    // text of blanks only gives an empty string, as start meets end.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start).unicode() <= u' ')
        ++start;
    while (end > start && text.at(end - 1).unicode() <= u' ')
        --end;
    return text.mid(start, end - start);
}

QByteArray shellQuoted(const QByteArray &text)
{
    // Nothing can be escaped inside single quotes in sh, so each quote in the text closes the
    // string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    QByteArray quoted = text;
    quoted.replace("'", "'\\''");
    return "'" + quoted + "'";
}

// Draws each entry as its flag followed by its text, in the colours the list sets for it.
class FlagItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // The style draws the row from a copy without text and icon, so it paints just the
        // background and selection. Both are saved before they are cleared and then drawn by hand.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        const QString text = opt.text;
        const QIcon icon = opt.icon;
        opt.text.clear();
        opt.icon = QIcon();
        opt.features &= ~QStyleOptionViewItem::HasDecoration;
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        // The flag takes the 16 pixels at the left edge and the text starts right after it, both
        // at the top of the row.
        const QRect r = option.rect;
        icon.paint(painter, QRect(r.left(), r.top(), kFlagSize, kFlagSize));
        const bool selected = option.state & QStyle::State_Selected;
        painter->setPen(
            option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(opt.font);
        painter->drawText(QRect(r.left() + kFlagSize, r.top(), r.width() - kFlagSize, r.height()),
                          Qt::AlignLeft | Qt::AlignTop, text);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The height is fixed at 18, which leaves 2 pixels below the 16 pixel flag, whatever
        // height the base class suggests.
        return QSize(QStyledItemDelegate::sizeHint(option, index).width() + kFlagSize, kItemHeight);
    }
};

} // namespace

QStringList CreditLines(const QString &credit)
{
    // Empty pieces are kept: "Ann, Bob" gives two lines, "Ann,,Bob" three with an empty one in the
    // middle, and an empty credit gives one empty line.
    QStringList lines;
    const QStringList pieces = credit.split(u',');
    for (const QString &piece : pieces)
        lines << trimmed(piece);
    return lines;
}

QString FlagPictureName(const QString &language)
{
    // The comparison is exact and minds case: "German" gives "de", while "german" falls through to
    // "xx".
    for (const FlagEntry &entry : kFlags) {
        if (entry.language && language == QLatin1String(entry.language))
            return QLatin1String(entry.picture);
    }
    return QStringLiteral("xx");
}

QByteArray RestartScriptText(const QString &programPath)
{
    // Single quotes keep every character of the path literal for sh: no expansion, no splitting.
    QByteArray script = "#!/bin/sh\n"
                        "echo This file was created automatically to restart the program.\n"
                        "echo It is safe to delete this file.\n"
                        "sleep 1\n";
    // With exec the program takes the shell's place, so no shell stays behind waiting for it.
    // encodeName gives the path in the bytes the file system uses.
    script += "exec " + shellQuoted(QFile::encodeName(programPath)) + "\n";
    return script;
}

QString WriteRestartScript(const QString &dataFolder, const QString &programPath)
{
    QString folder = dataFolder;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    const QString path = folder + QStringLiteral("start.sh");
    WriteFileSafely(path, RestartScriptText(programPath));
    return path;
}

bool RunRestartScript(const QString &scriptPath, const QString &dataFolder)
{
    // The script is an argument of /bin/sh, so the file needs no execute permission. False means
    // that the shell could not be started.
    return QProcess::startDetached(QStringLiteral("/bin/sh"), {scriptPath}, dataFolder);
}

TTranslateForm::TTranslateForm(QWidget *parent) : QDialog(parent)
{
    EndApplication = [] { QCoreApplication::quit(); };
    // The order matters: FormCreate works on the controls, and the signal is connected last so
    // that filling the list does not run ComboBox1Change for passing selections.
    createControls();
    FormCreate();
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
}

QString TTranslateForm::TranslationPageAddress()
{
    // All trailing slashes are removed first, so that exactly one stands before "translation".
    QString site = MakerHomePage();
    while (site.endsWith(u'/'))
        site.chop(1);
    return site + QStringLiteral("/translation/");
}

void TTranslateForm::createControls()
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Language"));
    setWindowIcon(QIcon(QStringLiteral(":/pictures/flags/flag.png")));
    // The controls are placed by pixel, and createButtonStrip reads width() and height(), so the
    // size must be set before it runs.
    setFixedSize(622, 227);
    setFont(PixelFont(11));

    Label1 = new QLabel(QStringLiteral("User Interface Language:"), this);
    Label1->setTextFormat(Qt::PlainText);
    Label1->setFont(PixelFont(16));
    Label1->move(8, 8);
    Label2 = new QLabel(QStringLiteral("Translated by:"), this);
    Label2->setTextFormat(Qt::PlainText);
    Label2->setFont(PixelFont(16));
    Label2->move(8, 45);

    ComboBox1 = new QComboBox(this);
    ComboBox1->setGeometry(263, 8, 350, 24);
    ComboBox1->setFont(PixelFont(13));
    ComboBox1->setIconSize(QSize(kFlagSize, kFlagSize));
    ComboBox1->setItemDelegate(new FlagItemDelegate(ComboBox1));
    // English is built in and needs no language file. It is the selection FormCreate falls back
    // on.
    addSortedEntry(QStringLiteral("English"));
    ComboBox1->setCurrentIndex(0);

    RichEdit1 = new QPlainTextEdit(this);
    RichEdit1->setGeometry(263, 42, 350, 130);
    RichEdit1->setReadOnly(true);
    RichEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
    RichEdit1->setFont(PixelFont(16));
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette face = RichEdit1->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    RichEdit1->setPalette(face);
    // Stays only until FormCreate calls ComboBox1Change, which replaces the text.
    RichEdit1->setPlainText(QStringLiteral("Meridale"));

    createButtonStrip();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TTranslateForm::createButtonStrip()
{
    const int stripHeight = 45;
    Panel1 = new QFrame(this);
    // With a height of 227 the strip starts at 182 and the dividing line lies just above it, at
    // 181. The credits box ends at 172.
    Panel1->setGeometry(0, height() - stripHeight, width(), stripHeight);
    Panel2 = new QFrame(this);
    Panel2->setGeometry(0, Panel1->y() - 1, width(), 1);
    Panel2->setFrameShape(QFrame::HLine);
    Panel2->setFrameShadow(QFrame::Sunken);

    Label3 = new QLabel(QStringLiteral("Contribute to Translation"), Panel1);
    Label3->setTextFormat(Qt::PlainText);
    QFont linkFont = PixelFont(16);
    linkFont.setUnderline(true);
    Label3->setFont(linkFont);
    QPalette link = Label3->palette();
    link.setColor(QPalette::WindowText, Qt::blue);
    Label3->setPalette(link);
    Label3->setToolTip(TranslationPageAddress());
    MakeLinkLabel(Label3, [this] { Guarded([this] { Label3Click(); }); });

    BitBtn1 = new QPushButton(QStringLiteral("OK"), Panel1);
    BitBtn1->setGeometry(263, 6, 165, 33);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), Panel1);
    BitBtn2->setGeometry(448, 6, 165, 33);
    // Without autoDefault, moving the focus to Cancel does not make it the default button, so OK
    // keeps that role.
    BitBtn2->setAutoDefault(false);
    // Goes through Guarded because WriteRestartScript can throw an AppError out of BitBtn1Click.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { Guarded([this] { BitBtn1Click(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
}

void TTranslateForm::addSortedEntry(const QString &text)
{
    // The list is kept sorted as entries arrive, ignoring case.
    int position = 0;
    // Moves past entries that sort before the text or equal it, so an equal name lands after the
    // first and is not merged. With English and French listed, Dutch goes to 0 and German to 2.
    while (position < ComboBox1->count() &&
           QString::compare(ComboBox1->itemText(position), text, Qt::CaseInsensitive) <= 0)
        ++position;
    const QString picture = FlagPictureName(text);
    // The picture name is also stored as the item's data.
    ComboBox1->insertItem(position, QIcon(QStringLiteral(":/pictures/flags/%1.png").arg(picture)),
                          text, picture);
}

void TTranslateForm::FormCreate()
{
    setWindowTitle(TranslateText(QStringLiteral("Language")));
    Label1->setText(TranslateText(QStringLiteral("User Interface Language:")));
    Label2->setText(TranslateText(QStringLiteral("Translated by:")));
    BitBtn1->setText(TranslateText(QStringLiteral("OK")));
    BitBtn2->setText(TranslateText(QStringLiteral("Cancel")));
    Label3->setText(TranslateText(QStringLiteral("Contribute to Translation")));
    // No layout manages these labels, so each must be resized to its translated text. Label3's new
    // height is needed below to centre it in the strip.
    for (QLabel *label : {Label1, Label2, Label3})
        label->adjustSize();
    // Screen readers name the list and the credits by the labels beside them.
    Label1->setBuddy(ComboBox1);
    Label2->setBuddy(RichEdit1);
    ComboBox1->setAccessibleName(Label1->text());
    RichEdit1->setAccessibleName(Label2->text());
    Label3->setAccessibleDescription(TranslationPageAddress());
    Label3->move(8, (Panel1->height() - Label3->height()) / 2);

    // Remembered by text, since the index shifts when entries are inserted before it.
    const QString selectedBefore = ComboBox1->currentText();
    for (const QString &file : std::as_const(LanguageFiles))
        addSortedEntry(LanguageOfFile(file));
    int selected = -1;
    // An empty name means no language is loaded; the designed entry stays selected then.
    if (!LanguageName.isEmpty())
        selected = ComboBox1->findText(LanguageName, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // The loaded language may not be in the list; the earlier selection is then found again by its
    // name.
    if (selected < 0)
        selected = ComboBox1->findText(selectedBefore, Qt::MatchExactly | Qt::MatchCaseSensitive);
    ComboBox1->setCurrentIndex(selected);
    // Called by hand because the signal is not connected yet while the constructor runs.
    ComboBox1Change();
    // Taken after the fallback, so pressing OK without touching the list never asks for a restart.
    InitialLanguage = ComboBox1->currentText();
}

void TTranslateForm::ComboBox1Change()
{
    const QString selected = ComboBox1->currentText();
    QString credit;
    // English has no file to read, so its credit is fixed here.
    if (selected == QLatin1String("English")) {
        credit = QStringLiteral("Meridale");
    } else {
        try {
            credit = FindTextInLines(kCreditKey, ReadLanguageLines(selected));
        } catch (const std::exception &) {
            // An unreadable file leaves the credits empty; the chooser reports nothing.
            credit.clear();
        }
    }
    RichEdit1->setPlainText(CreditLines(credit).join(u'\n'));
}

void TTranslateForm::BitBtn1Click()
{
    const QString selected = ComboBox1->currentText();
    if (selected == InitialLanguage) {
        accept();
        return;
    }
    const int answer = CaptionedMessageDlg(
        TranslateText(QStringLiteral("Restart Application?")), QMessageBox::Question,
        QMessageBox::Yes | QMessageBox::No,
        {TranslateText(QStringLiteral("Yes")), TranslateText(QStringLiteral("No"))},
        TranslateText(QStringLiteral("Confirmation")));
    // Any answer but Yes leaves the chooser open with nothing changed.
    if (answer != mrYes)
        return;
    // Handed over before the script starts, so the choice is made known ahead of the new start. An
    // unset function is skipped.
    if (SetLanguageFile)
        SetLanguageFile(LanguageFileName(selected));
    QCoreApplication::processEvents();
    // An AppError from here skips both the script's start and EndApplication, so the program keeps
    // running.
    const QString script = WriteRestartScript(DataFolder, ProgramFilePath());
    QCoreApplication::processEvents();
    // When the script cannot be started the program still ends, without a restart.
    RunRestartScript(script, DataFolder);
    QCoreApplication::processEvents();
    if (EndApplication)
        EndApplication();
}

void TTranslateForm::BitBtn2Click()
{
    reject();
}

void TTranslateForm::Label3Click()
{
    OpenWebAddress(TranslationPageAddress());
}
