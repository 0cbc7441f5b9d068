// The list as a desktop user meets it: the usual keys, dragging files out, dropping folders in,
// and captions of two lines.
#include <memory>

#include <QtTest>

#include <QClipboard>
#include <QDesktopServices>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QTextDocument>
#include <QToolTip>

#include "core/appglobals.h"
#include "ui/appform.h"
#include "ui/captiondelegate.h"
#include "ui/folderitemsmodel.h"
#include "ui/folderlistview.h"
#include "tests/common/testsupport.h"

namespace {

// A drop target as another program would be: it takes what is dropped and keeps the addresses.
class DropTarget : public QWidget
{
public:
    // QApplication passes drag events over a widget that does not accept drops, so without this
    // neither handler below would run.
    DropTarget() { setAcceptDrops(true); }
    QList<QUrl> urls;
    QStringList formats;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent *event) override
    {
        urls = event->mimeData()->urls();
        formats = event->mimeData()->formats();
        event->acceptProposedAction();
    }
};

// Delivers a drag's enter and drop to a widget as the window system would.
Qt::DropAction dropOn(QWidget *target, const QMimeData *data, Qt::DropActions offered)
{
    // The centre of the target, kept as floating point for the drop event and rounded for the
    // enter event. A 100 by 100 widget gets both at (50, 50).
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), offered, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // As in a real drag, a widget that refuses the enter is not sent the drop. The caller then
    // sees IgnoreAction, the same answer as for a refused drop.
    if (!enter.isAccepted())
        return Qt::IgnoreAction;
    QDropEvent drop(at, offered, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // The action the target settled on, which is what a drag source would be told. An unaccepted
    // drop counts as IgnoreAction whatever action the event holds.
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

} // namespace

// Qt Test runs init() before and cleanup() after each test, and again for each data row, so a test
// starts with a new temporary folder already listed in a new form. The tests then send keys, drops
// or help events to the form's widgets and compare its model, folder box, clipboard or tooltip
// with what is on disk. A failed check in init() skips the test itself.
class TestDesktopList : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void deleteKeyRunsDelete();
    void f5Refreshes();
    void ctrlCCopiesTheFiles();
    void menuKeysOpenTheMenuAtTheCurrentItem_data();
    void menuKeysOpenTheMenuAtTheCurrentItem();
    void altUpGoesUp();
    void keysThatKeepTheirMeaning();

    void dragCarriesTheSelectedFiles();
    void dropListsTheFolder_data();
    void dropListsTheFolder();
    void dropNeverMoves();

    void captionLines_data();
    void captionLines();
    void itemsShowTwoLinesAndTheWholeNameAsTip();
    void tipShowsAMarkupNameAsItIs_data();
    void tipShowsAMarkupNameAsItIs();

private:
    // Replaces the selection with the items of these captions; the last one also becomes the
    // current item.
    void select(const QStringList &captions);
    int rowOf(const QString &caption) const;

    // Declared before the form, so it is destroyed after it: the folder on disk outlasts the
    // window that lists it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TAppForm> m_form;
    // Collects the addresses handed to QDesktopServices, so that no browser or other program opens
    // during the tests.
    UrlRecorder m_urls;
};

void TestDesktopList::initTestCase()
{
    InitTestEnvironment();
    // From here on QDesktopServices::openUrl() calls the "open" slot of m_urls for these two
    // schemes instead of asking the desktop.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_urls, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_urls, "open");
}

void TestDesktopList::cleanupTestCase()
{
    // The handlers refer to a member of this object, so they are taken back before it goes away.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void TestDesktopList::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Makes both levels. Only Films is a direct child of the listed folder, so Old adds nothing to
    // the item count.
    QDir(m_dir->path()).mkpath(QStringLiteral("Films/Old"));
    WriteFile(m_dir->filePath(QStringLiteral("clip one.mp4")), "1");
    // Spaces, shell characters and a letter outside ASCII: the clipboard and drag tests compare
    // addresses made from this name, so a wrongly encoded one shows up there.
    WriteFile(m_dir->filePath(QStringLiteral("clip $(two) ü.mkv")), "22");
    WriteFile(m_dir->filePath(QStringLiteral("notes.txt")), "n");
    // The recorder outlives a single test. Cleared here, its count covers the current test alone.
    m_urls.urls.clear();
    m_form = std::make_unique<TAppForm>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // The path goes in without a trailing slash; after the listing the box shows it with one,
    // which is why later checks append '/'.
    m_form->Edit1->setText(m_dir->path());
    QVERIFY(ListAndWait(*m_form, [this] { QTest::keyClick(m_form->Edit1, Qt::Key_Return); }));
    // Films, the two clips and notes.txt. Several tests count from this number, so a listing that
    // went wrong stops here.
    QCOMPARE(m_form->Items->count(), 4);
    m_form->ListView1->setFocus();
}

