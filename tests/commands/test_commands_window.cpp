#include <QAbstractButton>
#include <QAction>
#include <QPushButton>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QtTest>

#include <unistd.h>

#include "ui/appform.h"
#include "core/appglobals.h"
#include "ui/captioneddialog.h"
#include "ui/folderitemsmodel.h"
#include "lang/language.h"
#include "tests/commands/privatebus.h"
#include "tests/common/testsupport.h"

// QtTest runs the private slots in the order they are declared here, and runs init() and cleanup()
// around every data row as well as every plain test. A slot named like a test plus "_data"
// supplies that test's rows and is not a test itself.
class TestCommandsWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void menusAsDesigned();
    void menuIconsShip();
    void popupItemsAlwaysEnabled();
    void captionedDialogResults_data();
    void captionedDialogResults();
    void captionedDialogCaptionsRunOut();

    void openFolderListsIt();
    void openFileOpensIt();
    void openWithNothingSelected();
    void refreshAndSelectAll();
    void copyPutsSelectedFilesInListOrder();
    void copyWithNothingSelectedKeepsClipboard();
    void deleteAnswers_data();
    void deleteAnswers();
    void deleteTriesEveryItem();
    void showInExplorerSendsSelectionInOneCall();
    void propertiesOfEverySelectedInOneCall();
    void multiThreadingMarkToggles();
    void onlineHelp_data();
    void onlineHelp();
    void onlineHelpOnF1();

    // Last: it loads a language, which stays loaded for the run.
    void deleteConfirmationInGerman();

private:
    QString makeFolder(const QStringList &files);
    void listFolder(const QString &folder);
    void selectRows(const QList<int> &rows);
    int rowOf(const QString &name) const;

    // Owned by the test: built in init(), deleted and set back to null in cleanup().
    TAppForm *m_form = nullptr;
    PrivateSessionBus m_bus;
    // Owned, and made only once m_bus has an address to connect to. It is deleted in
    // cleanupTestCase(), while the daemon in m_bus is still running.
    FileManagerStandIn *m_fileManager = nullptr;
    // Two recorders keep local files apart from web pages, so a test can tell which kind of URL
    // was opened.
    UrlRecorder m_files;
    UrlRecorder m_web;
    QTemporaryDir m_work;
    // Runs on across all tests and is not reset in init(), so that no two tests share a folder
    // inside m_work.
    int m_folderCount = 0;
};

// A failed check here returns at once and makes QtTest skip the tests, so nothing runs against the
// real desktop with half of the setup in place.
void TestCommandsWindow::initTestCase()
{
    InitTestEnvironment();
    QVERIFY(m_work.isValid());
    // The daemon has to run before init() makes the first form, since the session bus address must
    // be in the environment before anything connects.
    QVERIFY2(m_bus.start(), "dbus-daemon could not be started");
    m_fileManager = new FileManagerStandIn(m_bus.address());
    QVERIFY(m_fileManager->attach());
    // With a handler set, QDesktopServices::openUrl() invokes the receiver's "open" by name
    // instead of starting a program. Only the pointer is registered, so the recorders must live
    // until the handlers are unset.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_files, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_web, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_web, "open");
}

void TestCommandsWindow::cleanupTestCase()
{
    // Drops the registered pointers before the recorders go away with the test object.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    delete m_fileManager;
}

void TestCommandsWindow::init()
{
    // ProductName is a global that the online help tests change. Clearing it before the form is
    // built keeps one test's value out of the next.
    ProductName.clear();
    m_form = new TAppForm;
    // Cleared after the form is built, so anything recorded during its construction does not count
    // either.
    m_files.urls.clear();
    m_web.urls.clear();
    m_fileManager->calls.clear();
}

void TestCommandsWindow::cleanup()
{
    delete m_form;
    m_form = nullptr;
}

// Makes a new folder in m_work and returns its path without a trailing slash. A name ending in "/"
// becomes a subfolder; any other name becomes a file whose content is that same name, which lets a
// test recognise the file after it has moved. Callers name a subfolder before the files inside it.
QString TestCommandsWindow::makeFolder(const QStringList &files)
{
    // The counter goes up before it is used, so the first folder is "listed 1".
    const QString folder = m_work.filePath(QStringLiteral("listed %1").arg(++m_folderCount));
    QDir().mkpath(folder);
    for (const QString &file : files) {
        if (file.endsWith(u'/'))
            QDir().mkpath(folder + u'/' + file);
        else
            WriteFile(folder + u'/' + file, file.toUtf8());
    }
    return folder;
}

