// Screen readers: every control of the main window, the feedback form, the about box and the
// language chooser has an accessible name, in the window's language where its text is
// translated, and the list's items expose their names.
#include <memory>

#include <QtTest>

#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include "core/appglobals.h"
#include "lang/language.h"
#include "ui/aboutbox.h"
#include "ui/appform.h"
#include "ui/folderitemsmodel.h"
#include "ui/tfeedbackform.h"
#include "ui/translateform.h"
#include "tests/common/testsupport.h"

namespace {

// Roles of pure containers and of parts Qt draws for a control (its scroll bars, its viewport):
// a screen reader announces them by their role and reads the named controls inside.
bool isContainerRole(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Client:
    case QAccessible::Pane:
    case QAccessible::Grouping:
    case QAccessible::Border:
    case QAccessible::Window:
    case QAccessible::Dialog:
    case QAccessible::Separator:
    case QAccessible::ScrollBar:
    case QAccessible::StatusBar:
    case QAccessible::MenuBar:
    case QAccessible::Grip:
        return true;
    default:
        return false;
    }
}

// The controls of a window without an accessible name, as "class role" lines.
QStringList unnamedControls(QWidget *window)
{
    QStringList unnamed;
    // The search is recursive, so controls nested in panels are found too. The window itself is
    // not among them.
    const auto widgets = window->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        // isVisibleTo leaves out controls that would stay hidden with the window shown. isWindow
        // leaves out child widgets that are windows of their own, such as dialogs and popups.
        if (!widget->isVisibleTo(window) || widget->isWindow())
            continue;
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
        if (!face)
            continue;
        // A container still counts when it takes the focus or acts on a click.
        const bool acts = widget->focusPolicy() != Qt::NoFocus ||
                          widget->cursor().shape() == Qt::PointingHandCursor;
        // A widget without a cursor of its own reports its parent's, so a plain container inside a
        // clickable one counts as acting and needs a name too.
        if (isContainerRole(face->role()) && !acts)
            continue;
        // A name made only of spaces counts as missing.
        if (face->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << QStringLiteral("%1 %2 role %3")
                           .arg(QString::fromLatin1(widget->metaObject()->className()),
                                widget->objectName())
                           .arg(int(face->role()));
    }
    return unnamed;
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void everyControlNamed_data();
    void everyControlNamed();
    void mainWindowNames();
    void filterClearButtonNamed();
    void listItemsExposeTheirNames();
    void namesFollowTheLanguage();

private:
    std::unique_ptr<QWidget> makeWindow(const QString &which);
};

void TestAccessibility::initTestCase()
{
    InitTestEnvironment();
    // Switched on by hand, so the tests don't depend on a screen reader being connected.
    QAccessible::setActive(true);
}

// Runs after each test function and each data row, even a failed one. The language globals are
// emptied so that German lines set by namesFollowTheLanguage can't reach a test that expects
// English names.
void TestAccessibility::cleanup()
{
    LanguageFilePath.clear();
    LanguageLines.clear();
    AppRunning = true;
}

// Builds and shows the window for a row of everyControlNamed_data; the caller owns it. A name that
// matches none of the first three gives the language chooser, so a new window needs both a row
// there and a branch here.
std::unique_ptr<QWidget> TestAccessibility::makeWindow(const QString &which)
{
    std::unique_ptr<QWidget> window;
    if (which == QLatin1String("main window"))
        window = std::make_unique<TAppForm>();
    else if (which == QLatin1String("feedback form")) {
        auto *form = new TFeedbackForm();
        // The unique_ptr owns the form. If closing deleted it as well, it would be destroyed
        // twice.
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        window.reset(form);
    } else if (which == QLatin1String("about box"))
        window = std::make_unique<TAboutBox>();
    else
        window = std::make_unique<TTranslateForm>();
    window->show();
    // QVERIFY returns without a value, so it can't be used in a function that returns a window. An
    // unexposed window therefore only gives a warning, and the name check still runs.
    if (!QTest::qWaitForWindowExposed(window.get()))
        qWarning("window not exposed");
    return window;
}

