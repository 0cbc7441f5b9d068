// Browsing habits of the main window: what the next start remembers, the View menu's sorts,
// the filter box, hidden entries, Back and Forward, and what a screen reader hears of the status
// bar; through real widgets on the offscreen platform.
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>

#include <QtTest>
#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>

#include "core/appglobals.h"
#include "core/settingsini.h"
#include "thumbs/thumbnailengine.h"
#include "ui/appform.h"
#include "ui/folderitemsmodel.h"
#include "tests/common/testsupport.h"

class TestBrowsing : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void rememberedAtNextStart();
    void rememberedMaximisedWindow();
    void rememberingKeepsOtherCopiesKeys();
    void folderNameCannotRewriteSettings();
    void sortFromViewMenu_data();
    void sortFromViewMenu();
    void filterNarrowsAsYouType();
    void filterFollowsTheFolder();
    void hiddenEntriesOnCtrlH();
    void backForwardAndUp();
    void mouseBackAndForwardButtons();
    void statusPanelsReadWhatTheyShow();
    void newCommandsNamedWithShortcuts();

private:
    // The helpers stay outside the slots section because Qt Test would run a private slot without
    // arguments as a test. The returned pointer is owned by m_form and dangles after the next
    // reset or makeForm.
    TAppForm *makeForm();
    void listFolder(const QString &folder);
    QStringList shownCaptions() const;
    int rowOf(const QString &caption) const;
    void select(const QStringList &captions);
    // The name is appended without a separator, so DataFolder must end in a slash.
    QString settingsFile() const { return DataFolder + QStringLiteral("settings.ini"); }

    std::unique_ptr<TAppForm> m_form;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestBrowsing::initTestCase()
{
    InitTestEnvironment();
}

void TestBrowsing::init()
{
    // Every start begins from the defaults.
    QFile::remove(TestRoot() + QStringLiteral("/program/settings.ini"));
    m_dir = std::make_unique<QTemporaryDir>();
    QDir d(m_dir->path());
    d.mkdir(QStringLiteral("Films"));
    d.mkdir(QStringLiteral(".cache"));
    WriteFile(m_dir->filePath(QStringLiteral("clip b.MP4")), QByteArray(1536, 'v'));
    WriteFile(m_dir->filePath(QStringLiteral("Clip a $(x) ü.mkv")), QByteArray(10, 'v'));
    WriteFile(m_dir->filePath(QStringLiteral("notes.txt")), QByteArray(100, 'n'));
    WriteFile(m_dir->filePath(QStringLiteral(".hidden.mkv")), QByteArray(5000, 'h'));
    // Modification times in an order of their own: notes oldest, then clip b, then Clip a.
    const std::pair<const char *, qint64> times[] = {{"notes.txt", 1000},
                                                     {"clip b.MP4", 2000},
                                                     {"Clip a $(x) ü.mkv", 3000},
                                                     {".hidden.mkv", 4000}};
    for (const auto &[name, seconds] : times) {
        QFile f(m_dir->filePath(QString::fromUtf8(name)));
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::fromSecsSinceEpoch(1600000000 + seconds),
                              QFileDevice::FileModificationTime));
    }
    // The folders too: made one after the other, they could get times a clock tick apart, and
    // the date order between them would follow the machine's pace.
    for (const auto &[name, seconds] : {std::pair{".cache", 100}, std::pair{"Films", 200}}) {
        const timespec time{1600000000 + seconds, 0};
        const timespec both[2] = {time, time};
        QVERIFY(::utimensat(AT_FDCWD,
                            QFile::encodeName(m_dir->filePath(QLatin1String(name))).constData(),
                            both, 0) == 0);
    }
}

void TestBrowsing::cleanup()
{
    // The engine's disk work writes settings.ini (the thumbnail numbers) from what it read
    // there: done after the next test's start, it put this test's sort back.
    if (m_form)
        QTRY_VERIFY_WITH_TIMEOUT(!m_form->Thumbnails->Busy(), 60000);
    m_form.reset();
    AppRunning = true;
}

