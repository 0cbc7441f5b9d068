// The main window's listing, read off the window's thread: the window goes on while a large
// folder is read, a newer listing replaces one still being read, and a folder that cannot be
// listed still says so; through real widgets on the offscreen platform.
#include <memory>

#include <QtTest>
#include <QLineEdit>
#include <QListView>

#include "core/appglobals.h"
#include "ui/appform.h"
#include "ui/folderitemsmodel.h"
#include "ui/folderreader.h"
#include "tests/common/testsupport.h"

class TestListing : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void windowGoesOnWhileFolderIsRead();
    void listingIsNeverShownInsideGo();
    void newerListingWins_data();
    void newerListingWins();
    void folderThatCannotBeListedSupersedesToo();
    void orderChosenWhileReadingHolds();
    void readerDropsOlderRequests();

private:
    TAppForm *makeForm();
    // A folder of `files` empty videos and one sub-folder "Sub", under the test's folder.
    QString folderOf(const QString &name, int files);
    QStringList captions() const;
    // Every read the window started has come back (shown or dropped).
    bool readsEnded() const;

    std::unique_ptr<TAppForm> m_form;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestListing::initTestCase()
{
    InitTestEnvironment();
}

void TestListing::init()
{
    QFile::remove(TestRoot() + QStringLiteral("/program/settings.ini"));
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestListing::cleanup()
{
    if (m_form)
        QTRY_VERIFY_WITH_TIMEOUT(!m_form->Thumbnails->Busy() && readsEnded(), 60000);
    m_form.reset();
    AppRunning = true;
}

TAppForm *TestListing::makeForm()
{
    m_form = std::make_unique<TAppForm>();
    if (!ListAndWait(*m_form, [this] { m_form->show(); }))
        qWarning("start folder not listed");
    return m_form.get();
}

QString TestListing::folderOf(const QString &name, int files)
{
    const QString folder = m_dir->filePath(name);
    QDir().mkpath(folder + QStringLiteral("/Sub"));
    for (int i = 0; i < files; ++i)
        WriteFile(folder + QStringLiteral("/clip %1 $(x) ü.mp4").arg(i, 5, 10, QChar(u'0')), "");
    return folder + u'/';
}

QStringList TestListing::captions() const
{
    QStringList out;
    for (int row = 0; row < m_form->Items->count(); ++row)
        out << m_form->Items->item(row).caption;
    return out;
}

bool TestListing::readsEnded() const
{
    const auto *reader = m_form->findChild<FolderReader *>();
    return reader && reader->ReadsUnderWay() == 0;
}

// Found: Go on a folder of thousands of files read every entry before the window could draw or
// take a key again.
void TestListing::windowGoesOnWhileFolderIsRead()
{
    TAppForm *form = makeForm();
    const QString folder = folderOf(QStringLiteral("many"), 3000);
    QSignalSpy listed(form, &TAppForm::FolderListed);
    // Queued before the listing begins: the window's event loop runs it only once the command
    // has handed the folder on.
    int listedWhenRun = -1;
    bool underWayWhenRun = false;
    QObject probe; // the call goes with it, should the test end early
    QMetaObject::invokeMethod(
        &probe,
        [&] {
            listedWhenRun = int(listed.size());
            underWayWhenRun = form->ListingUnderWay();
        },
        Qt::QueuedConnection);
    form->Edit1->setText(folder);
    form->Button1Click();
    QVERIFY(form->ListingUnderWay());
    QCOMPARE(form->StatusPanelText(0), QStringLiteral("Reading folder..."));
    QVERIFY(listed.wait(60000));
    QCOMPARE(listedWhenRun, 0);
    QVERIFY(underWayWhenRun);
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed[0][0].toString(), folder);
    QVERIFY(!form->ListingUnderWay());
    QCOMPARE(form->Items->count(), 3001);
    QCOMPARE(form->Items->item(0).caption, QStringLiteral("Sub"));
    QCOMPARE(form->StatusPanelText(0), QStringLiteral("3001 items"));
}

// Found: a read that ended before Go had handed its result on was shown inside Go itself, so a
// caller that waited for the listing after Go returned waited for good.
void TestListing::listingIsNeverShownInsideGo()
{
    TAppForm *form = makeForm();
    const QString folder = folderOf(QStringLiteral("tiny"), 0);
    form->Edit1->setText(folder);
    for (int i = 0; i < 200; ++i) {
        QSignalSpy listed(form, &TAppForm::FolderListed);
        form->Button1Click();
        QCOMPARE(listed.size(), 0);
        QVERIFY(listed.wait(60000));
    }
    QCOMPARE(form->Items->count(), 1);
}

void TestListing::newerListingWins_data()
{
    QTest::addColumn<QString>("first"); // how the listing that loses is asked for
    QTest::newRow("Go") << "go";
    QTest::newRow("Back") << "back";
    QTest::newRow("Refresh") << "refresh";
}

