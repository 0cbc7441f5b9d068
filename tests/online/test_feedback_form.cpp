#include <QtTest>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include "ui/appform.h"
#include "core/appglobals.h"
#include "online/feedback.h"
#include "ui/tfeedbackform.h"
#include "tests/common/testsupport.h"
#include "tests/online/standinserver.h"

namespace {

// These texts are compared whole, with the two bare carriage returns between the sentences, so a
// change of the line ends in the form's messages fails the tests too.
const QString kSuccessText = QStringLiteral("Your feedback is received.\r\rThank you!");
const QString kFailureText = QStringLiteral(
    "Something went wrong. Your feedback could not be delivered.\r\rPlease try again later.");

} // namespace

// Qt Test runs the private slots as tests in the order they are declared. A slot ending in _data
// fills the rows for the test of the same name, and init and cleanup run around each row, not just
// around each function.
class TestFeedbackForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void isValidEmail_data();
    void isValidEmail();
    void formLayoutAndTexts();
    void memoAndAddressLimits();
    void choicePanels();
    void escapeCloses_data();
    void escapeCloses();
    void sentFields_data();
    void sentFields();
    void httpsFailsHttpDelivers();
    void replyNotAccepted_data();
    void replyNotAccepted();
    void serverUnreachable_data();
    void serverUnreachable();
    void feedbackAgainstServer_data();
    void feedbackAgainstServer();
    void closeWaitsForThePost_data();
    void closeWaitsForThePost();
    void blankBodySendsNothing();
    void invalidAddressSendsNothing();
    void openedFromMainWindow();

private:
    TFeedbackForm *newForm();

    // Receives the files of the certificate; the folder is removed when the test object is
    // destroyed.
    QTemporaryDir m_dir;
    QSslCertificate m_certificate;
    // Shared by the tests from initTestCase to cleanupTestCase, which is why init has to undo what
    // an earlier test set on it.
    StandInServer *m_server = nullptr;
    // Turns null when the form is deleted, so a test can tell a form that closed and freed itself
    // from one still open. Once it is null, a raw pointer from newForm must not be used.
    QPointer<TFeedbackForm> m_form;
};

void TestFeedbackForm::initTestCase()
{
    InitTestEnvironment();
    QuietOffscreenLimits();
    QString error;
    m_server = StartStandInServer(m_dir.path(), &m_certificate, &error);
    // A failure here makes Qt Test skip the test functions, so none of them meets a null m_server.
    QVERIFY2(m_server, qPrintable(error));
}

void TestFeedbackForm::init()
{
    // The tests expect these values in the form's output: ProductName in the title "Clipvane
    // feedback", AppTitle in the field "appname" and AppVersion in "version=1.2".
    CompanyName = QStringLiteral("MERIDALE");
    ProductName = QStringLiteral("Clipvane");
    AppTitle = QStringLiteral("MERIDALE - Clipvane");
    AppVersion = QStringLiteral("1.2");
    // Tests compare counts such as one request or no connection, so what earlier rows left must
    // not be counted again.
    m_server->Clear();
    m_server->onRequest = nullptr;
    m_server->httpsBehaviour = StandInServer::Answer;
    m_server->httpBehaviour = StandInServer::Answer;
    m_server->feedbackReply = "OK";
    // serverUnreachable may have left a refusing address here.
    ServerHost = m_server->HostPort();
    // Rows of feedbackAgainstServer can leave the certificate untrusted, and the other tests that
    // expect a delivery over TLS need it trusted.
    TrustCertificate(m_certificate, true);
}

void TestFeedbackForm::cleanup()
{
    // Removes a form that a test kept open or left behind on a failed check. If the form has
    // already freed itself the pointer is null and the delete does nothing.
    delete m_form;
    // The callbacks capture locals of the test function by reference. The server outlives those
    // locals, so it must not keep the callback.
    m_server->onRequest = nullptr;
}

void TestFeedbackForm::cleanupTestCase()
{
    TrustCertificate(m_certificate, false);
    delete m_server;
}

