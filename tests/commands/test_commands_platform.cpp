#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QClipboard>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QtTest>
#include <QProcess>

#include "core/apperror.h"
#include "core/filepath.h"
#include "platform/clipboard.h"
#include "platform/desktop.h"
#include "platform/filetree.h"
#include "platform/trash.h"
#include "tests/commands/privatebus.h"
#include "tests/common/testsupport.h"

class TestCommandsPlatform : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void trashMovesEntryWhole_data();
    void trashMovesEntryWhole();
    void trashKeepsEarlierEntryOfSameName();
    void trashReachesNamesThatAreNotUtf8();
    void trashShortensNameTooLongForInfoFile();
    void trashOfMissingEntryFails();
    void trashFailureLeavesEntryInPlace();
    void trashRecordNamesTheRealPlace_data();
    void trashRecordNamesTheRealPlace();

    void removeFolderTreeNeverFollowsLinks();
    void removeFolderTreeOpensUpReadOnlyFolders();
    void removeFolderTreeOfLinkRemovesOnlyLink();
    void removeFolderTreeWithoutFolder_data();
    void removeFolderTreeWithoutFolder();

    void clipboardFileListFormats();
    void clipboardUnavailable();

    void revealSendsAllItemsInOneCall();
    void revealWithoutFileManagerOpensParent();
    void propertiesCallsFileManager();
    void propertiesWithoutFileManagerDoesNothing();

    void startProgramDetachedRunsWithoutShell();

private:
    // Entries of earlier tests stay in here, so a test compares counts before and after or looks
    // up the exact name it was given, and does not expect an empty trash.
    QString trashFolder() const { return m_dataHome + QStringLiteral("/Trash"); }
    QString makeWork();

    PrivateSessionBus m_bus;
    FileManagerStandIn *m_fileManager = nullptr;
    UrlRecorder m_opened;
    QString m_dataHome;
    QTemporaryDir m_work;
    int m_workCount = 0;
};

void TestCommandsPlatform::initTestCase()
{
    InitTestEnvironment();
    m_dataHome = TestRoot() + QStringLiteral("/data-home");
    QVERIFY(m_work.isValid());
    // Must come before the first sessionBus() call below: Qt connects the session bus once and
    // keeps that connection, so an address exported later would have no effect.
    QVERIFY2(m_bus.start(), "dbus-daemon could not be started");
    m_fileManager = new FileManagerStandIn(m_bus.address());
    QVERIFY(m_fileManager->attach());
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    // The program's own connection must be the private bus, not a desktop's.
    QVERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.freedesktop.FileManager1")));
    // With this handler QDesktopServices::openUrl() hands file URLs to m_opened, and no desktop
    // program opens. Qt keeps only a pointer to the object, hence the unset in cleanupTestCase().
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_opened, "open");
}

void TestCommandsPlatform::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    delete m_fileManager;
    m_fileManager = nullptr;
}

void TestCommandsPlatform::init()
{
    m_opened.urls.clear();
    m_fileManager->calls.clear();
    m_fileManager->attach();
}

QString TestCommandsPlatform::makeWork()
{
    // The counter rises before use, giving w1, w2 and so on, so no two tests or data rows share a
    // folder.
    const QString folder = m_work.filePath(QStringLiteral("w%1").arg(++m_workCount));
    QDir().mkpath(folder);
    return folder;
}

void TestCommandsPlatform::trashMovesEntryWhole_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("folder");
    // Quotes, spaces, a command substitution and non-ASCII letters must survive both the move and
    // the record, where a space becomes %20 and ü becomes %C3%BC.
    QTest::newRow("file with awkward name")
        << QStringLiteral("it's \"a\" $(echo x) Ünïcödé.mp4") << false;
    QTest::newRow("folder with content") << QStringLiteral("Films 2024") << true;
}

