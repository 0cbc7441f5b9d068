// The main window: start-up, the listing, going up, keys, double-click and the status bar,
// through real widgets on the offscreen platform.
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include <QtTest>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

#include "ui/appform.h"
#include "ui/errorbox.h"
#include "core/appglobals.h"
#include "core/filepath.h"
#include "ui/folderitemsmodel.h"
#include "tests/common/testsupport.h"

namespace {
// Counts the resize events a widget has been given: its own handler has run once the count
// grows.
class ResizeCounter : public QObject
{
public:
    int seen = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The filter runs ahead of the widget's own handler, within the same dispatch. A test that
        // waits in the event loop therefore sees the new count only after the handler has
        // returned.
        seen += event->type() == QEvent::Resize ? 1 : 0;
        // False lets the event go on to the widget; true would swallow it.
        return false;
    }
};
} // namespace

// Each test works on a fresh folder from init() and makes its own window with makeForm(), so it
// can first change what start-up reads, such as HOME or settings.ini. The helpers below use m_form
// and need makeForm() to have run.
class TestAppForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void startUpListsStartFolderAndReadsSettings();
    void listingItemsAndPanels();
    void listingCounts_data();
    void listingCounts();
    void listingErrorsShowBoxAndKeepPanels_data();
    void listingErrorsShowBoxAndKeepPanels();
    void errorBoxesShowFileNamesAsText();
    void goingUp();
    void goingUpAtRootAsksForFolder();
    void goingUpFallsBackToEarlierText();
    void pickingFolder();
    void pickerStartsWithFolderBoxText();
    void keysInList();
    void doubleClick();
    void namesThatAreNotUtf8_data();
    void namesThatAreNotUtf8();
    void selectionSummary();
    void resizeListsAgainUntilClosing();
    void resizeStormListsOnceSettled();

private:
    // The window stays owned by m_form; the pointer is good until cleanup().
    TAppForm *makeForm();
    void listFolder(const QString &folder);
    // In model order, with the rows that the view hides included.
    QStringList captions() const;
    // -1 when no item has the caption.
    int rowOf(const QString &caption) const;
    void select(const QStringList &captionsToSelect);

    std::unique_ptr<TAppForm> m_form;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Stands in for the desktop: file URLs that the program opens end up in its list.
    UrlRecorder m_opens;
};

// The handler is registered as a plain pointer to m_opens, so it has to be withdrawn before this
// object goes.
void TestAppForm::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler("file");
}

void TestAppForm::initTestCase()
{
    InitTestEnvironment();
    // From here on opening a file starts no outside program; the URL is only noted.
    QDesktopServices::setUrlHandler("file", &m_opens, "open");
}

// The top level holds six entries, two of them starting with ".", hence the "4 items" and the
// count of 6 in the tests. The names try an upper-case video suffix and a video name with a
// further suffix. The sizes matter to selectionSummary().
void TestAppForm::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QDir d(m_dir->path());
    d.mkdir("Films");
    d.mkdir("Films/Old");
    d.mkdir(".cache");
    WriteFile(m_dir->filePath("clip.MP4"), QByteArray(1536, 'v'));
    WriteFile(m_dir->filePath("notes.txt"), QByteArray(100, 'n'));
    WriteFile(m_dir->filePath("clip.mp4.part"), "");
    WriteFile(m_dir->filePath(".hidden.mkv"), "");
    // The recorder outlives the single test, so the URLs of the one before are dropped.
    m_opens.urls.clear();
}

void TestAppForm::cleanup()
{
    m_form.reset();
    // Closing a window sets this to false; left so, the next test's window would start as if the
    // program were ending.
    AppRunning = true;
}

TAppForm *TestAppForm::makeForm()
{
    // show() is passed as the action, so the wait covers the listing that the showing itself
    // starts.
    m_form = std::make_unique<TAppForm>();
    // The first showing lists the start folder.
    if (!ListAndWait(*m_form, [this] { m_form->show(); }))
        qWarning("start folder not listed");
    // QVERIFY contains a return without a value and cannot stand in a function that returns one,
    // so trouble is only logged here and shows up in the caller's checks.
    if (!QTest::qWaitForWindowExposed(m_form.get()))
        qWarning("window not exposed");
    return m_form.get();
}