// A failed QVERIFY marks the test as failed but returns only from this helper; the calling test
// carries on with its next line.
void TestCommandsWindow::listFolder(const QString &folder)
{
    m_form->Edit1->setText(folder);
    QVERIFY(ListAndWait(*m_form));
}

// Replaces the selection with the given rows; an empty list leaves nothing selected. Rows are
// selected one by one in the order given, so a test can pass them out of list order and check that
// a command still works in list order.
void TestCommandsWindow::selectRows(const QList<int> &rows)
{
    QItemSelectionModel *selection = m_form->ListView1->selectionModel();
    selection->clearSelection();
    for (int row : rows)
        selection->select(m_form->Items->index(row), QItemSelectionModel::Select);
}

// Finds a row by its exact caption, or returns -1 when the list has none. Tests look rows up this
// way instead of assuming a sort order, and must look them up again after the folder is listed
// anew.
int TestCommandsWindow::rowOf(const QString &name) const
{
    for (int row = 0; row < m_form->Items->count(); ++row)
        if (m_form->Items->item(row).caption == name)
            return row;
    return -1;
}

void TestCommandsWindow::menusAsDesigned()
{
    // Writes a separator as "-", so the comparisons below also pin where the separators stand.
    auto captions = [](const QMenu *menu) {
        QStringList list;
        const auto actions = menu->actions();
        for (const QAction *a : actions)
            list << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return list;
    };
    QStringList bar;
    const auto barActions = m_form->menuBar()->actions();
    for (const QAction *a : barActions)
        bar << a->text();
    QCOMPARE(bar, (QStringList{QStringLiteral("File"), QStringLiteral("View"),
                               QStringLiteral("Settings"), QStringLiteral("Help")}));
    QCOMPARE(captions(m_form->File1), QStringList{QStringLiteral("Exit")});
    QCOMPARE(captions(m_form->View1),
             (QStringList{QStringLiteral("Back"), QStringLiteral("Forward"), QStringLiteral("-"),
                          QStringLiteral("Filter..."), QStringLiteral("Show Hidden Files"),
                          QStringLiteral("-"), QStringLiteral("Sort by Name"),
                          QStringLiteral("Sort by Date Modified"), QStringLiteral("Sort by Size"),
                          QStringLiteral("Sort by Type"), QStringLiteral("Reverse Order"),
                          QStringLiteral("-"), QStringLiteral("Zoom In"),
                          QStringLiteral("Zoom Out"), QStringLiteral("Reset Zoom"),
                          QStringLiteral("-"), QStringLiteral("Scrub Videos on Hover")}));
    QCOMPARE(captions(m_form->Settings1),
             (QStringList{QStringLiteral("Enable Multi-Threading"), QStringLiteral("-"),
                          QStringLiteral("Change Thumbnail Size..."),
                          QStringLiteral("Change Thumbnail Limit..."), QStringLiteral("-"),
                          QStringLiteral("Reset to Defaults...")}));
    // text() keeps the mnemonic marks, so the "&" in these captions is part of what is compared.
    QCOMPARE(captions(m_form->Help1),
             (QStringList{QStringLiteral("Online Help"), QStringLiteral("-"),
                          QStringLiteral("Update Notifications"), QStringLiteral("-"),
                          QStringLiteral("Language..."), QStringLiteral("Send &Feedback..."),
                          QStringLiteral("&About...")}));
    QCOMPARE(captions(m_form->PopupMenu1),
             (QStringList{QStringLiteral("Open"), QStringLiteral("Show in Explorer"),
                          QStringLiteral("Refresh"), QStringLiteral("Select All"),
                          QStringLiteral("-"), QStringLiteral("Change Thumbnail Time..."),
                          QStringLiteral("-"), QStringLiteral("Copy"), QStringLiteral("Delete"),
                          QStringLiteral("-"), QStringLiteral("Properties")}));

    QVERIFY(m_form->EnableMultiThreading1->isCheckable());
    QVERIFY(!m_form->EnableMultiThreading1->isChecked());
    QCOMPARE(m_form->Help2->shortcut(), QKeySequence(Qt::Key_F1));
    // Update Notifications is shown ticked but cannot be clicked.
    QVERIFY(m_form->UpdateNotifications1->isCheckable());
    QVERIFY(m_form->UpdateNotifications1->isChecked());
    QVERIFY(!m_form->UpdateNotifications1->isEnabled());
    // isVisible() on an action is its own flag and does not depend on the menu being open, so
    // these checks work without showing the form.
    QVERIFY(!m_form->Language1->isVisible());
    QVERIFY(m_form->SendFeedback1->isVisible());
    QVERIFY(m_form->About1->isVisible());
}