TAppForm *TestBrowsing::makeForm()
{
    // The new form is built before the assignment destroys the old one. A test that wants the
    // first form gone before the second starts must reset m_form itself.
    m_form = std::make_unique<TAppForm>();
    m_form->show();
    // QApplication::focusWidget() is null while no window of the program is active, so the focus
    // checks depend on this wait. A timeout gives just a warning, which lets tests that need no
    // focus go on.
    m_form->activateWindow();
    if (!QTest::qWaitForWindowActive(m_form.get()))
        qWarning("window not active");
    return m_form.get();
}

void TestBrowsing::listFolder(const QString &folder)
{
    m_form->Edit1->setText(folder);
    QVERIFY(ListAndWait(*m_form));
}

QStringList TestBrowsing::shownCaptions() const
{
    QStringList out;
    // The filter hides rows in the view and leaves them in the model, so both are asked. Captions
    // come out in row order, which is what lets the sort tests compare whole lists.
    for (int row = 0; row < m_form->Items->count(); ++row)
        if (!m_form->ListView1->isRowHidden(row))
            out << m_form->Items->item(row).caption;
    return out;
}

int TestBrowsing::rowOf(const QString &caption) const
{
    // Searches the model alone, so it also finds a row that the filter hides. The number holds
    // until the next sort or listing; -1 means that no item has the caption.
    for (int row = 0; row < m_form->Items->count(); ++row)
        if (m_form->Items->item(row).caption == caption)
            return row;
    return -1;
}

void TestBrowsing::select(const QStringList &captions)
{
    // Select adds to what is selected, so the old selection is cleared first and the result is the
    // given captions alone. Going through the selection model needs neither focus nor a mouse
    // position.
    m_form->ListView1->clearSelection();
    for (const QString &c : captions)
        m_form->ListView1->selectionModel()->select(m_form->Items->index(rowOf(c)),
                                                    QItemSelectionModel::Select);
}

void TestBrowsing::rememberedAtNextStart()
{
    // Every start once opened the videos folder in the default window, Multi-Threading off.
    TAppForm *form = makeForm();
    listFolder(m_dir->path());
    form->EnableMultiThreading1->trigger();
    form->SortbySize1->trigger();
    form->ReverseOrder1->trigger();
    QVERIFY(!form->HiddenEntriesShown()); // hidden until Ctrl+H
    QTest::keyClick(form, Qt::Key_H, Qt::ControlModifier);
    QVERIFY(form->HiddenEntriesShown());
    form->setGeometry(QRect(40, 30, 900, 640));
    form->close(); // the window's place is written at the latest when it closes
    const IniStore stored(settingsFile());
    QCOMPARE(stored.ReadString("Settings", "LastFolder", ""), m_dir->path() + u'/');
    QCOMPARE(stored.ReadString("Settings", "WindowWidth", ""), QString("900"));
    QCOMPARE(stored.ReadString("Settings", "WindowHeight", ""), QString("640"));
    QCOMPARE(stored.ReadString("Settings", "MultiThreading", ""), QString("1"));
    QCOMPARE(stored.ReadString("Settings", "SortBy", ""), QString("Size"));
    QCOMPARE(stored.ReadString("Settings", "SortReverse", ""), QString("1"));
    QCOMPARE(stored.ReadString("Settings", "ShowHidden", ""), QString("1"));
    m_form.reset();
    AppRunning = true;

    form = makeForm();
    QCOMPARE(form->Edit1->text(), m_dir->path() + u'/');
    QCOMPARE(form->size(), QSize(900, 640));
    QCOMPARE(form->geometry().topLeft(), QPoint(40, 30));
    QVERIFY(form->EnableMultiThreading1->isChecked());
    QVERIFY(form->SortbySize1->isChecked() && form->ReverseOrder1->isChecked());
    QCOMPARE(form->CurrentSort(), (FolderSort{SortKey::Size, true}));
    QVERIFY(form->ShowHiddenFiles1->isChecked());
    QTRY_COMPARE(shownCaptions(), (QStringList{"Films", ".cache", ".hidden.mkv", "clip b.MP4",
                                               "notes.txt", "Clip a $(x) ü.mkv"}));
    m_form.reset();

    // A remembered folder that is gone leaves the start folder as it was.
    const QString gone = m_dir->path() + QStringLiteral("/Films");
    {
        IniStore settings(settingsFile());
        UpdateSettingsKeys(settings, {{"LastFolder", gone}});
    }
    QVERIFY(QDir(gone).removeRecursively());
    m_form = std::make_unique<TAppForm>();
    QVERIFY(m_form->Edit1->text() != gone);
}

