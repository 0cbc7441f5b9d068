/*
 * Builds a small fixed-size dialog in which the user picks one of two panels, types a text, may
 * add an e-mail address and sends the lot. The constructor creates the widgets from top to bottom,
 * wires them and then has FormCreate fill in the translated texts. A click on either panel marks
 * it and unmarks the other; the send handler reads those marks, checks the text and the address,
 * posts them and reports the outcome in a message box. While the post runs, m_sending blocks a
 * second send and the closing of the form.
 */
#include "ui/tfeedbackform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "ui/uifont.h"
#include "core/appglobals.h"
#include "lang/language.h"

TChoicePanel::TChoicePanel(const QString &picture, QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(8);
    Image = new QLabel(this);
    Image->setFixedSize(32, 32);
    Image->setScaledContents(true);
    Image->setPixmap(QPixmap(picture));
    // The picture receives its own mouse events, so its clicks are caught by this filter; the
    // caption lets them through to the panel's mouseReleaseEvent. Both routes end in Clicked.
    Image->installEventFilter(this);
    Text = new QLabel(this);
    Text->setTextFormat(Qt::PlainText);
    Text->setFont(PixelFont(16));
    Text->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(Image);
    row->addWidget(Text, 1);
    SetSelected(false);
}

QString TChoicePanel::Caption() const
{
    return Text->text();
}

void TChoicePanel::SetCaption(const QString &text)
{
    Text->setText(text);
}

// No flag holds the choice: SetSelected writes the Window colour and this reads it back, so any
// other code that recolours the panel would change the answer.
bool TChoicePanel::IsSelected() const
{
    return palette().color(QPalette::Window) == QApplication::palette().color(QPalette::Highlight);
}

void TChoicePanel::SetSelected(bool selected)
{
    // Colours come from the application's palette, not the panel's current one, so that
    // unselecting finds the plain colours again after they were overwritten.
    const QPalette base = QApplication::palette();
    QPalette p = palette();
    p.setColor(QPalette::Window, base.color(selected ? QPalette::Highlight : QPalette::Button));
    p.setColor(QPalette::WindowText,
               base.color(selected ? QPalette::HighlightedText : QPalette::WindowText));
    setPalette(p);
    Text->setPalette(p);
    setFrameShadow(selected ? QFrame::Sunken : QFrame::Raised);
    update();
}

void TChoicePanel::paintEvent(QPaintEvent *event)
{
    // The panel's own colour shows the choice; the style draws only the bevel.
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    // Closed before the base class paints, since that opens a painter of its own on the same
    // widget and Qt allows one at a time.
    painter.end();
    QFrame::paintEvent(event);
}

bool TChoicePanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Image && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        Q_EMIT Clicked();
        // Swallowed here: passed on, the label would leave the release unhandled, Qt would offer
        // it to the panel and one click could emit Clicked twice.
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void TChoicePanel::mouseReleaseEvent(QMouseEvent *event)
{
    // The panel keeps the mouse from press to release, so a release can come from outside it;
    // dragging off the panel before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT Clicked();
}

TFeedbackForm::TFeedbackForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FeedbackForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(PixelFont(11));
    setFixedSize(525, 326);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    createChoices(column);
    createTextBoxes(column);
    createSendButton(column);

    setTabOrder(Memo1, Edit1);
    setTabOrder(Edit1, BitBtn1);
    for (QWidget *w : {static_cast<QWidget *>(Memo1), static_cast<QWidget *>(Edit1),
                       static_cast<QWidget *>(BitBtn1)})
        w->installEventFilter(this);

    connect(Panel4, &TChoicePanel::Clicked, this, &TFeedbackForm::Image1Click);
    connect(Panel5, &TChoicePanel::Clicked, this, &TFeedbackForm::Image2Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TFeedbackForm::BitBtn1Click);
    connect(Memo1, &QPlainTextEdit::textChanged, this, &TFeedbackForm::limitMemoLength);

    // move takes the top left corner, so half the form is taken off the screen's centre: on a 1920
    // by 1080 screen at the origin, (959, 539) less (262, 162) gives (697, 377).
    if (const QScreen *screen = QApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    FormCreate();
    Memo1->setFocus();
}