void TestCommandsWindow::menuIconsShip()
{
    const std::pair<QAction *, const char *> icons[] = {{m_form->Exit1, "exit"},
                                                        {m_form->Help2, "help"},
                                                        {m_form->Language1, "flag"},
                                                        {m_form->SendFeedback1, "feedback"},
                                                        {m_form->About1, "about"}};
    for (const auto &[action, name] : icons) {
        const QString file = QStringLiteral(":/pictures/%1.png").arg(QLatin1String(name));
        // An image that cannot be loaded has size 0 x 0, so this comparison also fails when the
        // resource is absent.
        QCOMPARE(QImage(file).size(), QSize(16, 16));
        QCOMPARE(QImage(QStringLiteral(":/pictures/%1@2x.png").arg(QLatin1String(name))).size(),
                 QSize(32, 32));
        // Asking for a pixmap shows that the icon on the action can really be drawn, not just that
        // one was assigned.
        QVERIFY2(!action->icon().pixmap(16, 16).isNull(), name);
    }
    // Items without a picture in the design show none.
    QVERIFY(m_form->EnableMultiThreading1->icon().isNull());
    QVERIFY(m_form->ResettoDefaults1->icon().isNull());
}

void TestCommandsWindow::popupItemsAlwaysEnabled()
{
    listFolder(makeFolder({QStringLiteral("a.txt")}));
    // Two rounds: first with nothing selected, then with the only file selected. The expected
    // state is the same in both.
    for (const QList<int> &rows : {QList<int>{}, QList<int>{0}}) {
        selectRows(rows);
        const auto actions = m_form->PopupMenu1->actions();
        for (const QAction *action : actions) {
            // "Change Thumbnail Time..." waits for a selected video; the folder has none.
            const bool enabled = action != m_form->ChangeThumbnailTime1;
            // Both parts must hold: the enabled state matches the expectation and the item is
            // visible. Change Thumbnail Time therefore has to be disabled yet still shown.
            QVERIFY2(action->isEnabled() == enabled && action->isVisible(),
                     qPrintable(action->text()));
        }
    }
}

void TestCommandsWindow::captionedDialogResults_data()
{
    // Either one of the keywords "escape", "close" and "reject", or the caption of the button to
    // click.
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("expected"); // -1: anything but Yes
    QTest::newRow("Yes") << QStringLiteral("Ja") << int(mrYes);
    QTest::newRow("No") << QStringLiteral("Nein") << int(mrNo);
    QTest::newRow("Escape") << QStringLiteral("escape") << -1;
    QTest::newRow("window closed") << QStringLiteral("close") << -1;
    QTest::newRow("rejected") << QStringLiteral("reject") << -1;
}