void TestCommandsPlatform::trashMovesEntryWhole()
{
    QFETCH(QString, name);
    QFETCH(bool, folder);
    const QString work = makeWork();
    const QString path = work + u'/' + name;
    if (folder) {
        // The folder itself is not created first; this relies on WriteFile() making the missing
        // parents. The second file shows that deeper levels move along.
        QVERIFY(WriteFile(path + QStringLiteral("/a.mp4"), "aaa"));
        QVERIFY(WriteFile(path + QStringLiteral("/deeper/b.txt"), "bbb"));
    } else {
        QVERIFY(WriteFile(path, "video bytes"));
    }

    QString trashed;
    QVERIFY(SendToRecycleBin(path, &trashed));
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(QFileInfo(trashed).absolutePath(), trashFolder() + QStringLiteral("/files"));
    // The record is looked up by the name the entry got in the trash, which can differ from its
    // old name when that was taken.
    const QString trashedName = QFileInfo(trashed).fileName();
    if (folder) {
        QCOMPARE(ReadFile(trashed + QStringLiteral("/a.mp4")), QByteArray("aaa"));
        QCOMPARE(ReadFile(trashed + QStringLiteral("/deeper/b.txt")), QByteArray("bbb"));
    } else {
        QCOMPARE(ReadFile(trashed), QByteArray("video bytes"));
    }
    const QByteArray info = ReadFile(trashFolder() + QStringLiteral("/info/") + trashedName +
                                     QStringLiteral(".trashinfo"));
    QVERIFY(info.startsWith("[Trash Info]\nPath="));
    // The slash is excluded from encoding, so a path ending in /w2/Films 2024 is recorded as
    // /w2/Films%202024. The line breaks on both sides make sure that the whole value matches.
    QVERIFY(info.contains("\nPath=" + QUrl::toPercentEncoding(path, "/") + '\n'));
    QVERIFY(QRegularExpression(
                QStringLiteral("\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n"))
                .match(QString::fromUtf8(info))
                .hasMatch());
}