// Makes a top-level form without a parent, shows it and asks for activation, because several tests
// look at the keyboard focus. The form frees itself on closing; otherwise cleanup deletes it
// through m_form.
TFeedbackForm *TestFeedbackForm::newForm()
{
    m_form = new TFeedbackForm();
    m_form->show();
    m_form->activateWindow();
    return m_form;
}

void TestFeedbackForm::isValidEmail_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "someone@example.com" << true;
    QTest::newRow("dots and plus") << "first.last+tag@mail.example.org" << true;
    QTest::newRow("hyphen in domain") << "a_b-c@my-host.example" << true;
    // Blanks and tabs around the address are allowed; sentFields checks that they are stripped
    // before the address is sent.
    QTest::newRow("surrounding blanks") << "  someone@example.com \t" << true;
    QTest::newRow("digits ending") << "x@host.a1" << true;
    QTest::newRow("hyphen and dots after the first dot") << "x@host.my-sub.example.org" << true;
    // The domain needs a dot. invalidAddressSendsNothing relies on the same rule with
    // "me@localhost".
    QTest::newRow("no dot after at") << "someone@localhost" << false;
    QTest::newRow("trailing dot") << "someone@example.com." << false;
    QTest::newRow("trailing hyphen") << "someone@example.com-" << false;
    QTest::newRow("two at signs") << "some@one@example.com" << false;
    QTest::newRow("no local part") << "@example.com" << false;
    QTest::newRow("no at") << "someone.example.com" << false;
    QTest::newRow("blank inside") << "some one@example.com" << false;
    QTest::newRow("non-ASCII") << "jörg@example.com" << false;
    QTest::newRow("dot right after at") << "someone@.example.com" << false;
    QTest::newRow("empty") << "" << false;
    // Both lines hold a valid address on their own, so this row fails if the check accepts a match
    // on a single line instead of the whole string.
    QTest::newRow("line break") << "a@b.com\nx@y.com" << false;
}

void TestFeedbackForm::isValidEmail()
{
    QFETCH(QString, address);
    QFETCH(bool, valid);
    QCOMPARE(IsValidEmail(address), valid);
}

void TestFeedbackForm::formLayoutAndTexts()
{
    TFeedbackForm *form = newForm();
    QCOMPARE(form->size(), QSize(525, 326));
    // Equal minimum and maximum sizes mean that the user cannot resize the form.
    QCOMPARE(form->minimumSize(), form->maximumSize());
    QCOMPARE(form->windowTitle(), QStringLiteral("Clipvane feedback"));
    QCOMPARE(form->Label1->text(), QStringLiteral("We would really appreciate your feedback."));
    QCOMPARE(form->Label2->text(), QStringLiteral("What did you like or dislike?"));
    QCOMPARE(form->Label3->text(), QStringLiteral("Include my e-mail:"));
    QCOMPARE(form->BitBtn1->text(), QStringLiteral("Send"));
    QCOMPARE(form->Panel4->Caption(), QStringLiteral("I like it!"));
    QCOMPARE(form->Panel5->Caption(), QStringLiteral("I dislike it!"));
    QCOMPARE(form->BitBtn1->size(), QSize(180, 34));
    QVERIFY(!form->BitBtn1->icon().isNull());
    QCOMPARE(form->Panel5->width(), 256);
    QCOMPARE(form->Image1->size(), QSize(32, 32));
    QVERIFY(!form->Image1->pixmap().isNull());
    QVERIFY(!form->Image2->pixmap().isNull());
    QVERIFY(!form->Panel4->IsSelected());
    QVERIFY(!form->Panel5->IsSelected());
    // Tab order: the text, the address, "Send".
    QTRY_VERIFY(form->Memo1->hasFocus());
    QTest::keyClick(form->Memo1, Qt::Key_Tab);
    QTRY_COMPARE(form->focusWidget(), form->Edit1);
    QTest::keyClick(form->Edit1, Qt::Key_Tab);
    QTRY_VERIFY(form->BitBtn1->hasFocus());
}