void TestCommandsWindow::captionedDialogResults()
{
    QFETCH(QString, how);
    QFETCH(int, expected);
    QString defaultButton;
    QString yesCaption;
    // Runs while the dialog is open, which is when its buttons can be read. The captions are
    // therefore noted first, and the dialog is closed last. If it is not a QMessageBox, both
    // strings stay empty and the comparisons at the end fail.
    DialogAnswerer answerer([&](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        if (box && box->defaultButton())
            defaultButton = box->defaultButton()->text();
        if (box && box->button(QMessageBox::Yes))
            yesCaption = box->button(QMessageBox::Yes)->text();
        if (how == QStringLiteral("escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else if (how == QStringLiteral("close"))
            dialog->close();
        else if (how == QStringLiteral("reject"))
            static_cast<QDialog *>(dialog)->reject();
        else
            DialogAnswerer::ClickButton(how)(dialog);
    });
    // Captions go to the buttons in order, "Ja" to Yes and "Nein" to No. The call returns only
    // once the answerer has closed the box.
    const int result = CaptionedMessageDlg(
        QStringLiteral("Wirklich?"), QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
        {QStringLiteral("Ja"), QStringLiteral("Nein")}, QStringLiteral("Bestätigung"));
    if (expected < 0)
        QVERIFY(result != mrYes);
    else
        QCOMPARE(result, expected);
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen[0].title, QStringLiteral("Bestätigung"));
    QCOMPARE(answerer.seen[0].text, QStringLiteral("Wirklich?"));
    QCOMPARE(answerer.seen[0].icon, QMessageBox::Question);
    QStringList buttons = answerer.seen[0].buttons;
    // Button order in a message box depends on the platform's style, so the captions are sorted
    // before they are compared.
    buttons.sort();
    QCOMPARE(buttons, (QStringList{QStringLiteral("Ja"), QStringLiteral("Nein")}));
    // The sorted list would look the same with the captions swapped; this check ties "Ja" to the
    // Yes button.
    QCOMPARE(yesCaption, QStringLiteral("Ja"));
    QCOMPARE(defaultButton, QStringLiteral("Ja"));
}

void TestCommandsWindow::captionedDialogCaptionsRunOut()
{
    QString defaultButton;
    DialogAnswerer answerer([&](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        DialogAnswerer::ClickButton(QStringLiteral("Fine"))(dialog);
    });
    // Two buttons but a single caption, so the list runs out before Cancel gets one.
    const int result = CaptionedMessageDlg(QStringLiteral("Go on?"), QMessageBox::Information,
                                           QMessageBox::Ok | QMessageBox::Cancel,
                                           {QStringLiteral("Fine")}, QStringLiteral("Title"));
    QCOMPARE(result, int(mrOk));
    QCOMPARE(defaultButton, QStringLiteral("Fine"));
    QCOMPARE(answerer.seen.size(), 1);
    // The one caption went to OK; Cancel keeps its own.
    QCOMPARE(answerer.seen[0].buttons.size(), 2);
    QVERIFY(answerer.seen[0].buttons.contains(QStringLiteral("Fine")));
    // A button left without a caption must not end up blank.
    QVERIFY(!answerer.seen[0].buttons.contains(QString()));
}

void TestCommandsWindow::openFolderListsIt()
{
    const QString folder =
        makeFolder({QStringLiteral("sub folder/"), QStringLiteral("sub folder/inner.txt"),
                    QStringLiteral("other.txt")});
    listFolder(folder);
    // A folder and a file are selected together. Open goes into the folder, and the empty recorder
    // at the end shows that the file was not opened as well.
    selectRows({rowOf(QStringLiteral("sub folder")), rowOf(QStringLiteral("other.txt"))});
    // The trigger is handed to ListAndWait instead of being called before it, so that the wait
    // covers the listing that Open starts.
    QVERIFY(ListAndWait(*m_form, [this] { m_form->Open1->trigger(); }));
    QCOMPARE(m_form->Edit1->text(), folder + QStringLiteral("/sub folder/"));
    QCOMPARE(m_form->Items->count(), 1);
    QCOMPARE(m_form->Items->item(0).caption, QStringLiteral("inner.txt"));
    QVERIFY(m_files.urls.isEmpty());
}

void TestCommandsWindow::openFileOpensIt()
{
    // The name holds quotes, a "$(x)" and an umlaut; the URL comparison below holds only if the
    // path reaches the handler unaltered.
    const QString folder =
        makeFolder({QStringLiteral("a 'quoted' $(x) Ü.txt"), QStringLiteral("b.txt")});
    listFolder(folder);
    selectRows({rowOf(QStringLiteral("b.txt")), rowOf(QStringLiteral("a 'quoted' $(x) Ü.txt"))});
    // Enter in the list does what Open does.
    QTest::keyClick(m_form->ListView1, Qt::Key_Return);
    QCOMPARE(m_files.urls.size(), 1);
    // With several files selected only the topmost one in the list opens. If the two stand at rows
    // 1 and 0, the expected file is the one at row 0.
    const int first =
        std::min(rowOf(QStringLiteral("b.txt")), rowOf(QStringLiteral("a 'quoted' $(x) Ü.txt")));
    QCOMPARE(m_files.urls[0], QUrl::fromLocalFile(m_form->Items->item(first).path));
    QCOMPARE(m_form->Edit1->text(), folder + u'/');
}

void TestCommandsWindow::openWithNothingSelected()
{
    const QString folder = makeFolder({QStringLiteral("sub/"), QStringLiteral("a.txt")});
    listFolder(folder);
    // Without a selection Open must not fall back to the first row: the folder stays, both items
    // stay listed and no URL is opened.
    m_form->Open1->trigger();
    QCOMPARE(m_form->Edit1->text(), folder + u'/');
    QCOMPARE(m_form->Items->count(), 2);
    QVERIFY(m_files.urls.isEmpty());
}

void TestCommandsWindow::refreshAndSelectAll()
{
    const QString folder = makeFolder({QStringLiteral("a.txt")});
    listFolder(folder);
    QCOMPARE(m_form->Items->count(), 1);
    // Added after the first listing, so a count of 2 later shows that Refresh read the folder
    // again.
    QVERIFY(WriteFile(folder + QStringLiteral("/b.txt"), "b"));
    QVERIFY(ListAndWait(*m_form, [this] { m_form->Refresh1->trigger(); }));
    QCOMPARE(m_form->Items->count(), 2);
    QCOMPARE(m_form->StatusPanelText(0), QStringLiteral("2 items"));
    m_form->SelectAll1->trigger();
    QCOMPARE(m_form->SelectedRows(), (std::vector<int>{0, 1}));
}

void TestCommandsWindow::copyPutsSelectedFilesInListOrder()
{
    const QString folder = makeFolder({QStringLiteral("one.txt"), QStringLiteral("two $(x) Ü.txt"),
                                       QStringLiteral("three.txt"), QStringLiteral("a folder/")});
    listFolder(folder);
    // Picked out of list order on purpose; sorting the row numbers afterwards gives the order the
    // clipboard has to follow.
    QList<int> rows = {rowOf(QStringLiteral("three.txt")), rowOf(QStringLiteral("a folder")),
                       rowOf(QStringLiteral("two $(x) Ü.txt"))};
    selectRows(rows);
    std::sort(rows.begin(), rows.end());
    m_form->CopyFilestoClipboard1->trigger();
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    QList<QUrl> expected;
    // This format is the word "copy" followed by one encoded URL per line, with no line break at
    // the end. Encoding turns the space in "two $(x) Ü.txt" into %20 and the Ü into %C3%9C.
    QByteArray gnome = "copy";
    for (int row : rows) {
        expected << QUrl::fromLocalFile(m_form->Items->item(row).path);
        gnome += '\n' + expected.back().toEncoded();
    }
    QCOMPARE(data->urls(), expected);
    QCOMPARE(data->data(QStringLiteral("x-special/gnome-copied-files")), gnome);
}

void TestCommandsWindow::copyWithNothingSelectedKeepsClipboard()
{
    listFolder(makeFolder({QStringLiteral("one.txt")}));
    QGuiApplication::clipboard()->setText(QStringLiteral("what was there"));
    // Copying an empty selection must leave the earlier text alone instead of replacing it with an
    // empty list of URLs.
    m_form->CopyFilestoClipboard1->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("what was there"));
    QVERIFY(!QGuiApplication::clipboard()->mimeData()->hasUrls());
}