void TestCommandsPlatform::trashReachesNamesThatAreNotUtf8()
{
    // "bad\xFE.mp4" used to become the path of a file really named "bad\uFFFD.mp4", which went
    // to the trash instead.
    const QByteArray work = FilePathToBytes(makeWork()) + "/old \xC4isk";
    // The folder and files are made with system calls on raw bytes, since Qt's usual conversion
    // from QString cannot produce these names. \xC4 followed by "i" is not valid UTF-8 either, so
    // the parent folder is tested as well as the file.
    QCOMPARE(::mkdir(work.constData(), 0700), 0);
    // The second name is the UTF-8 form of U+FFFD, the character that a lossy decoding puts in
    // place of \xFE. Both names would then read the same, so only a path that keeps its bytes
    // picks the right file.
    for (const QByteArray &name : {QByteArray("bad\xFE.mp4"), QByteArray("bad\xEF\xBF\xBD.mp4")}) {
        const int fd = ::open((work + '/' + name).constData(), O_CREAT | O_WRONLY, 0600);
        QVERIFY(fd >= 0);
        // Each file holds its own name as content.
        QCOMPARE(::write(fd, name.constData(), size_t(name.size())), ssize_t(name.size()));
        ::close(fd);
    }
    QString trashed;
    QVERIFY(SendToRecycleBin(FilePathFromBytes(work + "/bad\xFE.mp4"), &trashed));
    // Exactly the file asked for is gone, and its look-alike is still there.
    QCOMPARE(KindOfPath(FilePathFromBytes(work + "/bad\xFE.mp4")), PathKind::Missing);
    QCOMPARE(KindOfPath(FilePathFromBytes(work + "/bad\xEF\xBF\xBD.mp4")), PathKind::Other);
    QCOMPARE(FilePathToBytes(trashed), FilePathToBytes(trashFolder()) + "/files/bad\xFE.mp4");
    const QByteArray infoPath = FilePathToBytes(trashFolder()) + "/info/bad\xFE.mp4.trashinfo";
    // Opened by descriptor, because QFile would have to convert the name from a QString.
    const int infoFd = ::open(infoPath.constData(), O_RDONLY);
    QVERIFY(infoFd >= 0);
    QFile infoFile;
    QVERIFY(infoFile.open(infoFd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    const QByteArray info = infoFile.readAll();
    // The encoding works on bytes, not characters: the path ends in /old%20%C4isk/bad%FE.mp4, from
    // which the exact name can be restored.
    QVERIFY(info.contains("\nPath=" + (work + "/bad\xFE.mp4").toPercentEncoding("/") + '\n'));
    ::unlink(FilePathToBytes(trashed).constData());
    ::unlink(infoPath.constData());
    ::unlink((work + "/bad\xEF\xBF\xBD.mp4").constData());
    ::rmdir(work.constData());
}

void TestCommandsPlatform::trashKeepsEarlierEntryOfSameName()
{
    const QString work = makeWork();
    const QString path = work + QStringLiteral("/same name.mkv");
    QVERIFY(WriteFile(path, "first"));
    QString first;
    QVERIFY(SendToRecycleBin(path, &first));
    // The first file has left, so the same path is free again and the second one arrives in the
    // trash under a name already in use there.
    QVERIFY(WriteFile(path, "second"));
    QString second;
    QVERIFY(SendToRecycleBin(path, &second));
    // The second entry must get another name, and its record must carry that name too; otherwise
    // one of the two could not be restored.
    QVERIFY(first != second);
    QCOMPARE(ReadFile(first), QByteArray("first"));
    QCOMPARE(ReadFile(second), QByteArray("second"));
    QVERIFY(QFileInfo::exists(trashFolder() + QStringLiteral("/info/") +
                              QFileInfo(second).fileName() + QStringLiteral(".trashinfo")));
}

// Regression: with a name this long the information file cannot be created under the same
// name; the trash must not retry without end, and the entry still goes.
void TestCommandsPlatform::trashShortensNameTooLongForInfoFile()
{
    const QString work = makeWork();
    // The name takes 240 + 2 + 4 = 246 bytes, as ä needs two, and fits the usual limit of 255.
    // With the 10 bytes of ".trashinfo" it reaches 256, one too many. Counted in characters it
    // would be 255 and seem to fit.
    const QString path = work + u'/' + QString(240, u'x') + QStringLiteral("ä.mp4");
    QVERIFY(WriteFile(path, "long"));
    QString trashed;
    QVERIFY(SendToRecycleBin(path, &trashed));
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(ReadFile(trashed), QByteArray("long"));
    const QString infoFile = trashFolder() + QStringLiteral("/info/") +
                             QFileInfo(trashed).fileName() + QStringLiteral(".trashinfo");
    // Only the name in the trash is shortened. Path= keeps the full one, so restoring brings back
    // the original name.
    QVERIFY(ReadFile(infoFile).contains(QUrl::toPercentEncoding(path, "/")));
}

void TestCommandsPlatform::trashOfMissingEntryFails()
{
    // A failed call must not leave a record without an entry, so the number of records is compared
    // with what earlier tests left behind.
    const int before = QDir(trashFolder() + QStringLiteral("/info")).entryList(QDir::Files).size();
    QVERIFY(!SendToRecycleBin(makeWork() + QStringLiteral("/not here.mp4")));
    QCOMPARE(QDir(trashFolder() + QStringLiteral("/info")).entryList(QDir::Files).size(), before);
}

void TestCommandsPlatform::trashFailureLeavesEntryInPlace()
{
    // Moving a folder needs write permission on it (its ".." changes). Root has that anyway, so
    // for root the folder is made immutable instead, which binds root too.
    const QString work = makeWork();
    const QString locked = work + QStringLiteral("/locked");
    QVERIFY(WriteFile(locked + QStringLiteral("/inside.mp4"), "x"));
    const bool asRoot = ::geteuid() == 0;
    // True when chattr ended with code 0. QProcess::execute() gives a negative value when the
    // program cannot be started, so a system without chattr skips the test as well.
    auto chattr = [&](const char *flag) {
        return QProcess::execute(QStringLiteral("chattr"), {QString::fromLatin1(flag), locked}) ==
               0;
    };
    if (asRoot) {
        if (!chattr("+i"))
            QSKIP("this file system cannot make a folder immutable");
    } else {
        // Read and enter without write: the content stays visible, but the folder cannot get a new
        // parent.
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    }
    const int before = QDir(trashFolder() + QStringLiteral("/info")).entryList(QDir::Files).size();
    // The result is kept and checked only after the lock is undone. A failing QVERIFY returns at
    // once and would leave a folder that the cleanup of m_work cannot remove.
    const bool moved = SendToRecycleBin(locked);
    if (asRoot)
        chattr("-i");
    else
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!moved);
    QCOMPARE(ReadFile(locked + QStringLiteral("/inside.mp4")), QByteArray("x"));
    // The record made for the attempt, if there was one, must be gone again.
    QCOMPARE(QDir(trashFolder() + QStringLiteral("/info")).entryList(QDir::Files).size(), before);
}

void TestCommandsPlatform::trashRecordNamesTheRealPlace_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("through a linked folder") << "link";
    QTest::newRow("with doubled slashes and dots") << "slashes";
    // This row needs root for the mount and is skipped for other users.
    QTest::newRow("on a second file system, through a link") << "volume";
}