void TestDesktopList::cleanup()
{
    // The form goes first. AppRunning is a global that outlives it, so it is set back to true for
    // the next test's form, whatever the last one left in it.
    m_form.reset();
    AppRunning = true;
}

// Compares whole captions, letter case included, from the top and returns the first match, or -1
// when no item has the caption.
int TestDesktopList::rowOf(const QString &caption) const
{
    for (int row = 0; row < m_form->Items->count(); ++row)
        if (m_form->Items->item(row).caption == caption)
            return row;
    return -1;
}

void TestDesktopList::select(const QStringList &captions)
{
    m_form->ListView1->clearSelection();
    for (const QString &caption : captions) {
        const QModelIndex index = m_form->Items->index(rowOf(caption));
        // Select adds to what is selected, so the captions of one call pile up. NoUpdate then
        // moves the current item without touching that selection.
        m_form->ListView1->selectionModel()->select(index, QItemSelectionModel::Select);
        m_form->ListView1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    }
}

void TestDesktopList::deleteKeyRunsDelete()
{
    select({QStringLiteral("notes.txt")});
    {
        // The answerer has to exist before the key is pressed: a modal dialog would hold
        // keyClick() until something answers it.
        DialogAnswerer answerer(DialogAnswerer::ClickButton(QStringLiteral("No")));
        QTest::keyClick(m_form->ListView1, Qt::Key_Delete);
        // Checked before the entry is read: a failed QCOMPARE leaves the test, so seen[0] is not
        // touched when no dialog came.
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen[0].text, QStringLiteral("Send to Recycle Bin?"));
        QCOMPARE(answerer.seen[0].title, QStringLiteral("Confirmation"));
    }
    // The answer was No, so the file must still be on disk and the list must still hold its four
    // items.
    QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("notes.txt"))));
    QCOMPARE(m_form->Items->count(), 4);
}

void TestDesktopList::f5Refreshes()
{
    WriteFile(m_dir->filePath(QStringLiteral("new.mp4")), "n");
    // The file is on disk but not yet in the list, so finding it after F5 shows that the folder
    // was read again.
    QCOMPARE(rowOf(QStringLiteral("new.mp4")), -1);
    QVERIFY(ListAndWait(*m_form, [this] { QTest::keyClick(m_form->ListView1, Qt::Key_F5); }));
    // The four items from init() and the new file.
    QCOMPARE(m_form->Items->count(), 5);
    QVERIFY(rowOf(QStringLiteral("new.mp4")) >= 0);
}

void TestDesktopList::ctrlCCopiesTheFiles()
{
    // Known text goes in first. If Ctrl+C did nothing, the clipboard would still hold it and the
    // format check below would fail, instead of passing on files left there earlier.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    select({QStringLiteral("clip one.mp4"), QStringLiteral("clip $(two) ü.mkv")});
    QTest::keyClick(m_form->ListView1, Qt::Key_C, Qt::ControlModifier);
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    // The format in which GNOME's file manager and its relatives exchange copied files; plain
    // addresses alone would not satisfy this test.
    QVERIFY(data->hasFormat(QStringLiteral("x-special/gnome-copied-files")));
    QList<QUrl> expected;
    // The expected addresses follow the order of SelectedRows(), not the order the captions were
    // selected in, because the comparison of the lists depends on order.
    for (int row : m_form->SelectedRows())
        expected << QUrl::fromLocalFile(m_form->Items->item(row).path);
    QCOMPARE(data->urls(), expected);
    // Without this, two empty lists would compare as equal and the test would pass with nothing
    // copied.
    QCOMPARE(expected.size(), 2);
}