// Lists a folder the way a user does, by Return in the folder box. A failed QVERIFY leaves only
// this helper: the test is marked as failed, but its next lines still run.
void TestAppForm::listFolder(const QString &folder)
{
    m_form->Edit1->setText(folder);
    QVERIFY(ListAndWait(*m_form, [this] { QTest::keyClick(m_form->Edit1, Qt::Key_Return); }));
}

QStringList TestAppForm::captions() const
{
    QStringList out;
    for (int i = 0; i < m_form->Items->count(); ++i)
        out << m_form->Items->item(i).caption;
    return out;
}

int TestAppForm::rowOf(const QString &caption) const
{
    return int(captions().indexOf(caption));
}

// Replaces the selection. It goes through the selection model and not the mouse, so rows hidden
// from view can be selected too.
void TestAppForm::select(const QStringList &captionsToSelect)
{
    m_form->ListView1->clearSelection();
    for (const QString &c : captionsToSelect)
        m_form->ListView1->selectionModel()->select(m_form->Items->index(rowOf(c)),
                                                    QItemSelectionModel::Select);
}

void TestAppForm::startUpListsStartFolderAndReadsSettings()
{
    // A user whose home holds a Videos folder starts there.
    const QString home = TestRoot() + "/home";
    // The inner folder gives the start folder one entry that the test can look for.
    QVERIFY(QDir().mkpath(home + "/Videos/tmp"));
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home));
    const QString program = TestRoot() + "/program";
    // One usable value and one that is no size; both must be in the file before the window is
    // made, as they are read at start-up.
    WriteFile(program + "/settings.ini", "[Settings]\r\nVideoNo=41\r\nThumbnailSize=abc\r\n");
    TAppForm *form = makeForm();
    // The title names the folder listed, then the program.
    QCOMPARE(form->windowTitle(), QString("Videos - MERIDALE - Clipvane"));
    QCOMPARE(AppTitle, QString("MERIDALE - Clipvane"));
    QCOMPARE(AppVersion, QString("1.2"));
    QCOMPARE(DataFolder, program + "/");
    // Start-up itself makes the temp folder; nothing in this test does.
    QVERIFY(QFileInfo(program + "/temp").isDir());
    QCOMPARE(form->ThumbnailSize, QString("128")); // abc is no size: the default stands in
    QCOMPARE(form->VideoNo(), 41);
    qputenv("HOME", savedHome);
    // The first showing lists the start folder.
    QCOMPARE(form->Edit1->text(), home + "/Videos/");
    QTRY_VERIFY(form->Items->count() > 0);
    QVERIFY(captions().contains("tmp"));
    QCOMPARE(form->Items->item(rowOf("tmp")).path, home + "/Videos/tmp");
    QCOMPARE(form->Edit1, QApplication::focusWidget());
    // Later windows use the same program folder and should not find these settings.
    QFile::remove(program + "/settings.ini");
}