// The limit of 10000 characters must hold for text that is set and for text that is typed: of
// 10050 characters 50 are dropped, and two more keystrokes on the full box change nothing.
void TestFeedbackForm::memoAndAddressLimits()
{
    TFeedbackForm *form = newForm();
    form->Memo1->setPlainText(QString(10050, u'x'));
    QCOMPARE(form->Memo1->toPlainText().size(), 10000);
    QTest::keyClicks(form->Memo1, QStringLiteral("yz"));
    QCOMPARE(form->Memo1->toPlainText().size(), 10000);
    QCOMPARE(form->Edit1->maxLength(), 100);
}

void TestFeedbackForm::choicePanels()
{
    TFeedbackForm *form = newForm();
    const QPalette base = QApplication::palette();
    // A panel counts as selected only when its background, the colour of its caption and its
    // sunken frame all agree. The colours come from the application's palette, so the check does
    // not depend on the theme.
    auto looksSelected = [&](TChoicePanel *panel) {
        return panel->palette().color(QPalette::Window) == base.color(QPalette::Highlight) &&
               panel->Text->palette().color(QPalette::WindowText) ==
                   base.color(QPalette::HighlightedText) &&
               panel->frameShadow() == QFrame::Sunken;
    };
    // The plain background is the palette's Button colour, while the caption uses WindowText.
    auto looksPlain = [&](TChoicePanel *panel) {
        return panel->palette().color(QPalette::Window) == base.color(QPalette::Button) &&
               panel->Text->palette().color(QPalette::WindowText) ==
                   base.color(QPalette::WindowText) &&
               panel->frameShadow() == QFrame::Raised;
    };
    QVERIFY(looksPlain(form->Panel4));
    QVERIFY(looksPlain(form->Panel5));
    // QTest sends the click to the widget it is given, so the panel and the picture on it have to
    // be tried separately.
    QTest::mouseClick(form->Panel4, Qt::LeftButton, {}, QPoint(form->Panel4->width() - 10, 10));
    QVERIFY(looksSelected(form->Panel4));
    QVERIFY(looksPlain(form->Panel5));
    // A click on the picture has to act as a click on its panel, and choosing one panel has to
    // release the other.
    QTest::mouseClick(form->Image2, Qt::LeftButton);
    QVERIFY(looksSelected(form->Panel5));
    QVERIFY(looksPlain(form->Panel4));
    // A click on the selected choice keeps it.
    QTest::mouseClick(form->Panel5, Qt::LeftButton, {}, QPoint(200, 10));
    QVERIFY(looksSelected(form->Panel5));
    QTest::mouseClick(form->Image1, Qt::LeftButton);
    QVERIFY(looksSelected(form->Panel4));
    QVERIFY(looksPlain(form->Panel5));
}

// The strings are object names for findChild, so they have to match the names the form gives its
// controls.
void TestFeedbackForm::escapeCloses_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("text") << "Memo1";
    QTest::newRow("address") << "Edit1";
    QTest::newRow("send") << "BitBtn1";
}

// Escape has to close the form from whichever control holds the keyboard, including the multi-line
// text box, and must send nothing. The wait at the end gives the event loop time to free the form.
void TestFeedbackForm::escapeCloses()
{
    QFETCH(QString, control);
    TFeedbackForm *form = newForm();
    auto *target = form->findChild<QWidget *>(control);
    QVERIFY(target);
    QTest::keyClick(target, Qt::Key_Escape);
    QTRY_VERIFY(m_form.isNull());
    QCOMPARE(m_server->requests.size(), 0);
}