void TestDesktopList::menuKeysOpenTheMenuAtTheCurrentItem_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    QTest::newRow("Menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier);
}

void TestDesktopList::menuKeysOpenTheMenuAtTheCurrentItem()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    select({QStringLiteral("notes.txt")});
    const QModelIndex current = m_form->ListView1->currentIndex();
    QVERIFY(current.isValid());
    // visualRect() is in viewport coordinates and the menu's position in screen coordinates, so
    // the centre is converted. It is taken before the key press, while the item is known to be in
    // place.
    const QPoint itemCentre =
        m_form->ListView1->viewport()->mapToGlobal(m_form->ListView1->visualRect(current).center());
    QTest::keyClick(m_form->ListView1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Waits with the event loop running, so the menu may also open a little after the key press.
    QTRY_VERIFY(m_form->PopupMenu1->isVisible());
    QCOMPARE(m_form->PopupMenu1->pos(), itemCentre);
    m_form->PopupMenu1->close();
}

void TestDesktopList::altUpGoesUp()
{
    QVERIFY(ListAndWait(*m_form, [this] { QTest::keyClick(m_form->ListView1, Qt::Key_Up, Qt::AltModifier); }));
    // For a temporary folder /tmp/abc, absolutePath() gives /tmp and the box must show /tmp/.
    QCOMPARE(m_form->Edit1->text(), QFileInfo(m_dir->path()).absolutePath() + u'/');
}

void TestDesktopList::keysThatKeepTheirMeaning()
{
    // Ctrl+A selects everything.
    QTest::keyClick(m_form->ListView1, Qt::Key_A, Qt::ControlModifier);
    // QCOMPARE wants the same type on both sides, hence size_t. Four is the whole listing from
    // init().
    QCOMPARE(m_form->SelectedRows().size(), size_t(4));
    // F1 opens the online help.
    QTest::keyClick(m_form->ListView1, Qt::Key_F1);
    QCOMPARE(m_urls.urls.size(), 1);
    // Only the path is compared, so the test does not depend on the host that serves the help.
    QVERIFY(m_urls.urls[0].path().startsWith(QStringLiteral("/help/")));
    // Enter opens the selected folder; Backspace goes back up.
    select({QStringLiteral("Films")});
    QVERIFY(ListAndWait(*m_form, [this] { QTest::keyClick(m_form->ListView1, Qt::Key_Return); }));
    QCOMPARE(m_form->Edit1->text(), m_dir->filePath(QStringLiteral("Films")) + u'/');
    QVERIFY(ListAndWait(*m_form, [this] { QTest::keyClick(m_form->ListView1, Qt::Key_Backspace); }));
    QCOMPARE(m_form->Edit1->text(), m_dir->path() + u'/');
}

void TestDesktopList::dragCarriesTheSelectedFiles()
{
    // Selected in the reverse of list order, so the check below shows that the drag follows the
    // rows and not the order of selecting.
    select({QStringLiteral("clip $(two) ü.mkv"), QStringLiteral("Films")});
    auto *list = qobject_cast<FolderListView *>(m_form->ListView1);
    QVERIFY(list);
    QVERIFY(list->dragEnabled());
    // Qt starts a drag only if the item's flags allow it too; enabling it on the view is not
    // enough.
    QVERIFY(m_form->Items->flags(m_form->Items->index(0)) & Qt::ItemIsDragEnabled);
    // The caller owns the data. No real drag is run: the same data is handed straight to dropOn().
    std::unique_ptr<QMimeData> data(list->SelectionMimeData());
    QVERIFY(data);

    DropTarget target;
    target.resize(100, 100);
    target.show();
    QCOMPARE(dropOn(&target, data.get(), Qt::CopyAction), Qt::CopyAction);
    // In list order: the folder first, then the file.
    const QList<QUrl> expected{
        QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("Films"))),
        QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("clip $(two) ü.mkv")))};
    QCOMPARE(target.urls, expected);
    // The standard format behind QMimeData::urls(), which programs outside Qt read as well.
    QVERIFY(target.formats.contains(QStringLiteral("text/uri-list")));
    QVERIFY(target.formats.contains(QStringLiteral("x-special/gnome-copied-files")));

    // Nothing selected: nothing to drag.
    m_form->ListView1->clearSelection();
    QVERIFY(!list->SelectionMimeData());
}