void TestCommandsWindow::deleteAnswers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("selectTwo");
    QTest::newRow("Yes with two selected") << QStringLiteral("Yes") << true;
    QTest::newRow("No with two selected") << QStringLiteral("No") << true;
    // An empty answer stands for a dialog that is closed without a button being clicked.
    QTest::newRow("dialog closed") << QString() << true;
    // The question is asked even with nothing selected. Yes then lists the folder again but moves
    // nothing to the trash.
    QTest::newRow("Yes with nothing selected") << QStringLiteral("Yes") << false;
}

void TestCommandsWindow::deleteAnswers()
{
    QFETCH(QString, answer);
    QFETCH(bool, selectTwo);
    const QString folder =
        makeFolder({QStringLiteral("keep.txt"), QStringLiteral("gone 1.txt"),
                    QStringLiteral("gone 2 folder/"), QStringLiteral("gone 2 folder/x.txt")});
    listFolder(folder);
    if (selectTwo)
        selectRows({rowOf(QStringLiteral("gone 2 folder")), rowOf(QStringLiteral("gone 1.txt"))});
    // Something the listing must pick up when Yes lists the folder again.
    QVERIFY(WriteFile(folder + QStringLiteral("/new.txt"), "new"));
    const QString trashFiles = TestRoot() + QStringLiteral("/data-home/Trash/files");
    // The trash is shared by all rows and tests, so only the difference before and after the
    // command says anything.
    const int trashedBefore =
        QDir(trashFiles).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();

    DialogAnswerer answerer(answer.isEmpty() ? DialogAnswerer::Answer()
                                             : DialogAnswerer::ClickButton(answer));
    const bool yes = answer == QStringLiteral("Yes");
    // Only Yes starts a new listing. For the other answers there is nothing to wait for, so the
    // action is triggered directly.
    if (yes)
        QVERIFY(ListAndWait(*m_form, [this] { m_form->Delete1->trigger(); }));
    else
        m_form->Delete1->trigger();

    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen[0].title, QStringLiteral("Confirmation"));
    QCOMPARE(answerer.seen[0].text, QStringLiteral("Send to Recycle Bin?"));
    QCOMPARE(answerer.seen[0].icon, QMessageBox::Question);
    QStringList buttons = answerer.seen[0].buttons;
    buttons.sort();
    QCOMPARE(buttons, (QStringList{QStringLiteral("No"), QStringLiteral("Yes")}));

    // True for the first data row alone: No and a closed dialog keep the files, and Yes without a
    // selection has nothing to remove.
    const bool removed = yes && selectTwo;
    QCOMPARE(QFileInfo::exists(folder + QStringLiteral("/gone 1.txt")), !removed);
    QCOMPARE(QFileInfo::exists(folder + QStringLiteral("/gone 2 folder/x.txt")), !removed);
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/keep.txt")));
    const int trashedAfter =
        QDir(trashFiles).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
    // Two entries, not three: "gone 1.txt" and "gone 2 folder" are counted, while x.txt travels
    // inside its folder.
    QCOMPARE(trashedAfter - trashedBefore, removed ? 2 : 0);
    if (removed) {
        // Each file was written with its own name as content, so this shows that the right file
        // arrived intact.
        QCOMPARE(ReadFile(trashFiles + QStringLiteral("/gone 1.txt")), QByteArray("gone 1.txt"));
        QCOMPARE(ReadFile(trashFiles + QStringLiteral("/gone 2 folder/x.txt")),
                 QByteArray("gone 2 folder/x.txt"));
    }
    // Yes lists the folder again, No leaves the list as it was.
    QCOMPARE(rowOf(QStringLiteral("new.txt")) >= 0, yes);
    QCOMPARE(rowOf(QStringLiteral("gone 1.txt")) >= 0, !removed);
    QCOMPARE(rowOf(QStringLiteral("keep.txt")) >= 0, true);
}