void TestAccessibility::everyControlNamed_data()
{
    QTest::addColumn<QString>("window");
    for (const char *name : {"main window", "feedback form", "about box", "language chooser"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestAccessibility::everyControlNamed()
{
    QFETCH(QString, window);
    const std::unique_ptr<QWidget> shown = makeWindow(window);
    const QStringList unnamed = unnamedControls(shown.get());
    // The message joins all the nameless controls, so one failed run shows the whole list rather
    // than the first one.
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
}

void TestAccessibility::mainWindowNames()
{
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QList<QPair<QWidget *, QString>> expected{
        {static_cast<QWidget *>(form.ButtonBack), QStringLiteral("Up one level")},
        {form.Edit1, QStringLiteral("Folder")},
        {form.Button3, QStringLiteral("Select folder")},
        {form.Button1, QStringLiteral("Go")},
        {form.ListView1, QStringLiteral("Folder contents")}};
    // Each control needs the exact name and also some description, whose wording isn't checked.
    for (const auto &[widget, name] : expected) {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(face);
        QCOMPARE(face->text(QAccessible::Name), name);
        QVERIFY(!face->text(QAccessible::Description).isEmpty());
    }
}

void TestAccessibility::filterClearButtonNamed()
{
    // The filter box's clear button shows once the box holds text; a screen reader read it out
    // as a nameless button.
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.FilterEdit->setText(QStringLiteral("clip"));
    QToolButton *clear = nullptr;
    // The clear button is not a member of the form, so it is looked up as the visible tool button
    // inside the line edit. If the box had several visible ones, the last would be taken.
    for (QToolButton *button : form.FilterEdit->findChildren<QToolButton *>())
        if (button->isVisibleTo(&form))
            clear = button;
    QVERIFY(clear);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(clear);
    QVERIFY(face);
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Clear filter"));
    // The whole window is checked again, because everyControlNamed looks at it without typing a
    // filter.
    const QStringList unnamed = unnamedControls(&form);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
}

void TestAccessibility::listItemsExposeTheirNames()
{
    QTemporaryDir dir;
    // The spaces, shell characters and non-ASCII letter show that a name reaches the screen reader
    // unaltered.
    WriteFile(dir.filePath(QStringLiteral("clip $(one) ü.mp4")), "1");
    WriteFile(dir.filePath(QStringLiteral("notes.txt")), "2");
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Edit1->setText(dir.path());
    // Pressing Return in the folder box is what starts the listing, so the key press is passed in
    // as the action to wait on.
    QVERIFY(ListAndWait(form, [&form] { QTest::keyClick(form.Edit1, Qt::Key_Return); }));
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(form.ListView1);
    QVERIFY(list);
    QStringList names;
    // The list's children may include parts that aren't entries, so only those with the ListItem
    // role are collected, in child order.
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface *item = list->child(i);
        if (item && item->role() == QAccessible::ListItem)
            names << item->text(QAccessible::Name);
    }
    QStringList captions;
    for (int row = 0; row < form.Items->count(); ++row)
        captions << form.Items->item(row).caption;
    // Without this count, two empty lists would pass the comparison below.
    QCOMPARE(captions.size(), 2);
    QVERIFY(captions.contains(QStringLiteral("clip $(one) ü.mp4")));
    // Order counts here: the nth item read out must be the nth row of the model.
    QCOMPARE(names, captions);
}

void TestAccessibility::namesFollowTheLanguage()
{
    LanguageFilePath = QStringLiteral("German.lang.txt");
    LanguageLines = QStringList{QStringLiteral("{Include my e-mail:}Meine E-Mail mitsenden:"),
                                QStringLiteral("{User Interface Language:}Sprache:"),
                                QStringLiteral("{I like it!}Gefällt mir!")};
    TFeedbackForm feedback;
    // The form lives on the stack, so it must never be deleted by being closed.
    feedback.setAttribute(Qt::WA_DeleteOnClose, false);
    QCOMPARE(QAccessible::queryAccessibleInterface(feedback.Edit1)->text(QAccessible::Name),
             QStringLiteral("Meine E-Mail mitsenden:"));
    QCOMPARE(QAccessible::queryAccessibleInterface(feedback.Panel4)->text(QAccessible::Name),
             QStringLiteral("Gefällt mir!"));
    // On Linux a combo box reads out its value as its name and its label through the labelled-by
    // relation; both carry the translated text.
    TTranslateForm chooser;
    QCOMPARE(chooser.ComboBox1->accessibleName(), QStringLiteral("Sprache:"));
    QAccessibleInterface *combo = QAccessible::queryAccessibleInterface(chooser.ComboBox1);
    QStringList labels;
    // Each relation is a pair whose first part is the related object, here the label that names
    // the combo box.
    const auto relations = combo->relations(QAccessible::Label);
    for (const auto &relation : relations)
        labels << relation.first->text(QAccessible::Name);
    // Comparing whole lists also requires that there is exactly one label.
    QCOMPARE(labels, QStringList{QStringLiteral("Sprache:")});
}

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