void TestDesktopList::dropListsTheFolder_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("dropped");
    QTest::addColumn<QString>("listed");
    // Two targets with two kinds of drop make four rows. A dropped file lists the folder that
    // holds it, so both kinds expect Films/Old.
    for (const char *target : {"list", "folder box"}) {
        QTest::addRow("folder on the %s", target)
            << QString::fromLatin1(target) << QStringLiteral("Films/Old")
            << QStringLiteral("Films/Old");
        QTest::addRow("file on the %s", target)
            << QString::fromLatin1(target) << QStringLiteral("Films/Old/x y.mp4")
            << QStringLiteral("Films/Old");
    }
}

void TestDesktopList::dropListsTheFolder()
{
    QFETCH(QString, target);
    QFETCH(QString, dropped);
    QFETCH(QString, listed);
    WriteFile(m_dir->filePath(QStringLiteral("Films/Old/x y.mp4")), "x");
    // Drops on a scroll area arrive at its viewport, not at the view itself; the folder box takes
    // them directly.
    QWidget *widget = target == QLatin1String("list") ? m_form->ListView1->viewport()
                                                      : static_cast<QWidget *>(m_form->Edit1);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(m_dir->filePath(dropped))});
    // Filled in by the lambda below, which captures it by reference. If the drop is refused it
    // stays IgnoreAction.
    Qt::DropAction action = Qt::IgnoreAction;
    QVERIFY(ListAndWait(*m_form, [&] {
        action = dropOn(widget, &data, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
    }));
    // All three actions were offered, yet the answer must be a copy: a source told "move" may
    // delete its original.
    QCOMPARE(action, Qt::CopyAction);
    QCOMPARE(m_form->Edit1->text(), m_dir->filePath(listed) + u'/');
    // The file written above is the only entry of Old, so it must be the first item.
    QCOMPARE(m_form->Items->item(0).caption, QStringLiteral("x y.mp4"));
}

void TestDesktopList::dropNeverMoves()
{
    // A source that offers only a move is refused: the drop would delete what was dropped.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("Films")))});
    QCOMPARE(dropOn(m_form->ListView1->viewport(), &data, Qt::MoveAction), Qt::IgnoreAction);
    QCOMPARE(dropOn(m_form->Edit1, &data, Qt::MoveAction), Qt::IgnoreAction);
    // Web addresses name no folder here.
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("http://127.0.0.1:9/a.mp4"))});
    QCOMPARE(dropOn(m_form->ListView1->viewport(), &web, Qt::CopyAction), Qt::IgnoreAction);
    // The box still shows the folder from init(): the refused drops neither listed another folder
    // nor left text in it.
    QCOMPARE(m_form->Edit1->text(), m_dir->path() + u'/');
}

void TestDesktopList::captionLines_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("shortened");
    QTest::newRow("short") << QStringLiteral("clip.mp4") << 1 << false;
    // With the width used below, this breaks into "Holiday at the" and "beach.mp4" and nothing has
    // to be left out.
    QTest::newRow("two words on two lines")
        << QStringLiteral("Holiday at the beach.mp4") << 2 << false;
    QTest::newRow("long with spaces")
        << QStringLiteral("Holiday at the beach with the whole family in August 2019.mp4") << 2
        << true;
    // There is no space to break at, so the lines have to be cut inside the name.
    QTest::newRow("long without spaces")
        << QStringLiteral("Holiday_at_the_beach_with_the_whole_family_in_August_2019.mkv") << 2
        << true;
}