void TFeedbackForm::createChoices(QVBoxLayout *column)
{
    Panel3 = new QWidget(this);
    Panel3->setFixedHeight(46);
    auto *choices = new QHBoxLayout(Panel3);
    choices->setContentsMargins(3, 3, 3, 3);
    choices->setSpacing(6);
    Panel4 = new TChoicePanel(QStringLiteral(":/pictures/face-smile.png"), Panel3);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Image1 = Panel4->Image;
    Image1->setObjectName(QStringLiteral("Image1"));
    Panel5 = new TChoicePanel(QStringLiteral(":/pictures/face-sad.png"), Panel3);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    Panel5->setFixedWidth(256);
    Image2 = Panel5->Image;
    Image2->setObjectName(QStringLiteral("Image2"));
    // The second panel is fixed and the first stretches: of 525 pixels, margins of 3 and 3, a gap
    // of 6 and 256 for Panel5 leave 257 for Panel4, nearly equal halves.
    choices->addWidget(Panel4, 1);
    choices->addWidget(Panel5);
    column->addWidget(Panel3);
}

void TFeedbackForm::createTextBoxes(QVBoxLayout *column)
{
    Label1 = new QLabel(this);
    Label1->setTextFormat(Qt::PlainText);
    Label1->setFont(PixelFont(16));
    Label1->setContentsMargins(6, 6, 6, 2);
    column->addWidget(Label1);
    Label2 = new QLabel(this);
    Label2->setTextFormat(Qt::PlainText);
    Label2->setFont(PixelFont(13, true));
    Label2->setContentsMargins(6, 2, 6, 4);
    column->addWidget(Label2);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFont(PixelFont(13));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Without this, Tab would type a tab character and could not move the focus on to the e-mail
    // box.
    Memo1->setTabChangesFocus(true);
    auto *memoRow = new QHBoxLayout;
    memoRow->setContentsMargins(6, 0, 6, 0);
    memoRow->addWidget(Memo1);
    // The one stretching row: the fixed rows take 46, 30 and 40 of the 326 pixels, and the text
    // gets what the two labels leave of the other 210.
    column->addLayout(memoRow, 1);

    Panel1 = new QWidget(this);
    Panel1->setFixedHeight(30);
    auto *mailRow = new QHBoxLayout(Panel1);
    mailRow->setContentsMargins(6, 3, 6, 3);
    Label3 = new QLabel(Panel1);
    Label3->setTextFormat(Qt::PlainText);
    Label3->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    Edit1 = new QLineEdit(Panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(100);
    mailRow->addWidget(Label3);
    mailRow->addWidget(Edit1, 1);
    column->addWidget(Panel1);
}

void TFeedbackForm::createSendButton(QVBoxLayout *column)
{
    Panel2 = new QWidget(this);
    Panel2->setFixedHeight(40);
    auto *buttonRow = new QHBoxLayout(Panel2);
    buttonRow->setContentsMargins(6, 3, 6, 3);
    BitBtn1 = new QPushButton(Panel2);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setFixedSize(180, 34);
    BitBtn1->setFont(PixelFont(13, true));
    BitBtn1->setIcon(QIcon(QStringLiteral(":/pictures/feedback.png")));
    // Enter in the text boxes must not send by itself.
    BitBtn1->setAutoDefault(false);
    BitBtn1->setDefault(false);
    buttonRow->addStretch(1);
    buttonRow->addWidget(BitBtn1);
    column->addWidget(Panel2);
}

void TFeedbackForm::FormCreate()
{
    setWindowTitle(ProductName + u' ' + TranslateText(QStringLiteral("feedback")));
    Label1->setText(TranslateText(QStringLiteral("We would really appreciate your feedback.")));
    Label2->setText(TranslateText(QStringLiteral("What did you like or dislike?")));
    Label3->setText(TranslateText(QStringLiteral("Include my e-mail:")));
    BitBtn1->setText(TranslateText(QStringLiteral("Send")));
    Panel4->SetCaption(TranslateText(QStringLiteral("I like it!")));
    Panel5->SetCaption(TranslateText(QStringLiteral("I dislike it!")));
    // Screen readers name each control by the text that stands beside it.
    for (TChoicePanel *choice : {Panel4, Panel5}) {
        choice->setAccessibleName(choice->Caption());
        choice->Image->setAccessibleName(choice->Caption());
    }
    Label2->setBuddy(Memo1);
    Label3->setBuddy(Edit1);
    Memo1->setAccessibleName(Label2->text());
    Edit1->setAccessibleName(Label3->text());
}

// Selects the first choice and clears the second; Image2Click is the mirror. Clicking a selected
// panel again leaves it selected, so a choice once made can be switched but not withdrawn.
void TFeedbackForm::Image1Click()
{
    if (!Panel4->IsSelected())
        Panel4->SetSelected(true);
    if (Panel5->IsSelected())
        Panel5->SetSelected(false);
}

void TFeedbackForm::Image2Click()
{
    if (!Panel5->IsSelected())
        Panel5->SetSelected(true);
    if (Panel4->IsSelected())
        Panel4->SetSelected(false);
}

// Cuts the text back to the limit after a change that went over it. The cut falls at the end, even
// when the new text was pasted in the middle.
void TFeedbackForm::limitMemoLength()
{
    const QString text = Memo1->toPlainText();
    if (text.size() <= kMemoMaxLength)
        return;
    QTextCursor cursor = Memo1->textCursor();
    const int position = qMin(cursor.position(), kMemoMaxLength);
    // This raises textChanged again and re-enters the method, which then finds exactly
    // kMemoMaxLength characters and returns. It also moves the cursor to the start, hence the
    // position saved before: a cursor at 10005 comes back at 10000, one at 4000 stays there.
    Memo1->setPlainText(text.left(kMemoMaxLength));
    cursor = Memo1->textCursor();
    cursor.setPosition(position);
    Memo1->setTextCursor(cursor);
}

// The caption is translated here but the text is shown as given, so callers translate it first.
// Returns once the user has dismissed the box.
void TFeedbackForm::showMessage(int icon, const QString &caption, const QString &text)
{
    QMessageBox box(QMessageBox::Icon(icon), TranslateText(caption), text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Ok)->setText(TranslateText(QStringLiteral("OK")));
    box.exec();
}

void TFeedbackForm::BitBtn1Click()
{
    // A click that reached the button while a post was running does not send again.
    if (m_sending)
        return;
    FeedbackChoice choice = FeedbackChoice::None;
    if (Panel4->IsSelected())
        choice = FeedbackChoice::Like;
    else if (Panel5->IsSelected())
        choice = FeedbackChoice::Dislike;
    const QString body = Memo1->toPlainText().trimmed();
    const QString text = FeedbackText(choice, Panel4->Caption(), Panel5->Caption(), body);
    // A text of spaces alone counts as empty after trimming, and a selected panel does not make up
    // for it: nothing is sent.
    if (body.isEmpty()) {
        Memo1->setFocus();
        QApplication::beep();
        return;
    }
    const QString email = Edit1->text().trimmed();
    if (!email.isEmpty() && !IsValidEmail(email)) {
        Edit1->setFocus();
        showMessage(QMessageBox::Critical, QStringLiteral("Failure"),
                    TranslateText(QStringLiteral("Invalid e-mail address!")));
        return;
    }

    // The form waits in the post's own event loop, at most the posts' deadlines: it keeps
    // painting, takes no input, cannot send twice and cannot be closed (see closeEvent).
    m_sending = true;
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    bool delivered = false;
    try {
        delivered = SendFeedback(FeedbackFieldLines(text, email), 3000);
    } catch (const std::exception &) {
        // A throw counts as a failed delivery, so the cursor, the enabled state and m_sending are
        // still restored below and the user is told.
        delivered = false;
    }
    QApplication::restoreOverrideCursor();
    // Clicks and keys held back during the post arrive while the form is still disabled and
    // are dropped, instead of sending again afterwards.
    QCoreApplication::processEvents();
    // Must stay after processEvents. m_sending is cleared later still, so a close request handled
    // in that call is refused.
    setEnabled(true);
    m_sending = false;

    if (delivered) {
        showMessage(QMessageBox::Information, QStringLiteral("Success"),
                    TranslateText(QStringLiteral("Your feedback is received.")) +
                        QStringLiteral("\r\r") + TranslateText(QStringLiteral("Thank you!")));
        close();
    } else {
        showMessage(QMessageBox::Critical, QStringLiteral("Failure"),
                    TranslateText(QStringLiteral(
                        "Something went wrong. Your feedback could not be delivered.")) +
                        QStringLiteral("\r\r") +
                        TranslateText(QStringLiteral("Please try again later.")));
    }
}

bool TFeedbackForm::eventFilter(QObject *watched, QEvent *event)
{
    // Escape in the text, in the e-mail box or on the Send button closes the form.
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape &&
        (watched == Memo1 || watched == Edit1 || watched == BitBtn1)) {
        close();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFeedbackForm::closeEvent(QCloseEvent *event)
{
    // A close request (title bar, Escape) during a post is refused: the result box needs its
    // form, and a failure must leave the typed text in place for another try.
    if (m_sending) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// QDialog answers Escape by calling reject() directly, without a close event, so the refusal
// during a post is needed here too.
void TFeedbackForm::reject()
{
    if (m_sending)
        return;
    QDialog::reject();
}