// The column "choice" is 0 for none, 1 for Panel4 (like) and 2 for Panel5 (dislike). An empty
// translatedCaption leaves the panel's English caption, and an empty expectedEmail means that the
// field "email" must be missing altogether.
void TestFeedbackForm::sentFields_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("translatedCaption");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expectedFeedback");
    QTest::addColumn<QString>("expectedEmail");
    // The text box gives LF between lines; the form's text has CR LF.
    const QString body = QStringLiteral("Line one = a & b\r\nLine two: Grüße 日本");
    // Without a choice the feedback is the text alone, with no line in front of it.
    QTest::newRow("no choice, no address") << 0 << QString() << QString() << body << QString();
    // The choice goes in front of the text as a line ended by a bare CR, unlike the CR LF within
    // the text. The address loses its surrounding blanks.
    QTest::newRow("like, address with blanks")
        << 1 << QString() << QStringLiteral("  a.b@example.com  ")
        << QStringLiteral("I like it!\r") + body << QStringLiteral("a.b@example.com");
    QTest::newRow("dislike translated")
        << 2 << QStringLiteral("Gefällt mir nicht!") << QStringLiteral("x@y.org")
        << QStringLiteral("I dislike it! (Gefällt mir nicht!)\r") + body
        << QStringLiteral("x@y.org");
    QTest::newRow("like translated")
        << 1 << QStringLiteral("Gefällt mir!") << QString()
        << QStringLiteral("I like it! (Gefällt mir!)\r") + body << QString();
}

void TestFeedbackForm::sentFields()
{
    QFETCH(int, choice);
    QFETCH(QString, translatedCaption);
    QFETCH(QString, address);
    QFETCH(QString, expectedFeedback);
    QFETCH(QString, expectedEmail);
    // The line end after "OK" must not spoil the success, whereas further words do, as
    // replyNotAccepted shows.
    m_server->feedbackReply = "OK\r\n";
    TFeedbackForm *form = newForm();
    // With choice 0 this also yields Panel5, but the panel is then left untouched.
    TChoicePanel *panel = choice == 1 ? form->Panel4 : form->Panel5;
    if (choice != 0) {
        // What a loaded language would have put on the panel.
        if (!translatedCaption.isEmpty())
            panel->SetCaption(translatedCaption);
        QTest::mouseClick(panel->Image, Qt::LeftButton);
    }
    // The blanks and line breaks around the text have to be gone in the request, while the LF
    // between the two lines has to arrive as CR LF. The umlauts and Japanese characters show that
    // the encoding survives the trip.
    form->Memo1->setPlainText(QStringLiteral("\n  ") +
                              QStringLiteral("Line one = a & b\nLine two: Grüße 日本") +
                              QStringLiteral(" \r\n\t"));
    form->Edit1->setText(address);

    // While the post runs the form is disabled and the busy cursor shows.
    bool disabledWhileSending = false;
    Qt::CursorShape cursorWhileSending = Qt::ArrowCursor;
    // The request arrives while the click is still being handled, so the callback sees the form in
    // the middle of sending. Both flags start with the values of a form that is not sending, so
    // they also fail the test if the callback does not run.
    m_server->onRequest = [&](const ReceivedRequest &) {
        disabledWhileSending = !form->isEnabled();
        if (const QCursor *cursor = QApplication::overrideCursor())
            cursorWhileSending = cursor->shape();
    };
    // Has to exist before the click, because the click does not return until the message box has
    // been answered.
    DialogAnswerer answerer;
    QTest::mouseClick(form->BitBtn1, Qt::LeftButton);

    QCOMPARE(m_server->requests.size(), 1);
    const ReceivedRequest &r = m_server->requests.first();
    QCOMPARE(r.path, QByteArray("/php/feedback.php"));
    QVERIFY(r.tls);
    // The server lists the fields in the order sent, so the comparison covers their order as well
    // as their values, and an extra field fails it.
    QStringList expected{QStringLiteral("cmd=feedback"), QStringLiteral("appname=") + AppTitle,
                         QStringLiteral("version=1.2"),
                         QStringLiteral("feedback=") + expectedFeedback};
    if (!expectedEmail.isEmpty())
        expected << QStringLiteral("email=") + expectedEmail;
    QCOMPARE(r.fields, expected);
    QVERIFY(disabledWhileSending);
    QCOMPARE(cursorWhileSending, Qt::BusyCursor);
    // The busy cursor must be taken back as often as it was set, or it would stay on the whole
    // application.
    QVERIFY(!QApplication::overrideCursor());

    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.first().title, QStringLiteral("Success"));
    QCOMPARE(answerer.seen.first().text, kSuccessText);
    QCOMPARE(answerer.seen.first().icon, QMessageBox::Information);
    // After a success the form closes and frees itself.
    QTRY_VERIFY(m_form.isNull());
}