void TestBrowsing::rememberedMaximisedWindow()
{
    TAppForm *form = makeForm();
    form->showMaximized();
    QTRY_VERIFY(form->isMaximized());
    // QTRY_COMPARE evaluates its expression again on each try, so every try opens a new store and
    // reads the file afresh. One store made beforehand could keep its first answer.
    QTRY_COMPARE(IniStore(settingsFile()).ReadString("Settings", "WindowMaximized", ""),
                 QString("1"));
    m_form.reset();
    m_form = std::make_unique<TAppForm>();
    // The form is not shown here, so the flag can come only from what the constructor did with the
    // remembered value.
    QVERIFY(m_form->windowState() & Qt::WindowMaximized);
}

void TestBrowsing::rememberingKeepsOtherCopiesKeys()
{
    TAppForm *form = makeForm();
    listFolder(m_dir->path());
    // Another copy writes its thumbnail number and size meanwhile.
    WriteFile(settingsFile(), "[Settings]\r\nVideoNo=77\r\nThumbnailSize=256\r\nZoom=192\r\n");
    // The sort command makes the form save while the file holds values it has not seen. It must
    // merge its own key into the file as it is now; writing back what it read at its start would
    // lose 77, 256 and 192.
    form->SortbyType1->trigger();
    const IniStore stored(settingsFile());
    QCOMPARE(stored.ReadString("Settings", "VideoNo", ""), QString("77"));
    QCOMPARE(stored.ReadString("Settings", "ThumbnailSize", ""), QString("256"));
    QCOMPARE(stored.ReadString("Settings", "Zoom", ""), QString("192"));
    QCOMPARE(stored.ReadString("Settings", "SortBy", ""), QString("Type"));
}

void TestBrowsing::folderNameCannotRewriteSettings()
{
    // A folder from a downloaded archive, named to look like settings lines: once remembered as
    // the last folder, the next start took its thumbnail size and limit from it.
    const QString folder =
        m_dir->filePath(QStringLiteral("x\nThumbnailSize=100000\nThumbnailLimit=1\n"));
    QVERIFY(QDir().mkpath(folder));
    TAppForm *form = makeForm();
    listFolder(folder);
    QCOMPARE(form->Edit1->text(), folder + u'/');
    m_form.reset();
    AppRunning = true;
    form = makeForm();
    QCOMPARE(form->Edit1->text(), folder + u'/');
    QCOMPARE(form->ThumbnailSize, QString("128"));
    QCOMPARE(form->Thumbnails->ThumbnailLimit(), ThumbnailIndexList::kMaxLines);
    const IniStore stored(settingsFile());
    QCOMPARE(stored.ReadString("Settings", "ThumbnailSize", "none"), QString("none"));
    QCOMPARE(stored.ReadString("Settings", "ThumbnailLimit", "none"), QString("none"));
}