void TestAppForm::listingItemsAndPanels()
{
    TAppForm *form = makeForm();
    // Leftovers from an earlier run: the listing has to clear panels 1 and 3, which the loop over
    // the panels checks further down.
    form->SetStatusPanelText(1, "stale");
    form->SetStatusPanelText(3, "Elapsed Time: 1.000 sec");
    listFolder(m_dir->path());
    // The box gets a closing slash that the typed path did not have.
    QCOMPARE(form->Edit1->text(), m_dir->path() + "/");
    const QStringList listed = captions();
    QCOMPARE(listed.size(), 6);
    // Folders first, then files, each by name with case ignored; hidden ones included.
    QCOMPARE(listed, (QStringList{".cache", "Films", ".hidden.mkv", "clip.MP4", "clip.mp4.part",
                                  "notes.txt"}));
    struct Expect
    {
        const char *caption;
        ItemKind kind;
    };
    for (const Expect &e :
         {Expect{"Films", ItemKind::Folder}, Expect{".cache", ItemKind::Folder},
          Expect{"clip.MP4", ItemKind::Video}, Expect{".hidden.mkv", ItemKind::Video},
          Expect{"clip.mp4.part", ItemKind::OtherFile}, Expect{"notes.txt", ItemKind::OtherFile}}) {
        const int row = rowOf(e.caption);
        QVERIFY2(row >= 0, e.caption);
        QCOMPARE(form->Items->item(row).kind, e.kind);
        // The listing alone leaves every item Pending, folders and other files as well.
        QCOMPARE(form->Items->item(row).state, PictureState::Pending);
        QCOMPARE(form->Items->item(row).path, m_dir->path() + "/" + e.caption);
        // The two folders take rows 0 and 1, so every row from 2 on must be a file.
        QVERIFY(row < 2 ? e.kind == ItemKind::Folder : e.kind != ItemKind::Folder);
    }
    // The names starting with "." are listed but kept out of view until Ctrl+H shows them.
    QCOMPARE(form->StatusPanelText(0), QString("4 items"));
    for (int i = 1; i < 4; ++i)
        QCOMPARE(form->StatusPanelText(i), QString());
    QCOMPARE(form->Items->picturedCount(), 0);
    // Hiding is done by the view: the model keeps all six rows, and only the panel's count leaves
    // the hidden ones out.
    QVERIFY(form->ListView1->isRowHidden(rowOf(".cache")));
    QVERIFY(form->ListView1->isRowHidden(rowOf(".hidden.mkv")));
    QTest::keyClick(form, Qt::Key_H, Qt::ControlModifier);
    QCOMPARE(form->StatusPanelText(0), QString("6 items"));
    QVERIFY(!form->ListView1->isRowHidden(rowOf(".hidden.mkv")));
    // And hidden again: the choice is remembered, and the next test starts from the default.
    QTest::keyClick(form, Qt::Key_H, Qt::ControlModifier);
    QCOMPARE(form->StatusPanelText(0), QString("4 items"));
}

// One file is the case where the panel's word has to be singular.
void TestAppForm::listingCounts_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<QString>("panel");
    QTest::newRow("empty") << 0 << "0 items";
    QTest::newRow("one") << 1 << "1 item";
    QTest::newRow("two") << 2 << "2 items";
}

void TestAppForm::listingCounts()
{
    QFETCH(int, files);
    QFETCH(QString, panel);
    // A folder of its own, as the one from init() already has six entries. The names f0 and f1 are
    // not hidden, so the panel and the model agree.
    QTemporaryDir dir;
    for (int i = 0; i < files; ++i)
        WriteFile(dir.filePath(QString("f%1").arg(i)), "");
    makeForm();
    listFolder(dir.path());
    QCOMPARE(m_form->StatusPanelText(0), panel);
    QCOMPARE(m_form->Items->count(), files);
}

void TestAppForm::listingErrorsShowBoxAndKeepPanels_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("shown");
    QTest::newRow("missing") << "/no such folder"
                             << "The specified path was not found.";
    QTest::newRow("relative") << "videos"
                              << "The path format is not supported.";
    // 4201 characters, above the 4096 that Linux allows for a path.
    QTest::newRow("too long") << "/" + QString(4200, 'x') << "The specified path is too long.";
}