void TestFeedbackForm::httpsFailsHttpDelivers()
{
    // No TLS on the https port: no secure connection could be made, so http may deliver.
    m_server->httpsBehaviour = StandInServer::PlainOnTls;
    TFeedbackForm *form = newForm();
    form->Memo1->setPlainText(QStringLiteral("works"));
    DialogAnswerer answerer;
    form->BitBtn1Click();
    // The secure way has to be tried first; more than one attempt at it is allowed.
    QVERIFY(m_server->tlsConnections >= 1);
    // The failed TLS connection brought no request, so the single one recorded is the plain http
    // post.
    QCOMPARE(m_server->requests.size(), 1);
    QVERIFY(!m_server->requests.first().tls);
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.first().text, kSuccessText);
}

// Apart from a line end after it, the reply has to be exactly "OK" in capitals. Each row is a
// complete HTTP answer, so what is refused here is the content and not the transfer.
void TestFeedbackForm::replyNotAccepted_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("lower case") << QByteArray("ok");
    QTest::newRow("more words") << QByteArray("OK but no");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("error") << QByteArray("ERROR");
}

void TestFeedbackForm::replyNotAccepted()
{
    QFETCH(QByteArray, reply);
    m_server->feedbackReply = reply;
    TFeedbackForm *form = newForm();
    form->Memo1->setPlainText(QStringLiteral("keep me"));
    form->Edit1->setText(QStringLiteral("me@example.com"));
    DialogAnswerer answerer;
    form->BitBtn1Click();
    // A complete answer settles the matter even when it is not "OK": the message is not posted a
    // second time over http.
    QCOMPARE(m_server->requests.size(), 1);
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.first().title, QStringLiteral("Failure"));
    QCOMPARE(answerer.seen.first().text, kFailureText);
    QCOMPARE(answerer.seen.first().icon, QMessageBox::Critical);
    // After a failure the user must be able to try again, so the form stays open and enabled with
    // the text and address as typed.
    QVERIFY(!m_form.isNull());
    QVERIFY(form->isVisible());
    QVERIFY(form->isEnabled());
    QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("keep me"));
    QCOMPARE(form->Edit1->text(), QStringLiteral("me@example.com"));
}

void TestFeedbackForm::serverUnreachable_data()
{
    QTest::addColumn<bool>("silent");
    QTest::newRow("refused") << false;
    QTest::newRow("silent") << true;
}

// Covers a server that refuses connections at once and one that accepts them and says nothing, so
// that the posts run into their time limit. Either way the user gets a single message, not one for
// each post.
void TestFeedbackForm::serverUnreachable()
{
    QFETCH(bool, silent);
    if (silent) {
        // Both sides have to be silent, since an http side that answers could still deliver the
        // message.
        m_server->httpsBehaviour = StandInServer::Silent;
        m_server->httpBehaviour = StandInServer::Silent;
    } else {
        ServerHost = StandInServer::RefusingHostPort();
    }
    TFeedbackForm *form = newForm();
    form->Memo1->setPlainText(QStringLiteral("keep me too"));
    DialogAnswerer answerer;
    form->BitBtn1Click();
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.first().text, kFailureText);
    QVERIFY(!m_form.isNull());
    QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("keep me too"));
    QVERIFY(!QApplication::overrideCursor());
    // Shows that http was tried after https. In the refused row nothing connects to m_server, so
    // there is nothing to count.
    if (silent)
        QVERIFY(m_server->tlsConnections >= 1 && m_server->plainConnections >= 1);
}

void TestFeedbackForm::feedbackAgainstServer_data()
{
    AddServerBehaviourRows();
}