void TestBrowsing::sortFromViewMenu_data()
{
    // The action travels as an object name because no form exists yet when the rows are built; the
    // test looks up the pointer later.
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("reverse");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("name") << "SortbyName1" << false
                          << QStringList{".cache",      "Films",
                                         ".hidden.mkv", "Clip a $(x) ü.mkv",
                                         "clip b.MP4",  "notes.txt"};
    // Reversing turns round the folders among themselves and the files among themselves, but the
    // folders stay in front.
    QTest::newRow("name reversed")
        << "SortbyName1" << true
        << QStringList{"Films",      ".cache", "notes.txt", "clip b.MP4", "Clip a $(x) ü.mkv",
                       ".hidden.mkv"};
    // The files follow their set times, 1000 to 4000. The folders stay in name order under this
    // key: .cache comes first although Films was created before it.
    QTest::newRow("date modified")
        << "SortbyDateModified1" << false
        << QStringList{".cache",     "Films", "notes.txt", "clip b.MP4", "Clip a $(x) ü.mkv",
                       ".hidden.mkv"};
    // Sizes fall from 5000 through 1536 and 100 to 10, while the folders are in reversed name
    // order.
    QTest::newRow("size reversed")
        << "SortbySize1" << true << QStringList{"Films",      ".cache",    ".hidden.mkv",
                                                "clip b.MP4", "notes.txt", "Clip a $(x) ü.mkv"};
    // The suffixes compare without regard to case: mkv, MP4, txt. A bytewise comparison would put
    // MP4 first, as capitals come before small letters. The two mkv files tie and fall back to
    // their names.
    QTest::newRow("type") << "SortbyType1" << false
                          << QStringList{".cache",      "Films",
                                         ".hidden.mkv", "Clip a $(x) ü.mkv",
                                         "clip b.MP4",  "notes.txt"};
}

void TestBrowsing::sortFromViewMenu()
{
    // The name order was once the only one.
    QFETCH(QString, action);
    QFETCH(bool, reverse);
    QFETCH(QStringList, expected);
    TAppForm *form = makeForm();
    listFolder(m_dir->path());
    select({"notes.txt", "Films"});
    // Names starting with "." shown too (Ctrl+H): the orders cover them.
    QTest::keyClick(form, Qt::Key_H, Qt::ControlModifier);
    const quint64 before = form->Thumbnails->CurrentListing();
    if (reverse)
        form->ReverseOrder1->trigger();
    QAction *sort = nullptr;
    for (QAction *a :
         {form->SortbyName1, form->SortbyDateModified1, form->SortbySize1, form->SortbyType1})
        if (a->objectName() == action)
            sort = a;
    QVERIFY(sort);
    sort->trigger();
    QVERIFY(sort->isChecked());
    QCOMPARE(shownCaptions(), expected);
    // The same entries stay selected, the items keep their paths, and the thumbnail work
    // starts again for the new order.
    QStringList selected;
    for (int row : form->SelectedRows())
        selected << form->Items->item(row).caption;
    selected.sort();
    QCOMPARE(selected, (QStringList{"Films", "notes.txt"}));
    QCOMPARE(form->Items->item(rowOf("notes.txt")).path, m_dir->filePath("notes.txt"));
    QVERIFY(form->Thumbnails->CurrentListing() > before); // the thumbnails follow the view
    // A new listing keeps the order.
    listFolder(m_dir->path());
    QCOMPARE(shownCaptions(), expected);
}