void TestAppForm::listingErrorsShowBoxAndKeepPanels()
{
    QFETCH(QString, folder);
    QFETCH(QString, shown);
    TAppForm *form = makeForm();
    listFolder(m_dir->path());
    QCOMPARE(form->StatusPanelText(0), QString("4 items")); // the two hidden ones out of view
    // The error box is modal and opens inside the key press, so its answerer must exist beforehand
    // or the test would hang there.
    DialogAnswerer answerer;
    form->Edit1->setText(folder);
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen[0].title, QString("Clipvane"));
    QCOMPARE(answerer.seen[0].text, shown);
    QCOMPARE(answerer.seen[0].icon, QMessageBox::Critical);
    // The failed listing empties the wall, but panel 0 keeps the count of the last good one.
    QCOMPARE(form->Items->count(), 0);
    QCOMPARE(form->Items->picturedCount(), 0);
    QCOMPARE(form->StatusPanelText(0), QString("4 items"));
}

void TestAppForm::errorBoxesShowFileNamesAsText()
{
    // An error names files, and a file name may hold markup.
    TAppForm *form = makeForm();
    QStringList rich;
    DialogAnswerer answerer([&](QWidget *dialog) {
        rich << RichTextLabels(dialog);
        // Without this the modal box would never return to the test.
        qobject_cast<QDialog *>(dialog)->reject();
    });
    const QString error("Cannot create file \"/v/<h1>big</h1><img src=\"x.png\">\"");
    // Two ways lead to a box: ShowErrorBox() puts the text through ErrorBoxText() first, while
    // MyThreadTerminate() shows it unchanged. Both are tried with the same markup.
    ShowErrorBox(error);
    form->MyThreadTerminate(error);
    QCOMPARE(answerer.seen.size(), 2);
    QCOMPARE(answerer.seen[0].text, ErrorBoxText(error));
    QCOMPARE(answerer.seen[1].text, error);
    // No label in either box may treat its text as rich text; otherwise the heading would be
    // rendered and not read.
    QCOMPARE(rich, QStringList());
}

void TestAppForm::goingUp()
{
    TAppForm *form = makeForm();
    listFolder(m_dir->filePath("Films/Old"));
    QVERIFY(ListAndWait(*form, [form] { form->ButtonBack->click(); }));
    QCOMPARE(form->Edit1->text(), m_dir->filePath("Films") + "/");
    QCOMPARE(captions(), QStringList{"Old"});
    // The second step calls the handler directly; the first went through the button.
    QVERIFY(ListAndWait(*form, [form] { form->ButtonBackClick(); }));
    QCOMPARE(form->Edit1->text(), m_dir->path() + "/");
    QCOMPARE(form->Items->count(), 6);
}

void TestAppForm::goingUpAtRootAsksForFolder()
{
    TAppForm *form = makeForm();
    listFolder("/");
    {
        // The block ends this answerer before the next one is made, so that only one answers at a
        // time.
        DialogAnswerer answerer; // cancels
        form->ButtonBack->click();
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen[0].title, QString("Select Directory"));
        QCOMPARE(form->Edit1->text(), QString("/"));
    }

    const QString target = m_dir->filePath("Films");
    DialogAnswerer chooser([target](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        dialog->setDirectory(target);
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog *>(dialog)->accept();
    });
    QVERIFY(ListAndWait(*form, [form] { form->ButtonBack->click(); }));
    QTRY_COMPARE(form->Edit1->text(), target + "/");
    QCOMPARE(captions(), QStringList{"Old"});
}

void TestAppForm::goingUpFallsBackToEarlierText()
{
    // The parent of a missing folder cannot be listed either: the earlier text comes back and
    // its failure reaches the error box.
    TAppForm *form = makeForm();
    // Going up from here means /missing-root/, which does not exist either.
    form->Edit1->setText("/missing-root/sub/");
    DialogAnswerer answerer;
    form->ButtonBack->click();
    // One box only, although both the folder and its parent are missing.
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen[0].text, QString("The specified path was not found."));
    QCOMPARE(form->Edit1->text(), QString("/missing-root/sub/"));
}