// Only the https side changes from row to row; init has left the http side answering "OK". The
// table's column "checkReply" has no bearing on feedback and is not fetched.
void TestFeedbackForm::feedbackAgainstServer()
{
    QFETCH(int, behaviour);
    QFETCH(bool, trusted);
    QFETCH(bool, httpsRaises);
    QFETCH(bool, httpFollows);
    TrustCertificate(m_certificate, trusted);
    m_server->httpsBehaviour = StandInServer::Behaviour(behaviour);
    TFeedbackForm *form = newForm();
    form->Memo1->setPlainText(QStringLiteral("keep this text"));
    form->Edit1->setText(QStringLiteral("me@example.com"));
    DialogAnswerer answerer;
    // Measured after the form exists, so that its own widgets do not count as growth during the
    // post.
    const qint64 memoryBefore = ResidentBytes();
    QElapsedTimer clock;
    // The time allowed is two posts of 3000 ms plus the margin of 3000 ms, 9000 ms in all.
    clock.start();
    form->BitBtn1Click();
    // Each of the two posts ends by its 3000 ms deadline.
    QVERIFY2(clock.elapsed() < 2 * 3000 + kDeadlineMarginMs,
             qPrintable(QString::number(clock.elapsed())));
    // The e-mail address goes out in the clear only when no TLS connection could be made.
    QCOMPARE(m_server->plainConnections > 0, httpFollows);
    QCOMPARE(answerer.seen.size(), 1);
    // Past 64 KiB a reply is cut and read: "OK" followed by the filler is no "OK".
    const bool padded = behaviour == StandInServer::Huge || behaviour == StandInServer::Endless;
    // A row in which https raises still ends in success when http follows, because the http side
    // gives a good answer. When https raises and http may not follow, the message is not
    // delivered.
    if ((!httpsRaises || httpFollows) && !padded) {
        QCOMPARE(answerer.seen.first().text, kSuccessText);
        QTRY_VERIFY(m_form.isNull());
    } else {
        // A reply that is not whole, or none, is no delivery; the form keeps what was typed.
        QCOMPARE(answerer.seen.first().text, kFailureText);
        QVERIFY(!m_form.isNull());
        QVERIFY(form->isVisible());
        QVERIFY(form->isEnabled());
        QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("keep this text"));
        QCOMPARE(form->Edit1->text(), QStringLiteral("me@example.com"));
    }
    // The limit is 32 MiB, far above the 64 KiB kept of a reply, so normal allocations do not trip
    // it.
    const qint64 growth = ResidentBytes() - memoryBefore;
    QVERIFY2(growth < kMemoryGrowthLimit, qPrintable(QString::number(growth)));
}

void TestFeedbackForm::closeWaitsForThePost_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("close button") << "close";
    QTest::newRow("Escape in the text") << "escape";
    QTest::newRow("dialog rejected") << "reject";
}

// Tries three ways of closing the form in the middle of a post. Each has to be ignored for as long
// as the post runs, and closing has to work again afterwards.
void TestFeedbackForm::closeWaitsForThePost()
{
    QFETCH(QString, how);
    // A server that stalls keeps the post running until its deadline.
    m_server->httpsBehaviour = StandInServer::StallAfterHeaders;
    TFeedbackForm *form = newForm();
    form->Memo1->setPlainText(QStringLiteral("do not lose me"));
    // Both flags are set only inside the timer's callback, so the checks after the click also
    // prove that it ran during the post.
    bool askedWhileSending = false;
    bool stillOpen = false;
    // The 100 ms put the attempt to close well inside the post's 3000 ms deadline. The form is the
    // timer's context object, so the callback is dropped if the form is deleted first.
    m_server->onRequest = [&](const ReceivedRequest &) {
        // The form's own event loop keeps running: timers fire while the post waits.
        QTimer::singleShot(100, form, [&] {
            // IsSending is read before the attempt to close, to prove that the post was still
            // under way. The third way calls "reject" by name, so it has to remain a slot or an
            // invokable method.
            askedWhileSending = form->IsSending();
            if (how == QLatin1String("close"))
                form->close();
            else if (how == QLatin1String("escape"))
                QTest::keyClick(form->Memo1, Qt::Key_Escape);
            else
                QMetaObject::invokeMethod(form, "reject");
            // Read at once, while the post still runs; the visibility check after the click would
            // not show at which moment the form went.
            stillOpen = form->isVisible();
        });
    };
    DialogAnswerer answerer;
    form->BitBtn1Click();
    QVERIFY(askedWhileSending);
    QVERIFY(stillOpen);
    QVERIFY(!m_form.isNull());
    QVERIFY(form->isVisible());
    // The one message is that of the failed post: the refused attempt to close raises none.
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.first().text, kFailureText);
    QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("do not lose me"));
    // Once the post has ended the form closes as before.
    form->close();
    QTRY_VERIFY(m_form.isNull());
}