void TestBrowsing::filterNarrowsAsYouType()
{
    // In a folder of hundreds of clips only type-to-jump once helped.
    TAppForm *form = makeForm();
    listFolder(m_dir->path());
    form->ListView1->setFocus();
    select({"notes.txt", "clip b.MP4"});
    QTest::keyClick(form, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), form->FilterEdit);
    const quint64 before = form->Thumbnails->CurrentListing();
    QTest::keyClicks(form->FilterEdit, QStringLiteral("CLIP"));
    QCOMPARE(shownCaptions(), (QStringList{"Clip a $(x) ü.mkv", "clip b.MP4"}));
    QCOMPARE(form->ShownItemCount(), 2);
    QCOMPARE(form->StatusPanelText(0), QString("2 of 4 items"));
    QVERIFY(form->Thumbnails->CurrentListing() > before); // the thumbnails follow the view
    // The model keeps the whole listing; what left the view left the selection.
    QCOMPARE(form->Items->count(), 6);
    QCOMPARE(form->SelectedRows(), std::vector<int>{rowOf("clip b.MP4")});
    QCOMPARE(form->StatusPanelText(1), QString("1 item selected"));
    QTest::keyClicks(form->FilterEdit, QStringLiteral(" a $"));
    QCOMPARE(shownCaptions(), QStringList{"Clip a $(x) ü.mkv"});
    QCOMPARE(form->StatusPanelText(0), QString("1 of 4 items"));
    // Select All takes only what is shown.
    form->SelectAll1->trigger();
    QCOMPARE(form->SelectedRows(), std::vector<int>{rowOf("Clip a $(x) ü.mkv")});
    QTest::keyClick(form->FilterEdit, Qt::Key_Escape);
    QCOMPARE(form->FilterEdit->text(), QString());
    QCOMPARE(shownCaptions().size(), 4); // the two names starting with "." stay hidden
    QCOMPARE(form->StatusPanelText(0), QString("4 items"));
    // Escape in the empty box goes back to the list.
    QTest::keyClick(form->FilterEdit, Qt::Key_Escape);
    QCOMPARE(QApplication::focusWidget(), form->ListView1);
    QTest::keyClicks(form->FilterEdit, QStringLiteral("zzz"));
    QCOMPARE(shownCaptions(), QStringList{});
    QCOMPARE(form->StatusPanelText(0), QString("0 of 4 items"));
}

void TestBrowsing::filterFollowsTheFolder()
{
    TAppForm *form = makeForm();
    listFolder(m_dir->path());
    QTest::keyClick(form, Qt::Key_H, Qt::ControlModifier); // hidden names shown too
    form->FilterEdit->setText(QStringLiteral("mkv"));
    QCOMPARE(shownCaptions().size(), 2);
    // A new listing of the same folder (Refresh, a resize) keeps the filter.
    QVERIFY(ListAndWait(*form, [form] { form->Refresh1->trigger(); }));
    QCOMPARE(shownCaptions(), (QStringList{".hidden.mkv", "Clip a $(x) ü.mkv"}));
    QCOMPARE(form->StatusPanelText(0), QString("2 of 6 items"));
    // Another folder starts unfiltered.
    listFolder(m_dir->filePath("Films"));
    QCOMPARE(form->FilterEdit->text(), QString());
    QCOMPARE(form->StatusPanelText(0), QString("0 items"));
}

void TestBrowsing::hiddenEntriesOnCtrlH()
{
    // Hidden files were once always shown, with no way to hide them; then shown at first
    // start, where every Linux file manager hides them until asked.
    TAppForm *form = makeForm();
    listFolder(m_dir->path());
    QVERIFY(!form->ShowHiddenFiles1->isChecked()); // hidden by default
    QCOMPARE(shownCaptions(),
             (QStringList{"Films", "Clip a $(x) ü.mkv", "clip b.MP4", "notes.txt"}));
    QCOMPARE(form->StatusPanelText(0), QString("4 items"));
    form->ListView1->setFocus();
    QTest::keyClick(form, Qt::Key_H, Qt::ControlModifier);
    QVERIFY(form->ShowHiddenFiles1->isChecked());
    QCOMPARE(shownCaptions().size(), 6);
    QCOMPARE(form->StatusPanelText(0), QString("6 items"));
    select({".cache", "notes.txt"});
    form->ListView1->setFocus();
    QTest::keyClick(form, Qt::Key_H, Qt::ControlModifier);
    QVERIFY(!form->ShowHiddenFiles1->isChecked());
    QCOMPARE(shownCaptions(),
             (QStringList{"Films", "Clip a $(x) ü.mkv", "clip b.MP4", "notes.txt"}));
    QCOMPARE(form->StatusPanelText(0), QString("4 items"));
    QCOMPARE(form->SelectedRows(), std::vector<int>{rowOf("notes.txt")});
    // The filter narrows what the hidden-entry rule leaves.
    form->FilterEdit->setText(QStringLiteral("mkv"));
    QCOMPARE(form->StatusPanelText(0), QString("1 of 4 items"));
    form->FilterEdit->clear();
    QTest::keyClick(form, Qt::Key_H, Qt::ControlModifier);
    QCOMPARE(shownCaptions().size(), 6);
    QCOMPARE(form->StatusPanelText(0), QString("6 items"));
}