void TestCommandsPlatform::trashRecordNamesTheRealPlace()
{
    // Restoring puts an entry where Path= says: the entry's real place, absolute for the home
    // trash and relative to the top folder for a volume's trash, whatever path led to it.
    QFETCH(QString, way);
    // The temporary folder may itself lie behind a link. The expected paths below are built from
    // this one, so it must be the resolved form; it exists already, as canonicalFilePath() gives
    // nothing for a missing path.
    const QString work = QFileInfo(makeWork()).canonicalFilePath();
    QString realFolder = work + "/real/films";
    QString volume;
    if (way == "volume") {
        if (::geteuid() != 0)
            QSKIP("mounting a second file system needs root");
        volume = work + "/volume";
        QVERIFY(QDir().mkpath(volume));
        // A tmpfs is a file system of its own, and a rename cannot cross from it to the home
        // trash, so the entry has to go to a trash on the volume.
        QVERIFY(QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=1m", "tmpfs", volume}) == 0);
        realFolder = volume + "/real/films";
    }
    // Runs on every way out, failed checks included, so that the mount is gone before m_work is
    // deleted. For the other rows volume stays empty and nothing happens. -l detaches the mount
    // even while something still uses it.
    auto unmount = qScopeGuard([&] {
        if (!volume.isEmpty())
            QProcess::execute("umount", {"-l", volume});
    });
    QVERIFY(WriteFile(realFolder + "/clip.mp4", "video"));
    // The link points to the folder "real", one level above "films", so it sits in the middle of
    // the path and not at its end.
    QVERIFY(QFile::link(QFileInfo(realFolder).absolutePath(), work + "/linked"));
    // Both spellings lead to the same clip.mp4: "//" and "/./" add nothing, and "films/../films"
    // is just "films".
    const QString path = way == "slashes" ? work + "//real/./films/../films//clip.mp4"
                                          : work + "/linked/films/clip.mp4";

    QString trashed;
    QVERIFY(SendToRecycleBin(path, &trashed));
    QVERIFY(!QFileInfo::exists(realFolder + "/clip.mp4"));
    // Two steps up: from the entry to "files", and from there to the trash folder itself.
    const QString trash = QFileInfo(QFileInfo(trashed).absolutePath()).absolutePath();
    QCOMPARE(trash, volume.isEmpty() ? trashFolder()
                                     : volume + QStringLiteral("/.Trash-%1").arg(::getuid()));
    const QByteArray info =
        ReadFile(trash + "/info/" + QFileInfo(trashed).fileName() + ".trashinfo");
    // On the volume the top folder is left out, so the record stays right when the volume is
    // mounted elsewhere.
    const QString recorded =
        volume.isEmpty() ? realFolder + "/clip.mp4" : QStringLiteral("real/films/clip.mp4");
    QVERIFY2(info.contains("\nPath=" + QUrl::toPercentEncoding(recorded, "/") + '\n'),
             info.constData());
}

void TestCommandsPlatform::removeFolderTreeNeverFollowsLinks()
{
    const QString work = makeWork();
    const QString outside = work + QStringLiteral("/outside");
    QVERIFY(WriteFile(outside + QStringLiteral("/keep.png"), "keep"));
    QVERIFY(WriteFile(outside + QStringLiteral("/sub/keep2.png"), "keep2"));
    // Read-only, so that a permission change made through a link would show in the last check.
    QVERIFY(QFile::setPermissions(outside + QStringLiteral("/keep.png"), QFile::ReadOwner));
    const QString temp = work + QStringLiteral("/temp");
    QVERIFY(WriteFile(temp + QStringLiteral("/1.png"), "1"));
    QVERIFY(WriteFile(temp + QStringLiteral("/nested/2.png"), "2"));
    // Three kinds of link are covered: to a folder, to a file from one level down, and to nothing.
    // Each must be removed as an entry of the tree, with its target left alone.
    QVERIFY(QFile::link(outside, temp + QStringLiteral("/link to outside")));
    QVERIFY(QFile::link(outside + QStringLiteral("/keep.png"),
                        temp + QStringLiteral("/nested/file link")));
    QVERIFY(QFile::link(work + QStringLiteral("/gone"), temp + QStringLiteral("/dangling")));

    RemoveFolderTree(temp);

    QVERIFY(!QFileInfo::exists(temp));
    // exists() follows links and is false for a dangling one, so this second check rules out that
    // a link was left under the name.
    QVERIFY(!QFileInfo(temp).isSymLink());
    QCOMPARE(ReadFile(outside + QStringLiteral("/keep.png")), QByteArray("keep"));
    QCOMPARE(ReadFile(outside + QStringLiteral("/sub/keep2.png")), QByteArray("keep2"));
    // The link's target keeps its read-only mark: nothing was opened up through the link.
    QCOMPARE(QFile::permissions(outside + QStringLiteral("/keep.png")) &
                 (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner),
             QFile::Permissions(QFile::ReadOwner));
}

void TestCommandsPlatform::removeFolderTreeOpensUpReadOnlyFolders()
{
    const QString work = makeWork();
    const QString temp = work + QStringLiteral("/temp");
    QVERIFY(WriteFile(temp + QStringLiteral("/ro/3.png"), "3"));
    QVERIFY(WriteFile(temp + QStringLiteral("/4.png"), "4"));
    QVERIFY(QFile::setPermissions(temp + QStringLiteral("/4.png"), QFile::ReadOwner));
    // Deleting an entry needs write permission on the folder that holds it, so "ro" and then
    // "temp" must be opened up before they can be emptied. They are locked only now, because the
    // files had to be written first.
    QVERIFY(
        QFile::setPermissions(temp + QStringLiteral("/ro"), QFile::ReadOwner | QFile::ExeOwner));
    QVERIFY(QFile::setPermissions(temp, QFile::ReadOwner | QFile::ExeOwner));
    RemoveFolderTree(temp);
    QVERIFY(!QFileInfo::exists(temp));
}

void TestCommandsPlatform::removeFolderTreeOfLinkRemovesOnlyLink()
{
    const QString work = makeWork();
    const QString outside = work + QStringLiteral("/outside");
    QVERIFY(WriteFile(outside + QStringLiteral("/keep.png"), "keep"));
    const QString temp = work + QStringLiteral("/temp");
    // Here the path handed over is itself a link to a folder. Unlike the dangling link in the next
    // test this is no error: the link goes and the folder behind it keeps its content.
    QVERIFY(QFile::link(outside, temp));
    RemoveFolderTree(temp);
    QVERIFY(!QFileInfo(temp).isSymLink());
    QCOMPARE(ReadFile(outside + QStringLiteral("/keep.png")), QByteArray("keep"));
}

void TestCommandsPlatform::removeFolderTreeWithoutFolder_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("nothing there") << QString();
    QTest::newRow("a file") << QStringLiteral("file");
    QTest::newRow("a dangling link") << QStringLiteral("dangling");
}