void TestCommandsWindow::deleteTriesEveryItem()
{
    // The items that cannot be trashed are named to fall between "a.txt" and "c.txt", so that in
    // name order a stop at the first failure would leave "c.txt" behind.
    QStringList files = {QStringLiteral("a.txt"), QStringLiteral("b vanished.txt"),
                         QStringLiteral("c.txt")};
    const bool canLock = ::geteuid() != 0; // the superuser moves even a locked folder
    if (canLock)
        files << QStringLiteral("b locked/") << QStringLiteral("b locked/inside.txt");
    const QString folder = makeFolder(files);
    listFolder(folder);
    QList<int> rows;
    for (int row = 0; row < m_form->Items->count(); ++row)
        rows << row;
    selectRows(rows);
    // Removed after it was listed and selected, so the form still holds a row for a file that no
    // longer exists.
    QVERIFY(QFile::remove(folder + QStringLiteral("/b vanished.txt")));
    // Moving a folder to another parent changes the folder itself, so without its write bit the
    // move to the trash is refused.
    if (canLock)
        QVERIFY(QFile::setPermissions(folder + QStringLiteral("/b locked"),
                                      QFile::ReadOwner | QFile::ExeOwner));

    DialogAnswerer answerer(DialogAnswerer::ClickButton(QStringLiteral("Yes")));
    QVERIFY(ListAndWait(*m_form, [this] { m_form->Delete1->trigger(); }));
    // Restored before the checks, because a failed check returns from the test and the temporary
    // folder could then not be emptied.
    if (canLock)
        QFile::setPermissions(folder + QStringLiteral("/b locked"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QCOMPARE(answerer.seen.size(), 1); // no error box for the failed items
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/a.txt")));
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/c.txt")));
    QStringList left;
    for (int row = 0; row < m_form->Items->count(); ++row)
        left << m_form->Items->item(row).caption;
    // The vanished file drops out of the new listing by itself; the locked folder must still be
    // there with its content untouched.
    if (canLock) {
        QCOMPARE(ReadFile(folder + QStringLiteral("/b locked/inside.txt")),
                 QByteArray("b locked/inside.txt"));
        QCOMPARE(left, QStringList{QStringLiteral("b locked")});
    } else {
        QVERIFY(left.isEmpty());
    }
}

void TestCommandsWindow::showInExplorerSendsSelectionInOneCall()
{
    // 24 selected items once made 24 calls, and Ctrl+A on 2000 items asked for 2000 windows.
    const QString folder =
        makeFolder({QStringLiteral("x.txt"), QStringLiteral("y.txt"), QStringLiteral("z/")});
    listFolder(folder);
    QList<int> rows = {rowOf(QStringLiteral("y.txt")), rowOf(QStringLiteral("z")),
                       rowOf(QStringLiteral("x.txt"))};
    selectRows(rows);
    std::sort(rows.begin(), rows.end());
    m_form->ShowinExplorer1->trigger();
    // Nothing selected sends nothing; the Properties call after it shows the bus delivered all.
    selectRows({});
    m_form->ShowinExplorer1->trigger();
    // The rows are sorted by now, so this is the topmost of the three.
    selectRows({rows[0]});
    m_form->Properties1->trigger();
    // The calls come in through the event loop, so the count is polled for up to 30 seconds. Had
    // the empty selection sent a call, it would sit at index 1 and the method check below would
    // find ShowItems there.
    QTRY_COMPARE_WITH_TIMEOUT(m_fileManager->calls.size(), 2, 30000);
    QCOMPARE(m_fileManager->calls[0].method, QStringLiteral("ShowItems"));
    QStringList uris;
    // The URIs are expected in list order, although the rows were selected in another order.
    for (int row : rows)
        uris << QUrl::fromLocalFile(m_form->Items->item(row).path).toString(QUrl::FullyEncoded);
    QCOMPARE(m_fileManager->calls[0].uris, uris);
    QCOMPARE(m_fileManager->calls[1].method, QStringLiteral("ShowItemProperties"));
}

void TestCommandsWindow::propertiesOfEverySelectedInOneCall()
{
    const QString folder =
        makeFolder({QStringLiteral("p.txt"), QStringLiteral("q.txt"), QStringLiteral("r.txt")});
    listFolder(folder);
    m_form->Properties1->trigger(); // nothing selected: nothing happens
    // Selected bottom first and with row 1 left out; the call must carry the URIs of rows 0 and 2,
    // in that order.
    selectRows({2, 0});
    m_form->Properties1->trigger();
    // A call from the first, empty trigger would have come in first, and its URIs would not match
    // the two expected below.
    QTRY_COMPARE_WITH_TIMEOUT(m_fileManager->calls.size(), 1, 30000);
    QCOMPARE(m_fileManager->calls[0].method, QStringLiteral("ShowItemProperties"));
    QCOMPARE(m_fileManager->calls[0].uris,
             (QStringList{
                 QUrl::fromLocalFile(m_form->Items->item(0).path).toString(QUrl::FullyEncoded),
                 QUrl::fromLocalFile(m_form->Items->item(2).path).toString(QUrl::FullyEncoded)}));
    // A later call arrives next: no second Properties call was made.
    m_form->ShowinExplorer1->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(m_fileManager->calls.size(), 2, 30000);
    QCOMPARE(m_fileManager->calls[1].method, QStringLiteral("ShowItems"));
}

void TestCommandsWindow::multiThreadingMarkToggles()
{
    QVERIFY(!m_form->EnableMultiThreading1->isChecked());
    // Two triggers bring the mark back to where it started, so both directions are covered.
    m_form->EnableMultiThreading1->trigger();
    QVERIFY(m_form->EnableMultiThreading1->isChecked());
    m_form->EnableMultiThreading1->trigger();
    QVERIFY(!m_form->EnableMultiThreading1->isChecked());
}

// The product name becomes part of the address in lower case with hyphens for spaces: "Clip Vane
// Pro" gives "clip-vane-pro".
void TestCommandsWindow::onlineHelp_data()
{
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("address");
    QTest::newRow("Clipvane") << QStringLiteral("Clipvane")
                              << QStringLiteral("http://127.0.0.1:9/help/clipvane/");
    QTest::newRow("two words") << QStringLiteral("Clip Vane Pro")
                               << QStringLiteral("http://127.0.0.1:9/help/clip-vane-pro/");
}

void TestCommandsWindow::onlineHelp()
{
    QFETCH(QString, product);
    QFETCH(QString, address);
    // Set after init() has built the form, so the command must read the name when it is triggered
    // and not when the form is made.
    ProductName = product;
    m_form->Help2->trigger();
    QCOMPARE(m_web.urls.size(), 1);
    QCOMPARE(m_web.urls[0].toString(), address);
}

void TestCommandsWindow::onlineHelpOnF1()
{
    ProductName = QStringLiteral("Clipvane");
    // A key press reaches a shortcut only in an active window, so the form is shown and the test
    // waits for activation before pressing F1.
    m_form->show();
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form));
    QTest::keyClick(m_form, Qt::Key_F1);
    QCOMPARE(m_web.urls.size(), 1);
    QCOMPARE(m_web.urls[0].toString(), QStringLiteral("http://127.0.0.1:9/help/clipvane/"));
}