void TestAppForm::pickingFolder()
{
    TAppForm *form = makeForm();
    listFolder(m_dir->path());
    const QString target = m_dir->filePath("Films");
    QString title, acceptLabel;
    DialogAnswerer chooser([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        title = dialog->windowTitle();
        acceptLabel = dialog->labelText(QFileDialog::Accept);
        // The user goes to the folder, as the dialog's own navigation does it.
        dialog->setDirectory(target);
        // setDirectory() does not emit this signal, so a listener would not hear of the move
        // without it.
        Q_EMIT dialog->directoryEntered(target);
        static_cast<QDialog *>(dialog)->accept();
    });
    QVERIFY(ListAndWait(*form, [form] { form->Button3->click(); }));
    QCOMPARE(title, QString("Select folder:"));
    QCOMPARE(acceptLabel, QString("Select"));
    QCOMPARE(form->Edit1->text(), target + "/");
    QCOMPARE(captions(), QStringList{"Old"});
}

void TestAppForm::pickerStartsWithFolderBoxText()
{
    // The picker opens in the folder box's folder, its file-name field holding the box's text
    // (it was empty): accepting it as it opens picks that folder.
    TAppForm *form = makeForm();
    const QString folder = m_dir->filePath("Films") + "/";
    listFolder(folder);
    QString nameField, shownFolder;
    DialogAnswerer chooser([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        // The object name that Qt's own file dialog gives its name field. If it is not found,
        // nameField stays empty and the comparison below fails.
        if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            nameField = edit->text();
        shownFolder = dialog->directory().absolutePath();
        static_cast<QDialog *>(dialog)->accept();
    });
    form->Button3->click();
    QCOMPARE(nameField, folder);
    QCOMPARE(shownFolder + "/", folder);
    QCOMPARE(form->Edit1->text(), folder);
}

void TestAppForm::keysInList()
{
    TAppForm *form = makeForm();
    listFolder(m_dir->path());
    form->ListView1->setFocus();
    QTest::keyClick(form->ListView1, Qt::Key_A, Qt::ControlModifier);
    // Every item in view: the two names starting with "." are hidden.
    QCOMPARE(form->SelectedRows().size(), size_t(4));
    QCOMPARE(form->StatusPanelText(1), QString("4 items selected"));

    // Replaces the selection made by Ctrl+A, so that Return acts on one folder.
    select({"Films"});
    // Return opens the folder.
    QVERIFY(ListAndWait(*form, [form] { QTest::keyClick(form->ListView1, Qt::Key_Return); }));
    QCOMPARE(form->Edit1->text(), m_dir->filePath("Films") + "/");
    QCOMPARE(captions(), QStringList{"Old"});

    // Backspace in the list does the same as the button for going up.
    QVERIFY(ListAndWait(*form, [form] { QTest::keyClick(form->ListView1, Qt::Key_Backspace); }));
    QCOMPARE(form->Edit1->text(), m_dir->path() + "/");
    QCOMPARE(form->Items->count(), 6);
}