void TestListing::newerListingWins()
{
    QFETCH(QString, first);
    TAppForm *form = makeForm();
    const QString large = folderOf(QStringLiteral("large"), 2000);
    const QString small = folderOf(QStringLiteral("small"), 3);
    const QString other = folderOf(QStringLiteral("other"), 1);
    // Back would go to the large folder.
    QVERIFY(ListAndWait(*form, large));
    QVERIFY(ListAndWait(*form, other));

    QSignalSpy listed(form, &TAppForm::FolderListed);
    if (first == QLatin1String("go")) {
        form->Edit1->setText(large);
        form->Button1Click();
    } else if (first == QLatin1String("back")) {
        form->GoBack1Click();
    } else {
        form->Refresh1Click();
    }
    QVERIFY(form->ListingUnderWay());
    form->Edit1->setText(small);
    form->Button1Click(); // typed folder: replaces the listing being read
    QVERIFY(listed.wait(60000));
    // The older read has come back too by now, and was dropped.
    QTRY_VERIFY_WITH_TIMEOUT(readsEnded(), 60000);
    QCoreApplication::processEvents();
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed[0][0].toString(), small);
    QCOMPARE(form->Edit1->text(), small);
    QCOMPARE(captions(), (QStringList{"Sub", "clip 00000 $(x) ü.mp4", "clip 00001 $(x) ü.mp4",
                                      "clip 00002 $(x) ü.mp4"}));
    QCOMPARE(form->StatusPanelText(0), QStringLiteral("4 items"));
    QCOMPARE(form->windowTitle(), QStringLiteral("small - MERIDALE - Clipvane"));
    // Only what was shown is a step of the history: the small folder after the other one.
    QCOMPARE(form->History().Current(), small);
    QCOMPARE(form->History().BackTarget(), other);
}

void TestListing::folderThatCannotBeListedSupersedesToo()
{
    TAppForm *form = makeForm();
    const QString large = folderOf(QStringLiteral("large"), 2000);
    const QString small = folderOf(QStringLiteral("small"), 1);
    QVERIFY(ListAndWait(*form, small));
    QCOMPARE(form->StatusPanelText(0), QStringLiteral("2 items"));
    QSignalSpy listed(form, &TAppForm::FolderListed);
    form->Edit1->setText(large);
    form->Button1Click();
    QVERIFY(form->ListingUnderWay());

    DialogAnswerer answerer;
    form->Edit1->setText(m_dir->filePath(QStringLiteral("no such folder")));
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen[0].title, QStringLiteral("Clipvane"));
    QCOMPARE(answerer.seen[0].text, QStringLiteral("The specified path was not found."));
    QCOMPARE(answerer.seen[0].icon, QMessageBox::Critical);
    QVERIFY(!form->ListingUnderWay());
    // The large folder's read comes back and is not shown.
    QTRY_VERIFY_WITH_TIMEOUT(readsEnded(), 60000);
    QCoreApplication::processEvents();
    QCOMPARE(listed.size(), 0);
    QCOMPARE(form->Items->count(), 0);
    QCOMPARE(form->Edit1->text(), m_dir->filePath(QStringLiteral("no such folder/")));
    // The panel tells what it told before the failed listings, as after any listing error.
    QCOMPARE(form->StatusPanelText(0), QStringLiteral("2 items"));
    QCOMPARE(form->History().Current(), small);
}

void TestListing::orderChosenWhileReadingHolds()
{
    TAppForm *form = makeForm();
    const QString folder = m_dir->filePath(QStringLiteral("sizes/"));
    WriteFile(folder + QStringLiteral("a.mp4"), QByteArray(300, 'a'));
    WriteFile(folder + QStringLiteral("b.mp4"), QByteArray(100, 'b'));
    WriteFile(folder + QStringLiteral("c.mp4"), QByteArray(200, 'c'));
    QVERIFY(ListAndWait(*form, [form, folder] {
        form->Edit1->setText(folder);
        form->Button1Click();
        form->SortbySize1->trigger(); // before the listing is shown
    }));
    QCOMPARE(captions(), (QStringList{"b.mp4", "c.mp4", "a.mp4"}));
}

void TestListing::readerDropsOlderRequests()
{
    FolderReader reader;
    const QString large = folderOf(QStringLiteral("large"), 2000);
    const QString small = folderOf(QStringLiteral("small"), 2);
    QStringList applied;
    const auto apply = [&applied](FolderReader::Listing &listing) {
        applied << listing.folder + QString::number(listing.items.size());
    };
    reader.Read(large, FolderSort{}, apply);
    reader.Read(small, FolderSort{}, apply);
    QVERIFY(reader.Reading());
    QTRY_COMPARE_WITH_TIMEOUT(reader.ReadsUnderWay(), 0, 60000);
    QCOMPARE(applied, QStringList{small + u'3'});
    QVERIFY(!reader.Reading());

    // Dropped: nothing is applied, and nothing is being read for anyone.
    reader.Read(small, FolderSort{}, apply);
    reader.Drop();
    QVERIFY(!reader.Reading());
    QTRY_COMPARE_WITH_TIMEOUT(reader.ReadsUnderWay(), 0, 60000);
    QCOMPARE(applied.size(), 1);

    // A folder gone between the look and the read tells so in the listing.
    const FolderReader::Listing gone =
        FolderReader::ReadListing(m_dir->filePath(QStringLiteral("gone/")), FolderSort{});
    QCOMPARE(gone.error, QStringLiteral("The specified path was not found"));
    QVERIFY(gone.items.empty());
}

QTEST_MAIN(TestListing)
#include "test_listing.moc"