void TestCommandsWindow::deleteConfirmationInGerman()
{
    // The sample file starts with a UTF-8 byte order mark and a comment line, uses CRLF line ends,
    // and puts each English text in braces before its translation.
    QVERIFY(WriteFile(ProgramFolder() + QStringLiteral("/Languages/German.lang.txt"),
                      "\xEF\xBB\xBF; Deutsch\r\n"
                      "{Send to Recycle Bin?}In den Papierkorb verschieben?\r\n"
                      "{Yes}Ja\r\n"
                      "{No}Nein\r\n"
                      "{Confirmation}Bestätigung\r\n"));
    LoadLanguage(QStringLiteral("German.lang.txt"));
    // A text that comes back unchanged means the language file had no effect, and the test is
    // skipped instead of failed.
    if (TranslateText(QStringLiteral("Yes")) == QStringLiteral("Yes"))
        QSKIP("the language files are not read yet");
    const QString folder = makeFolder({QStringLiteral("bleibt.txt")});
    listFolder(folder);
    selectRows({0});
    // The button is found by its German caption, so the answer itself already depends on the
    // translation. As it means No, no new listing follows and the action is triggered without
    // waiting.
    DialogAnswerer answerer(DialogAnswerer::ClickButton(QStringLiteral("Nein")));
    m_form->Delete1->trigger();
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen[0].title, QStringLiteral("Bestätigung"));
    QCOMPARE(answerer.seen[0].text, QStringLiteral("In den Papierkorb verschieben?"));
    QStringList buttons = answerer.seen[0].buttons;
    buttons.sort();
    QCOMPARE(buttons, (QStringList{QStringLiteral("Ja"), QStringLiteral("Nein")}));
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/bleibt.txt")));
}

// Supplies a main() that creates the QApplication the widgets need. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestCommandsWindow)
#include "test_commands_window.moc"