void TestAppForm::doubleClick()
{
    TAppForm *form = makeForm();
    listFolder(m_dir->path());
    select({"notes.txt"});
    form->ListView1DblClick();
    QCOMPARE(m_opens.urls, QList<QUrl>{QUrl::fromLocalFile(m_dir->filePath("notes.txt"))});

    // The double-click joins the folder box's text and the caption: an edited box changes
    // which entry is meant.
    select({"clip.MP4"});
    form->Edit1->setText("/nowhere");
    form->ListView1DblClick();
    // /nowhere/clip.MP4 does not exist, so nothing more is opened and the count stays at 1.
    QCOMPARE(m_opens.urls.size(), 1);

    // Put back first, since the double-click on Films would otherwise look below /nowhere.
    form->Edit1->setText(m_dir->path());
    select({"Films"});
    // The view lays out its items lazily; without this the rectangle could be empty or out of
    // date.
    form->ListView1->doItemsLayout();
    const QRect rect = form->ListView1->visualRect(form->Items->index(rowOf("Films")));
    QVERIFY(rect.isValid());
    // The view accepts a double-click only on the item it last saw pressed. Without this click the
    // double-click would count as a first press and open nothing.
    QTest::mousePress(form->ListView1->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseRelease(form->ListView1->viewport(), Qt::LeftButton, {}, rect.center());
    QVERIFY(ListAndWait(*form, [form, rect] {
        QTest::mouseDClick(form->ListView1->viewport(), Qt::LeftButton, {}, rect.center());
    }));
    QTRY_COMPARE(form->Edit1->text(), m_dir->filePath("Films") + "/");
    QCOMPARE(captions(), QStringList{"Old"});
}

// Both ways into a folder have to keep the name's bytes, so each runs the whole test.
void TestAppForm::namesThatAreNotUtf8_data()
{
    QTest::addColumn<bool>("byDoubleClick"); // else by Open
    QTest::newRow("double-click") << true;
    QTest::newRow("Open") << false;
}

void TestAppForm::namesThatAreNotUtf8()
{
    // A folder named in Latin-1 could not be entered, and its files' sizes read -1.
    QFETCH(bool, byDoubleClick);
    TAppForm *form = makeForm();
    const QByteArray root = QFile::encodeName(m_dir->path());
    // Made with the system call, because Qt would encode the name as UTF-8. The bytes E9 and E0
    // are é and à in Latin-1 and are not valid UTF-8 here.
    QCOMPARE(::mkdir((root + "/d\xE9j\xE0 vu").constData(), 0700), 0);
    for (const QByteArray &name : {QByteArray("caf\xE9.mp4"), QByteArray("caf\xE8.mp4")}) {
        const int fd =
            ::open((root + "/d\xE9j\xE0 vu/" + name).constData(), O_CREAT | O_WRONLY, 0600);
        QVERIFY(fd >= 0);
        // Each file holds its own name: "caf", one byte and ".mp4" make 8 bytes, the size the
        // status panel shows below.
        QCOMPARE(::write(fd, name.constData(), size_t(name.size())), ssize_t(name.size()));
        ::close(fd);
    }
    listFolder(m_dir->path());
    QVERIFY(captions().contains(QString::fromUtf8("déjà vu")));
    select({QString::fromUtf8("déjà vu")});
    QVERIFY(ListAndWait(*form, [form, byDoubleClick] {
        if (byDoubleClick)
            form->ListView1DblClick();
        else
            form->Open1Click();
    }));
    // The caption is readable text, but the path must still lead back to the original bytes; a
    // path encoded again as UTF-8 would name another folder.
    QCOMPARE(FilePathToBytes(form->Edit1->text()), root + "/d\xE9j\xE0 vu/");
    QCOMPARE(captions(), (QStringList{"cafè.mp4", "café.mp4"}));
    for (int row = 0; row < 2; ++row)
        QCOMPARE(form->Items->item(row).kind, ItemKind::Video);

    select({"café.mp4"});
    QCOMPARE(form->StatusPanelText(2), QString("8 bytes"));
    form->ListView1DblClick();
    QCOMPARE(m_opens.urls.size(), 1);
    // The same holds for the URL handed to the desktop: it has to carry the byte E9 itself.
    QCOMPARE(FilePathToBytes(PathOfFileUrl(m_opens.urls[0])), root + "/d\xE9j\xE0 vu/caf\xE9.mp4");
    // Qt's own removal of the temporary folder cannot name these files.
    ::unlink((root + "/d\xE9j\xE0 vu/caf\xE9.mp4").constData());
    ::unlink((root + "/d\xE9j\xE0 vu/caf\xE8.mp4").constData());
    ::rmdir((root + "/d\xE9j\xE0 vu").constData());
}

void TestAppForm::selectionSummary()
{
    TAppForm *form = makeForm();
    listFolder(m_dir->path());
    select({"clip.MP4"});
    QCOMPARE(form->StatusPanelText(1), QString("1 item selected"));
    // 1536 bytes / 1024 = 1.5 KB.
    QCOMPARE(form->StatusPanelText(2), QString("1.5 KB"));

    // Folders count as selected but add no size, so panel 2 is empty and not "0 bytes". The hidden
    // .cache counts too.
    select({"Films", ".cache"});
    QCOMPARE(form->StatusPanelText(1), QString("2 items selected"));
    QCOMPARE(form->StatusPanelText(2), QString());

    QFile::remove(m_dir->filePath("clip.MP4")); // gone since the listing: adds nothing
    select({"clip.MP4", "notes.txt"});
    QCOMPARE(form->StatusPanelText(1), QString("2 items selected"));
    // Both rows are still counted, but only the 100 bytes of notes.txt can be added.
    QCOMPARE(form->StatusPanelText(2), QString("100 bytes"));

    form->ListView1->clearSelection();
    // A cleared selection reads as zero items, unlike the empty panel right after a listing.
    QCOMPARE(form->StatusPanelText(1), QString("0 items selected"));
    QCOMPARE(form->StatusPanelText(2), QString());
}

void TestAppForm::resizeListsAgainUntilClosing()
{
    TAppForm *form = makeForm();
    listFolder(m_dir->path());
    // The model's generation grows with its listings, so it tells a new listing from an old one
    // even when the items are the same.
    const quint64 before = form->Items->generation();
    QVERIFY(ListAndWait(*form, [form] { form->resize(form->width() + 40, form->height() + 20); }));
    QVERIFY(form->Items->generation() > before);
    QCOMPARE(form->Items->count(), 6);

    // A seventh entry: a listing made after the close would show it in the count.
    WriteFile(m_dir->filePath("new.avi"), "");
    form->close();
    QVERIFY(!AppRunning);
    const quint64 closed = form->Items->generation();
    // A hidden widget gets its resize event only when it is shown, so the closed window has to be
    // visible again for the resize to reach it.
    form->show();
    ResizeCounter resizes;
    form->installEventFilter(&resizes);
    form->resize(form->width() + 40, form->height() + 20);
    // The window has handled the resize: a listing it started would be there.
    QTRY_VERIFY(resizes.seen > 0);
    form->removeEventFilter(&resizes);
    QCOMPARE(form->Items->generation(), closed);
    QCOMPARE(form->Items->count(), 6);
}

// Found: every resize event of a drag listed the folder again, 50 listings for 50 resizes.
void TestAppForm::resizeStormListsOnceSettled()
{
    TAppForm *form = makeForm();
    listFolder(m_dir->path());
    // The resizes' timer has run out and the listing it started is shown: nothing is left to
    // list.
    const auto settled = [form] {
        // The timer is looked up by its object name; if there is none, no resize is waiting.
        const auto *timer = form->findChild<QTimer *>(QStringLiteral("ResizeSettleTimer"));
        return (!timer || !timer->isActive()) && !form->ListingUnderWay();
    };
    // Showing the window can resize it as well, so the starting generation is read only once that
    // has calmed down.
    QTRY_VERIFY(settled());
    const quint64 before = form->Items->generation();
    for (int i = 0; i < 50; ++i) {
        // Widths run from 700 to 760 and heights from 500 to 540. Neighbouring steps always
        // differ, for example 760x510 and then 700x520, so no resize is dropped as unchanged.
        form->resize(700 + i % 7 * 10, 500 + i % 5 * 10);
        // Delivers each resize on its own, as in a drag; otherwise they could be merged into one.
        QCoreApplication::processEvents();
    }
    // Listed once the resizes have stopped, and then no more.
    QTRY_VERIFY(form->Items->generation() > before);
    // Waits again so that a late listing is counted as well.
    QTRY_VERIFY(settled());
    // From generation 10 to 12 is one listing, from 10 to 16 three.
    const quint64 listings = (form->Items->generation() - before) / 2; // a reset, then the items
    // More than one is accepted because the timer can run out between two resizes on a slow
    // machine; one listing per resize would give 50.
    QVERIFY2(listings >= 1 && listings <= 3, qPrintable(QString::number(listings)));
    QCOMPARE(form->Items->count(), 6);
}

// Makes the QApplication and runs the private slots. The moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestAppForm)
#include "test_appform.moc"