void TestCommandsPlatform::removeFolderTreeWithoutFolder()
{
    QFETCH(QString, entry);
    const QString work = makeWork();
    const QString temp = work + QStringLiteral("/temp");
    if (entry == QStringLiteral("file"))
        QVERIFY(WriteFile(temp, "not a folder"));
    else if (entry == QStringLiteral("dangling"))
        QVERIFY(QFile::link(work + QStringLiteral("/gone"), temp));
    // All three rows must end in the same error. QFAIL returns from the test, so a call that
    // quietly succeeds is reported as a failure.
    try {
        RemoveFolderTree(temp);
        QFAIL("no error");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), QStringLiteral("The specified path was not found"));
    }
    // The error must come before anything is deleted: a plain file at that path keeps its content.
    if (entry == QStringLiteral("file"))
        QCOMPARE(ReadFile(temp), QByteArray("not a folder"));
}

void TestCommandsPlatform::clipboardFileListFormats()
{
    const QStringList paths = {QStringLiteral("/videos/a clip.mp4"),
                               QStringLiteral("/videos/Ünï $(x).mkv"),
                               QStringLiteral("/videos/folder")};
    // One call offers the list in two formats, so that both general programs and file managers
    // that read the GNOME format can paste it.
    FileListToClipboard(paths);
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    QVERIFY(data->hasFormat(QStringLiteral("text/uri-list")));
    QVERIFY(data->hasFormat(QStringLiteral("x-special/gnome-copied-files")));
    const QList<QUrl> urls = data->urls();
    QCOMPARE(urls.size(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(urls[i].toLocalFile(), paths[i]);
    // Each line ends in CR LF, the last one too. Spaces and non-ASCII letters are encoded, Ü as
    // %C3%9C, while $, ( and ) are allowed in a URL path and stay.
    QCOMPARE(data->data(QStringLiteral("text/uri-list")),
             QByteArray("file:///videos/a%20clip.mp4\r\nfile:///videos/%C3%9Cn%C3%AF%20$(x).mkv\r\n"
                        "file:///videos/folder\r\n"));
    // This format differs: the action "copy" comes first, lines are parted by a single LF, and
    // none follows the last URL.
    QCOMPARE(
        data->data(QStringLiteral("x-special/gnome-copied-files")),
        QByteArray("copy\nfile:///videos/a%20clip.mp4\nfile:///videos/%C3%9Cn%C3%AF%20$(x).mkv\n"
                   "file:///videos/folder"));
}

void TestCommandsPlatform::clipboardUnavailable()
{
    try {
        // A null clipboard must give an AppError instead of a crash. Only the fixed start of the
        // message is compared, as the rest is the reason.
        FileListToClipboard(nullptr, {QStringLiteral("/videos/a.mp4")});
        QFAIL("no error");
    } catch (const AppError &e) {
        QVERIFY(e.message().startsWith(QStringLiteral("Cannot open clipboard: ")));
    }
}

void TestCommandsPlatform::revealSendsAllItemsInOneCall()
{
    // Every selected item once made a call of its own: 2000 items asked for 2000 windows.
    const QStringList paths = {QStringLiteral("/videos/b second.mp4"),
                               QStringLiteral("/videos/a first.mp4"),
                               QStringLiteral("/videos/Ü third")};
    RevealInFileManager(paths);
    // A reveal of nothing sends nothing; the next call shows the bus has delivered it.
    RevealInFileManager({});
    // The bus keeps the order of messages between two connections. Had the empty list been sent,
    // it would have come before this one and taken the place of calls[1] below.
    RevealInFileManager({QStringLiteral("/videos/last.mp4")});
    QTRY_COMPARE_WITH_TIMEOUT(m_fileManager->calls.size(), 2, 30000);
    QCOMPARE(m_fileManager->calls[0].method, QStringLiteral("ShowItems"));
    QStringList uris;
    for (const QString &path : paths)
        uris << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    // The items are not in alphabetical order, so this also shows that the selection is passed on
    // unsorted.
    QCOMPARE(m_fileManager->calls[0].uris, uris);
    QCOMPARE(m_fileManager->calls[0].startupId, QString());
    QCOMPARE(m_fileManager->calls[1].uris, QStringList{QStringLiteral("file:///videos/last.mp4")});
    // With a file manager present, the fallback of opening the parent folder must not run as well.
    QVERIFY(m_opened.urls.isEmpty());
}

void TestCommandsPlatform::revealWithoutFileManagerOpensParent()
{
    m_fileManager->detach();
    // Each parent folder opens once, in the order of the items.
    RevealInFileManager({QStringLiteral("/videos/films/clip.mp4"),
                         QStringLiteral("/videos/films/other.mp4"),
                         QStringLiteral("/videos/clip.mp4")});
    // Three items give two folders, since the first two share /videos/films/. The fallback follows
    // a failed bus call, so the result has to be waited for.
    QTRY_COMPARE_WITH_TIMEOUT(m_opened.urls.size(), 2, 30000);
    QCOMPARE(m_opened.urls[0], QUrl::fromLocalFile(QStringLiteral("/videos/films/")));
    QCOMPARE(m_opened.urls[1], QUrl::fromLocalFile(QStringLiteral("/videos/")));
    QVERIFY(m_fileManager->calls.isEmpty());
}

void TestCommandsPlatform::propertiesCallsFileManager()
{
    ShowFileProperties({QStringLiteral("/videos/my clip.mp4"), QStringLiteral("/videos/b.mp4")});
    // Two items again make one call with both URIs, not one call each.
    QTRY_COMPARE_WITH_TIMEOUT(m_fileManager->calls.size(), 1, 30000);
    QCOMPARE(m_fileManager->calls[0].method, QStringLiteral("ShowItemProperties"));
    QCOMPARE(m_fileManager->calls[0].uris,
             (QStringList{QStringLiteral("file:///videos/my%20clip.mp4"),
                          QStringLiteral("file:///videos/b.mp4")}));
}

void TestCommandsPlatform::propertiesWithoutFileManagerDoesNothing()
{
    // Without the name on the bus the call has no receiver. Unlike a reveal, it has no fallback,
    // so the one URL expected below belongs to the reveal.
    m_fileManager->detach();
    ShowFileProperties({QStringLiteral("/videos/my clip.mp4")});
    // The failed call comes back from the bus; a reveal sent after it shows the answers arrived.
    RevealInFileManager({QStringLiteral("/videos/x.mp4")});
    QTRY_COMPARE_WITH_TIMEOUT(m_opened.urls.size(), 1, 30000);
    QCOMPARE(m_opened.urls.front(), QUrl::fromLocalFile(QStringLiteral("/videos/")));
    QVERIFY(m_fileManager->calls.isEmpty());
}

void TestCommandsPlatform::startProgramDetachedRunsWithoutShell()
{
    // If the path ever went through a shell, the part in brackets would run and leave a file
    // "hacked" in the current folder, which the last check looks for.
    const QString folder = makeWork() + QStringLiteral("/stand in $(touch hacked)");
    const QString marker = folder + QStringLiteral("/started.txt");
    const QString program = folder + QStringLiteral("/clip vane");
    // The script writes its number of arguments next to itself, so "started 0" proves that it ran
    // and that the spaces in its path were not split into arguments.
    QVERIFY(
        WriteFile(program, "#!/bin/sh\necho \"started $#\" > \"$(dirname \"$0\")/started.txt\"\n"));
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(StartProgramDetached(program));
    // The program runs on its own and its redirection creates the file before the text is in it,
    // so the full content is polled for.
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(marker), QByteArray("started 0\n"), 30000);
    QVERIFY(!QFileInfo::exists(QDir::currentPath() + QStringLiteral("/hacked")));
}

QTEST_MAIN(TestCommandsPlatform)
#include "test_commands_platform.moc"