void TestDesktopList::captionLines()
{
    QFETCH(QString, name);
    QFETCH(int, lines);
    QFETCH(bool, shortened);
    QFont font;
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    // Measured in the font in use, plus 4 pixels to spare, so the expected line counts do not hang
    // on which font the machine has.
    const int width = metrics.horizontalAdvance(QStringLiteral("Holiday at the ")) + 4;
    const QStringList got = CaptionLines(name, font, width);
    QCOMPARE(got.size(), lines);
    for (const QString &line : got)
        QVERIFY2(metrics.horizontalAdvance(line) <= width, qPrintable(line));
    const QString joined = got.join(QString());
    // U+2026 is the ellipsis: it must be there when the name was shortened and absent when it was
    // not.
    QCOMPARE(joined.contains(QChar(0x2026)), shortened);
    // The extension always stays.
    QVERIFY2(got.last().endsWith(name.mid(name.lastIndexOf(u'.'))), qPrintable(got.last()));
    // A break may swallow the space it falls on, so spaces are left out on both sides: "Holiday at
    // the" and "beach.mp4" compare as "Holidayatthebeach.mp4". The copy keeps remove() from
    // changing name.
    if (!shortened)
        QCOMPARE(got.join(u' ').remove(u' '), QString(name).remove(u' '));
}

void TestDesktopList::itemsShowTwoLinesAndTheWholeNameAsTip()
{
    const QString name =
        QStringLiteral("Holiday at the beach with the whole family in August 2019 part 2.mp4");
    WriteFile(m_dir->filePath(name), "v");
    QVERIFY(ListAndWait(*m_form, [this] { QTest::keyClick(m_form->ListView1, Qt::Key_F5); }));
    const QModelIndex index = m_form->Items->index(rowOf(name));
    QVERIFY(index.isValid());
    QStyleOptionViewItem option;
    // Comes before the font and rectangle are set, because initFrom() fills in the whole widget's
    // rectangle and would overwrite the item's.
    option.initFrom(m_form->ListView1);
    option.font = m_form->ListView1->font();
    option.rect = m_form->ListView1->visualRect(index);
    QVERIFY(option.rect.width() > 0);
    const QStringList lines = CaptionDelegate::ItemCaptionLines(option, name);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.last().endsWith(QStringLiteral(".mp4")));
    // Two lines of caption fit below the picture.
    const int lineSpacing = QFontMetrics(option.font).lineSpacing();
    QVERIFY(option.rect.height() >= FolderItemsModel::kCellSize + 2 * lineSpacing);
    // A video's tooltip goes on with what the video is, below its whole name.
    QCOMPARE(index.data(Qt::ToolTipRole).toString().section(u'\n', 0, 0), name);
}

void TestDesktopList::tipShowsAMarkupNameAsItIs_data()
{
    QTest::addColumn<QString>("name");
    // The names carry no closing tags because a file name cannot contain a slash.
    QTest::newRow("video") << QStringLiteral("<h1>big <img src=x.png>.mp4");
    QTest::newRow("other file") << QStringLiteral("<b>bold & more.txt");
    QTest::newRow("plain") << QStringLiteral("plain name.txt");
}

void TestDesktopList::tipShowsAMarkupNameAsItIs()
{
    // A file named like markup had its tooltip drawn as rich text: a heading, a picture loaded
    // from the path it named.
    QFETCH(QString, name);
    WriteFile(m_dir->filePath(name), "v");
    QVERIFY(ListAndWait(*m_form, [this] { QTest::keyClick(m_form->ListView1, Qt::Key_F5); }));
    QListView *view = m_form->ListView1;
    const QModelIndex index = m_form->Items->index(rowOf(name));
    QVERIFY(index.isValid());
    // An item outside the visible part would put the event's position outside the viewport, where
    // no tip is found for it.
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(view->viewport(), &help);
    QTRY_VERIFY(QToolTip::isVisible());
    const QString shown = QToolTip::text();
    // Reads the tip as QToolTip would draw it, so both plain text and escaped markup pass:
    // "&lt;b&gt;bold &amp; more.txt" in rich text comes out as "<b>bold & more.txt". Unescaped
    // markup would lose its tags here and fail.
    QString asDrawn = shown;
    if (Qt::mightBeRichText(shown)) {
        QTextDocument document;
        document.setHtml(shown);
        asDrawn = document.toPlainText();
    }
    QCOMPARE(asDrawn.section(u'\n', 0, 0), name);
    // The tip belongs to the application, not the form. Left open, it could satisfy the next row's
    // wait with the old text.
    QToolTip::hideText();
}

QTEST_MAIN(TestDesktopList)
#include "test_desktop_list.moc"