void TestBrowsing::backForwardAndUp()
{
    // Alt+Left once did nothing, going up lost the place, and the title never named the folder.
    TAppForm *form = makeForm();
    const QString top = m_dir->path() + u'/';
    const QString films = top + QStringLiteral("Films/");
    listFolder(m_dir->path());
    QCOMPARE(form->windowTitle(),
             QFileInfo(m_dir->path()).fileName() + QStringLiteral(" - MERIDALE - Clipvane"));
    select({"Films"});
    QVERIFY(ListAndWait(*form, [form] { form->Open1->trigger(); }));
    QCOMPARE(form->Edit1->text(), films);
    QCOMPARE(form->windowTitle(), QStringLiteral("Films - MERIDALE - Clipvane"));
    QVERIFY(form->GoBack1->isEnabled() && form->ButtonGoBack->isEnabled());
    QVERIFY(!form->GoForward1->isEnabled() && !form->ButtonGoForward->isEnabled());

    QVERIFY(ListAndWait(*form, [form] { QTest::keyClick(form, Qt::Key_Left, Qt::AltModifier); }));
    QCOMPARE(form->Edit1->text(), top);
    // Back to the folder above selects the folder the user came from.
    QCOMPARE(form->SelectedRows(), std::vector<int>{rowOf("Films")});
    QCOMPARE(form->ListView1->currentIndex().row(), rowOf("Films"));
    QCOMPARE(form->StatusPanelText(1), QString("1 item selected"));
    QVERIFY(form->GoForward1->isEnabled());

    QVERIFY(
        ListAndWait(*form, [form] { QTest::keyClick(form, Qt::Key_Right, Qt::AltModifier); }));
    QCOMPARE(form->Edit1->text(), films);
    QVERIFY(!form->GoForward1->isEnabled());

    // Going up selects and shows the folder it came from, and is a step of the history.
    QVERIFY(ListAndWait(*form, [form] { QTest::mouseClick(form->ButtonBack, Qt::LeftButton); }));
    QCOMPARE(form->Edit1->text(), top);
    QCOMPARE(form->SelectedRows(), std::vector<int>{rowOf("Films")});
    QVERIFY(
        ListAndWait(*form, [form] { QTest::mouseClick(form->ButtonGoBack, Qt::LeftButton); }));
    QCOMPARE(form->Edit1->text(), films);
    QVERIFY(
        ListAndWait(*form, [form] { QTest::mouseClick(form->ButtonGoForward, Qt::LeftButton); }));
    QCOMPARE(form->Edit1->text(), top);

    // A folder that is gone stays in the history where it was; the error box tells why.
    listFolder(films);
    QVERIFY(QDir(films).removeRecursively());
    listFolder(top);
    {
        DialogAnswerer answerer;
        form->GoBack1->trigger();
        QTRY_COMPARE(answerer.seen.size(), 1);
    }
    QCOMPARE(form->History().Current(), top);
}

void TestBrowsing::mouseBackAndForwardButtons()
{
    TAppForm *form = makeForm();
    listFolder(m_dir->path());
    listFolder(m_dir->filePath("Films"));
    QVERIFY(ListAndWait(
        *form, [form] { QTest::mouseClick(form->ListView1->viewport(), Qt::BackButton); }));
    QCOMPARE(form->Edit1->text(), m_dir->path() + u'/');
    QVERIFY(ListAndWait(*form, [form] { QTest::mouseClick(form->Edit1, Qt::ForwardButton); }));
    QCOMPARE(form->Edit1->text(), m_dir->filePath("Films") + u'/');
}