void TestFeedbackForm::blankBodySendsNothing()
{
    TFeedbackForm *form = newForm();
    // A choice and a valid address do not make up for a blank text.
    QTest::mouseClick(form->Image1, Qt::LeftButton);
    form->Memo1->setPlainText(QStringLiteral("  \r\n\t \n "));
    form->Edit1->setText(QStringLiteral("me@example.com"));
    // The focus is moved away from the text box first, so that its return there can be seen.
    form->Edit1->setFocus();
    DialogAnswerer answerer;
    form->BitBtn1Click();
    // A blank text gets no message; the form only moves the focus back to the text box.
    QCOMPARE(answerer.seen.size(), 0);
    QTRY_COMPARE(form->focusWidget(), form->Memo1);
    QVERIFY(!m_form.isNull());
    // A message sent after it is the first the server sees: the blank one never went out.
    form->Memo1->setPlainText(QStringLiteral("after the blank one"));
    form->BitBtn1Click();
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.first().text, kSuccessText);
    QCOMPARE(m_server->requests.size(), 1);
    QVERIFY(m_server->requests.first().body.contains("after"));
}

void TestFeedbackForm::invalidAddressSendsNothing()
{
    TFeedbackForm *form = newForm();
    form->Memo1->setPlainText(QStringLiteral("text"));
    form->Edit1->setText(QStringLiteral("me@localhost"));
    DialogAnswerer answerer;
    form->BitBtn1Click();
    // Counts connections and not requests, so that even a TLS handshake would fail the test: the
    // address is checked before the network is used.
    QCOMPARE(m_server->tlsConnections + m_server->plainConnections, 0);
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.first().title, QStringLiteral("Failure"));
    QCOMPARE(answerer.seen.first().text, QStringLiteral("Invalid e-mail address!"));
    QCOMPARE(answerer.seen.first().icon, QMessageBox::Critical);
    QVERIFY(!m_form.isNull());
    // The focus goes to the field that needs correcting.
    QTRY_COMPARE(form->focusWidget(), form->Edit1);
}

// Opens the form through the main window's menu action, which runs it as a dialog: trigger returns
// only when the form has been closed.
void TestFeedbackForm::openedFromMainWindow()
{
    TAppForm main;
    // Only the form is of interest here, not the update check.
    main.TimerChecker->stop();
    QPointer<TFeedbackForm> seenForm;
    // Closes the dialog from inside its own event loop, without which trigger would not return.
    // The QPointer remembers the form so that its deletion can be seen later.
    DialogAnswerer answerer([&seenForm](QWidget *dialog) {
        seenForm = qobject_cast<TFeedbackForm *>(dialog);
        dialog->close();
    });
    main.SendFeedback1->trigger();
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.first().className, QStringLiteral("TFeedbackForm"));
    QCOMPARE(answerer.seen.first().title, ProductName + QStringLiteral(" feedback"));
    // Closing frees it.
    QTRY_VERIFY(seenForm.isNull());
}

QTEST_MAIN(TestFeedbackForm)
#include "test_feedback_form.moc"