void TestBrowsing::statusPanelsReadWhatTheyShow()
{
    // The panels' names once replaced their texts: a screen reader heard "Selected items"
    // but not "2 items selected".
    TAppForm *form = makeForm();
    listFolder(m_dir->path());
    select({"notes.txt", "Films"});
    // Panels 0 to 2 have texts after a listing. Panel 3 shows a time that would vary from run to
    // run, so a fixed text is put into it further down.
    for (int panel = 0; panel < 3; ++panel) {
        auto *label = form->findChild<QLabel *>(QStringLiteral("StatusPanel%1").arg(panel));
        QVERIFY(label);
        const QString spoken =
            QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name);
        // The text is checked for being empty first, because contains() is true for an empty
        // string and would pass a blank panel.
        QVERIFY2(!label->text().isEmpty() && spoken.contains(label->text()), qPrintable(spoken));
    }
    auto *selection = form->findChild<QLabel *>(QStringLiteral("StatusPanel1"));
    QCOMPARE(QAccessible::queryAccessibleInterface(selection)->text(QAccessible::Name),
             QString("Selected items: 2 items selected"));
    // The same label is asked again after its text changed, so a spoken name set once and not
    // updated would fail here.
    select({"notes.txt"});
    QCOMPARE(QAccessible::queryAccessibleInterface(selection)->text(QAccessible::Name),
             QString("Selected items: 1 item selected"));
    form->SetStatusPanelText(3, QStringLiteral("Elapsed Time: 1.000 sec"));
    auto *time = form->findChild<QLabel *>(QStringLiteral("StatusPanel3"));
    QCOMPARE(QAccessible::queryAccessibleInterface(time)->text(QAccessible::Name),
             QString("Thumbnail time: Elapsed Time: 1.000 sec"));
}

void TestBrowsing::newCommandsNamedWithShortcuts()
{
    TAppForm *form = makeForm();
    const std::pair<QAction *, QKeySequence> shortcuts[] = {
        {form->GoBack1, QKeySequence(Qt::ALT | Qt::Key_Left)},
        {form->GoForward1, QKeySequence(Qt::ALT | Qt::Key_Right)},
        {form->FilterItems1, QKeySequence(Qt::CTRL | Qt::Key_F)},
        {form->ShowHiddenFiles1, QKeySequence(Qt::CTRL | Qt::Key_H)}};
    for (const auto &[action, keys] : shortcuts) {
        QCOMPARE(action->shortcut(), keys);
        // A menu entry shows its action's shortcut beside it.
        QVERIFY(form->View1->actions().contains(action));
    }
    for (QAction *action : {form->SortbyName1, form->SortbyDateModified1, form->SortbySize1,
                            form->SortbyType1, form->ReverseOrder1})
        QVERIFY(action->isCheckable() && form->View1->actions().contains(action));
    const std::pair<QWidget *, const char *> named[] = {{form->ButtonGoBack, "Back"},
                                                        {form->ButtonGoForward, "Forward"},
                                                        {form->FilterEdit, "Filter"}};
    // The spoken name must equal the word exactly, without the shortcut; the shortcut is looked
    // for in the tooltip below.
    for (const auto &[widget, name] : named)
        QCOMPARE(QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name),
                 QString::fromLatin1(name));
    QVERIFY(form->ButtonGoBack->toolTip().contains(QStringLiteral("Alt+Left")));
}

// Supplies main() with a QApplication, which widgets need. The .moc file is included after it
// because a Q_OBJECT class defined in a source file has its generated code compiled there.
QTEST_MAIN(TestBrowsing)
#include "test_browsing.moc"
