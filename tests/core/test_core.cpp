// The window-free rules of the program's start and of the folder listing.
#include <csignal>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include <QtTest>

#include "core/apperror.h"
#include "core/datafolder.h"
#include "ui/errorbox.h"
#include "core/filepath.h"
#include "core/datafolderlock.h"
#include "core/folderhistory.h"
#include "core/folderlisting.h"
#include "core/folderorder.h"
#include "core/settingsini.h"
#include "core/versiondata.h"
#include "tests/common/testsupport.h"

// Qt Test runs these slots in the order declared. A slot ending in _data fills the table for the
// slot of the same name without that ending, which then runs once per row and reads its columns
// with QFETCH. initTestCase runs before the others and sets the XDG folders that dataFolderChoice
// reads. A failing check returns from the running function at once, so the place of a cleanup line
// relative to the checks matters.
class TestAppCore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { InitTestEnvironment(); }

    void iniStoreWritesExactBytes();
    void iniStoreKeepsLoadedOrderAndIgnoresCase();
    void iniStoreRecoversFromBadUtf8();
    void iniStoreWithoutSectionGivesDefaults();
    void iniStoreReplacesFileWhole();
    void failedWriteKeepsTheOldFile_data();
    void failedWriteKeepsTheOldFile();
    void iniStoreValuesWithoutSurroundingBlanks();
    void iniStoreValueCannotAddKeys_data();
    void iniStoreValueCannotAddKeys();
    void iniStorePlainValuesStayAsTheyAre_data();
    void iniStorePlainValuesStayAsTheyAre();
    void iniStoreReadsHandWrittenValues_data();
    void iniStoreReadsHandWrittenValues();
    void iniStoreLargeFileWithJunkLines();
    void settingsUpdateKeepsOtherCopiesKeys();
    void settingsUpdateWaitsForTheLock();
    void settingsUpdateOverUnreadableFile();

    void dataFolderChoice();
    void leftoverCheckFileMakesFolderReadOnly();

    void versionRecordOfOurExecutable();
    void versionRecordMissing_data();
    void versionRecordMissing();

    void formatFileSize_data();
    void formatFileSize();
    void formatFileSizeUsesLocaleSeparator();
    void isVideoFile_data();
    void isVideoFile();
    void parentFolder_data();
    void parentFolder();
    void errorBoxText_data();
    void errorBoxText();

    void listingErrors_data();
    void listingErrors();
    void listingOrderFoldersFirstHiddenIncluded();
    void naturalNameOrder_data();
    void naturalNameOrder();
    void unreadableFolderListsEmpty();
    void fileSizeOfPath();
    void listingWithFacts();
    void folderOrder_data();
    void folderOrder();
    void folderOrderOfManyNames();
    void entryFilterAndHiddenNames_data();
    void entryFilterAndHiddenNames();
    void folderHistory();
    void folderTitleName_data();
    void folderTitleName();
    void filePathBytesRoundTrip_data();
    void filePathBytesRoundTrip();
    void namesThatAreNotUtf8ReachTheirOwnFile();
};

// Pins the file format byte for byte: the UTF-8 byte order mark, CR LF line ends, keys in the
// order they were first written, and an empty line after the section.
void TestAppCore::iniStoreWritesExactBytes()
{
    QTemporaryDir dir;
    IniStore store(dir.filePath("settings.ini"));
    store.WriteInteger("Settings", "VideoNo", 42);
    store.WriteString("Settings", "ThumbnailSize", "128");
    store.UpdateFile();
    QCOMPARE(ReadFile(dir.filePath("settings.ini")),
             QByteArray("\xEF\xBB\xBF[Settings]\r\nVideoNo=42\r\nThumbnailSize=128\r\n\r\n"));
}

// Section and key names match in any case, but the spelling found in the file is the one written
// back. Writing VIDEONO therefore changes the VideoNo line where it stands, while the new key
// Language goes to the end of the section. The bare line feeds of the input come out as CR LF.
void TestAppCore::iniStoreKeepsLoadedOrderAndIgnoresCase()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    WriteFile(path, "[settings]\nthumbnailsize=abc\nVideoNo=7\n");
    IniStore store(path);
    QCOMPARE(store.ReadString("Settings", "ThumbnailSize", "128"), QString("abc"));
    QCOMPARE(store.ReadInteger("SETTINGS", "videono", 0), 7);
    QCOMPARE(store.ReadInteger("Settings", "ThumbnailSize", 5), 5); // not a number
    store.WriteInteger("Settings", "VIDEONO", 8);
    store.WriteString("Settings", "Language", "German.lang.txt");
    QCOMPARE(store.Serialize(),
             QByteArray("\xEF\xBB\xBF[settings]\r\nthumbnailsize=abc\r\nVideoNo=8\r\n"
                        "Language=German.lang.txt\r\n\r\n"));
}

// The bytes FF and FE occur nowhere in valid UTF-8, so loading the file directly throws.
// OpenSettingsStore takes the same file, removes it and returns a store that gives defaults.
// Nothing is salvaged from it: even the readable VideoNo=9 reads as 0 afterwards.
void TestAppCore::iniStoreRecoversFromBadUtf8()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    WriteFile(path, "[Settings]\r\nVideoNo=9\r\nThumbnailSize=\xff\xfe\r\n");
    // The braces matter: as a statement, IniStore(path) would declare a new variable named path
    // instead of building a store from the existing one.
    QVERIFY_THROWS_EXCEPTION(AppError, IniStore{path});
    std::unique_ptr<IniStore> store(OpenSettingsStore(path));
    QVERIFY(!QFile::exists(path));
    QCOMPARE(store->ReadInteger("Settings", "VideoNo", 0), 0);
    QCOMPARE(store->ReadString("Settings", "ThumbnailSize", "128"), QString("128"));
}

// A key above the first section header and the same key in another section both stay out of
// Settings, so neither 5 nor 6 may come back here.
void TestAppCore::iniStoreWithoutSectionGivesDefaults()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    WriteFile(path, "VideoNo=5\r\n[Other]\r\nVideoNo=6\r\n");
    IniStore store(path);
    QCOMPARE(store.ReadInteger("Settings", "VideoNo", 0), 0);
    QCOMPARE(store.ReadString("Settings", "ThumbnailSize", "128"), QString("128"));
}

void TestAppCore::iniStoreReplacesFileWhole()
{
    // A new file is renamed over the old one, so a reader never sees half a file and no
    // temporary file is left behind.
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    WriteFile(path, "[Settings]\r\nVideoNo=1\r\n");
    struct stat before
    {
    }, after{};
    ::stat(QFile::encodeName(path).constData(), &before);
    IniStore store(path);
    store.WriteInteger("Settings", "VideoNo", 2);
    store.UpdateFile();
    ::stat(QFile::encodeName(path).constData(), &after);
    // The inode number identifies the file behind the name. Writing into the old file would keep
    // the number; renaming a new file over it changes it.
    QVERIFY(before.st_ino != after.st_ino);
    // Hidden files are listed too, so that a temporary file whose name starts with a dot would
    // also show up.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.ini"});
}

// Two ways to make a write fail part of the way: a file system with no room left, which needs root
// to mount, and a per-process limit on file size, which any user can set.
void TestAppCore::failedWriteKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("full file system") << "full";
    QTest::newRow("file size limit") << "limit";
}

void TestAppCore::failedWriteKeepsTheOldFile()
{
    // A write that fails half-way (a full disk, a quota) must leave the good file as it was:
    // the settings once became an empty file and VideoNo restarted at 0.
    QFETCH(QString, fault);
    QTemporaryDir dir;
    QString folder = dir.path();
    QProcess mount;
    if (fault == "full") {
        if (::geteuid() != 0)
            QSKIP("mounting a small file system needs root; the file size limit row covers it");
        folder = dir.filePath("small");
        QVERIFY(QDir().mkpath(folder));
        // The file system holds 64 KiB, less than the 100000 characters of padding written below,
        // so the new settings could not fit even without the filler file.
        mount.start("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", folder});
        QVERIFY(mount.waitForFinished() && mount.exitCode() == 0);
    }
    // Unmounts on every way out, a failed check included. It is declared after the temporary
    // folder and so runs before that folder is removed, which could not succeed with a file system
    // still mounted inside.
    auto unmount = qScopeGuard([&] {
        if (fault == "full")
            QProcess::execute("umount", {folder});
    });
    const QString path = folder + "/settings.ini";
    const QByteArray good = "\xEF\xBB\xBF[Settings]\r\nVideoNo=20\r\n\r\n";
    QVERIFY(WriteFile(path, good));
    IniStore store(path);
    // One value large enough to exceed both the 64 KiB file system and the 1000 byte limit, so the
    // update fails under either fault.
    store.WriteString("Settings", "Padding", QString(100000, u'x'));

    if (fault == "full") {
        QFile filler(folder + "/filler");
        QVERIFY(filler.open(QIODevice::WriteOnly));
        // Blocks are written until one fails. The flush is needed because QFile buffers its
        // writes, and the error of a full file system would otherwise show up only later.
        while (filler.write(QByteArray(4096, 'f')) > 0 && filler.flush()) {
        }
    }
    struct rlimit old = {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // Going over the file size limit raises SIGXFSZ, which by default ends the process. With the
    // signal ignored, the write call fails with an error instead, and the store can report it.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    if (fault == "limit") {
        // Only the soft limit is lowered. The hard limit stays as it was, so the process can raise
        // the soft one again without special rights.
        struct rlimit small = old;
        small.rlim_cur = 1000;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    // The message is kept and checked only after the limit and the signal handler are back in
    // place. A check inside the catch block could return early and leave the small limit in force
    // for the tests that follow.
    QString error;
    try {
        store.UpdateFile();
    } catch (const AppError &e) {
        error = e.message();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    // If nothing was thrown the message is empty and this fails as well, so it also proves that
    // UpdateFile reported the fault.
    QVERIFY2(error.startsWith("Cannot create file \"" + path + "\". "), qPrintable(error));
    QCOMPARE(ReadFile(path), good);
    // The pattern asks for a dot after the full name, so it finds leftovers named after
    // settings.ini but neither that file itself nor the filler.
    QDir leftovers(folder, "settings.ini.*", QDir::Name, QDir::Files | QDir::Hidden);
    QCOMPARE(leftovers.entryList(), QStringList());
}

// Blanks and tabs around the name and around the value are both dropped: "ThumbnailSize = 200 "
// gives the key "ThumbnailSize" with the value "200", and the tab before 7 does not stop it from
// being read as a number.
void TestAppCore::iniStoreValuesWithoutSurroundingBlanks()
{
    // Written by hand: every capture used to be refused for a size of " 200".
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    WriteFile(path, "[Settings]\r\nThumbnailSize = 200 \r\nVideoNo =\t7\r\n");
    IniStore store(path);
    QCOMPARE(store.ReadString("Settings", "ThumbnailSize", "128"), QString("200"));
    QCOMPARE(store.ReadInteger("Settings", "VideoNo", 0), 7);
}

// Each row is a value that would change or spill over if it were written bare: line ends would
// start new keys or sections, outer blanks would be stripped on reading, a pair of quotes would be
// taken for quoting, and some characters have no plain form in the file.
void TestAppCore::iniStoreValueCannotAddKeys_data()
{
    QTest::addColumn<QString>("value");
    // A folder from a downloaded archive once rewrote the thumbnail size and limit.
    QTest::newRow("line feeds") << QString("/films/x\nThumbnailSize=100000\nThumbnailLimit=1\n");
    QTest::newRow("carriage return") << QString("/films/x\rThumbnailSize=100000");
    QTest::newRow("CR LF and a section") << QString("/x\r\n[Other]\r\nThumbnailSize=1\r\n");
    QTest::newRow("own section again") << QString("\n[Settings]\nThumbnailSize=5");
    QTest::newRow("blanks around") << QString("  /films/x  ");
    QTest::newRow("tab at the end") << QString("/films/x\t");
    QTest::newRow("no-break space at the end") << QString("/films/x\u00A0");
    QTest::newRow("only blanks") << QString("   ");
    QTest::newRow("in quotes") << QString("\"/films/x\"");
    QTest::newRow("quotes, backslash and n") << QString("\"a\\nb\\\"");
    QTest::newRow("other line breaks") << QString("/x\u2028ThumbnailSize=5\u0085y\u2029z\vw\fv");
    // The NUL is added as a QChar because a NUL inside the literal would end the string there.
    QTest::newRow("control characters") << QString("/x") + QChar(0) + QString("\x01\x1b\x7f");
    // Half of a surrogate pair has no UTF-8 form, so a plain conversion would lose it. It has to
    // be stored in some other way to read back unchanged.
    QTest::newRow("lone surrogate") << QString("/x") + QChar(0xD800) + QString("y");
    // An empty value must read back as empty and not as the default "none", which is reserved for
    // a missing key.
    QTest::newRow("empty") << QString();
}

// Writes the value next to a second key, then checks three things: the file has the expected
// number of lines, a fresh store reads the same value and no keys that came out of it, and saving
// what was read gives the same bytes.
void TestAppCore::iniStoreValueCannotAddKeys()
{
    QFETCH(QString, value);
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    {
        IniStore store(path);
        store.WriteString("Settings", "LastFolder", value);
        store.WriteString("Settings", "ThumbnailSize", "128");
        store.UpdateFile();
    }
    // One line per key: the value stays on its own.
    const QByteArray bytes = ReadFile(path);
    // Four line ends are the section header, LastFolder, ThumbnailSize and the closing empty line.
    // A line end let through from the value would raise the count here or in the count of carriage
    // returns below.
    QCOMPARE(bytes.count('\n'), 4);
    QCOMPARE(bytes.count('\r'), 4);
    const IniStore stored(path);
    QCOMPARE(stored.ReadString("Settings", "LastFolder", "none"), value);
    QCOMPARE(stored.ReadString("Settings", "ThumbnailSize", ""), QString("128"));
    // The "line feeds" row carries a ThumbnailLimit line inside its value. Getting the default
    // back shows that it did not become a key, and the Other section below checks the same for a
    // section header.
    QCOMPARE(stored.ReadString("Settings", "ThumbnailLimit", "none"), QString("none"));
    QCOMPARE(stored.ReadString("Other", "ThumbnailSize", "none"), QString("none"));
    // Written again from what was read, the file is the same.
    IniStore again(path);
    // Loading and saving must not quote or escape a second time, or the value would grow with each
    // start of the program.
    QCOMPARE(again.Serialize(), bytes);
}

// The counterpart of the rows above: these values are safe to write bare and must not be quoted. A
// lone quote at the start is no pair, quotes inside do not enclose the value, and ";", "#", "="
// and brackets have no special meaning within a value.
void TestAppCore::iniStorePlainValuesStayAsTheyAre_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("path") << QString("/home/ann/Videos/");
    QTest::newRow("blanks inside") << QString("/home/ann/My Films/");
    QTest::newRow("INI characters") << QString("/a=b;c[d]#e");
    // The text holds a backslash followed by the letter n, not a line feed. Escapes count only
    // inside quotes, so it is stored and read back as it stands.
    QTest::newRow("backslashes") << QString("/films/a\\nb\\");
    QTest::newRow("one quote") << QString("\"/films/x");
    QTest::newRow("quote inside") << QString("/films/\"x\"/y");
    QTest::newRow("letters") << QString("/Zürich/東京/");
}

// The bytes are checked before the value is read back. A store that quoted needlessly but read its
// own quotes correctly would pass the second check and fail the first. The reading uses a new
// store, so the value comes from the file and not from memory.
void TestAppCore::iniStorePlainValuesStayAsTheyAre()
{
    QFETCH(QString, value);
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    IniStore store(path);
    store.WriteString("Settings", "LastFolder", value);
    store.UpdateFile();
    QCOMPARE(ReadFile(path), "\xEF\xBB\xBF[Settings]\r\nLastFolder=" + value.toUtf8() + "\r\n\r\n");
    QCOMPARE(IniStore(path).ReadString("Settings", "LastFolder", ""), value);
}

// Each row is a line as a person might type it, with the value it should give. Unquoted values
// lose their outer blanks and keep backslashes; quoted ones keep their blanks and have known
// escapes resolved.
void TestAppCore::iniStoreReadsHandWrittenValues_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("value");
    // Files written before values were quoted read as they always did.
    QTest::newRow("backslash n") << QByteArray("LastFolder=/a\\nb") << QString("/a\\nb");
    QTest::newRow("blanks") << QByteArray("LastFolder =  /a b  ") << QString("/a b");
    QTest::newRow("one quote") << QByteArray("LastFolder=\"/a") << QString("\"/a");
    // Quotes keep what is inside them.
    QTest::newRow("quoted blanks") << QByteArray("LastFolder = \"  /a  \" ") << QString("  /a  ");
    QTest::newRow("escapes") << QByteArray("LastFolder=\"a\\tb\\\\c\\\"d\\u00e9\\r\\n\"")
                             << QString("a\tb\\c\"d\u00e9\r\n");
    QTest::newRow("unknown escapes stay")
        << QByteArray("LastFolder=\"a\\qb\\u12\\\"") << QString("a\\qb\\u12\\");
    QTest::newRow("empty quotes") << QByteArray("LastFolder=\"\"") << QString();
}

void TestAppCore::iniStoreReadsHandWrittenValues()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, value);
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    // VideoNo follows on the next line to show that the line under test, whatever its quotes and
    // backslashes, ends where it should and does not swallow its neighbour.
    WriteFile(path, "[Settings]\r\n" + line + "\r\nVideoNo=3\r\n");
    const IniStore store(path);
    QCOMPARE(store.ReadString("Settings", "LastFolder", "none"), value);
    QCOMPARE(store.ReadInteger("Settings", "VideoNo", 0), 3);
}

namespace {
// Junk of every kind a settings.ini can hold: lines without "=", keys of no one, other sections,
// the own section again, a second VideoNo, comments.
QByteArray junkLines(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        bytes += "junk line " + QByteArray::number(i) + "\r\n";
        bytes += "Key" + QByteArray::number(i) + "=value " + QByteArray::number(i) + "\n";
        // The junk section is followed by [settings] again, so the keys after it belong to the
        // program's own section. Reading them later proves that the repeated blocks count as one
        // section, whatever the case of the header.
        if (i % 1000 == 0)
            bytes += "[Junk" + QByteArray::number(i) + "]\r\nVideoNo=1\r\n[settings]\r\n";
        // This second VideoNo falls into the program's own section, after the 12 that the caller
        // puts first. The tests expect 12, so the first of two equal keys wins.
        if (i % 5000 == 0)
            bytes += "VideoNo=99\r\n; a comment\r\n";
    }
    return bytes;
}
} // namespace

void TestAppCore::iniStoreLargeFileWithJunkLines()
{
    // Megabytes of junk were read in time that grew with the square of the lines, and read again
    // at every write: a zoom step froze the window for seconds.
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    // Every line of a file up to the size read counts.
    QByteArray bytes = "[Settings]\r\nVideoNo=12\r\n" + junkLines(100000) + "ThumbnailSize=256\r\n";
    // The junk for 100000 rounds comes to about 3.8 million bytes. The test only means something
    // while that lies between the two limits, so a change to either constant fails here first.
    QVERIFY(bytes.size() > IniStore::kLargeFile && bytes.size() < IniStore::kLargestFile);
    WriteFile(path, bytes);
    IniStore store(path);
    QCOMPARE(store.ReadInteger("Settings", "VideoNo", 0), 12);
    QCOMPARE(store.ReadString("Settings", "ThumbnailSize", ""), QString("256"));
    // The last key of the junk, asked for in lower case: it is found although about a hundred
    // section changes lie before it.
    QCOMPARE(store.ReadString("Settings", "key99999", ""), QString("value 99999"));
    QCOMPARE(store.ReadInteger("Junk3000", "VideoNo", 0), 1);
    // Eight updates, from 64 to 512, like a user zooming step by step. Each one replaces the Zoom
    // value of the one before, and the other keys must survive them all.
    for (int zoom = 64; zoom <= 512; zoom += 64)
        UpdateSettingsKeys(store, {{"Zoom", QString::number(zoom)}});
    IniStore stored(path);
    QCOMPARE(stored.ReadInteger("Settings", "Zoom", 0), 512);
    QCOMPARE(stored.ReadInteger("Settings", "VideoNo", 0), 12);
    QCOMPARE(stored.ReadString("Settings", "ThumbnailSize", ""), QString("256"));
    QCOMPARE(stored.ReadString("Settings", "Key7777", ""), QString("value 7777"));
    QCOMPARE(stored.ReadInteger("junk3000", "VideoNo", 0), 1);
    // Another copy's write is still seen by the next one.
    IniStore other(path);
    other.WriteString("Settings", "ThumbnailLimit", "300");
    other.UpdateFile();
    // This store was loaded before the other one wrote ThumbnailLimit. The 300 can only survive if
    // the update takes up the changed file instead of writing back what it has in memory.
    UpdateSettingsKeys(stored, {{"Zoom", "128"}});
    QCOMPARE(IniStore(path).ReadString("Settings", "ThumbnailLimit", ""), QString("300"));
    QCOMPARE(IniStore(path).ReadString("Settings", "Zoom", ""), QString("128"));

    // A larger file is no one's settings: it is read as one that cannot be read, and replaced.
    bytes = "[Settings]\r\nVideoNo=12\r\n" + junkLines(150000);
    QVERIFY(bytes.size() > IniStore::kLargestFile);
    WriteFile(path, bytes);
    QVERIFY_THROWS_EXCEPTION(AppError, IniStore{path});
    std::unique_ptr<IniStore> reset(OpenSettingsStore(path));
    QCOMPARE(reset->ReadInteger("Settings", "VideoNo", 0), 0);
    // The large file is put back so that the update itself meets it. The store holds no keys at
    // this point, so the replaced file contains Zoom alone.
    WriteFile(path, bytes);
    UpdateSettingsKeys(*reset, {{"Zoom", "192"}});
    QCOMPARE(ReadFile(path), QByteArray("\xEF\xBB\xBF[Settings]\r\nZoom=192\r\n\r\n"));
}

void TestAppCore::dataFolderChoice()
{
    QTemporaryDir program;
    // A program folder that can be written to is used as it is, with a slash added at the end, so
    // callers can append a file name directly.
    QCOMPARE(ChooseDataFolder(program.path(), "MERIDALE", "Clipvane"), program.path() + "/");
    // The check for write access uses a file named chk.tmp, which must be gone again afterwards:
    // leftoverCheckFileMakesFolderReadOnly shows what one left behind would cause.
    QVERIFY(!QFile::exists(program.filePath("chk.tmp")));

    // A folder nobody may create files in; root may write anywhere, but not into /proc.
    QTemporaryDir readOnly;
    QString unwritable = readOnly.path();
    ::chmod(QFile::encodeName(unwritable).constData(), 0555);
    if (::geteuid() == 0)
        unwritable = "/proc";
    QVERIFY(!IsFolderWritable(unwritable));
    // The fallback lies below the data home that InitTestEnvironment put into the environment, so
    // the real one of the user running the tests is not touched.
    const QString expected = qEnvironmentVariable("XDG_DATA_HOME") + "/MERIDALE/Clipvane/";
    QCOMPARE(ChooseDataFolder(unwritable, "MERIDALE", "Clipvane"), expected);
    // The choice also creates the folder, with its missing parents, so settings can be written
    // there straight away.
    QVERIFY(QFileInfo(expected).isDir());
    ::chmod(QFile::encodeName(readOnly.path()).constData(), 0755);
}

// A chk.tmp that is already there makes the folder count as not writable, even though it could be
// written to. The data folder then falls back to the one below the data home, and the existing
// file keeps its bytes.
void TestAppCore::leftoverCheckFileMakesFolderReadOnly()
{
    QTemporaryDir program;
    WriteFile(program.filePath("chk.tmp"), "left over");
    QVERIFY(!IsFolderWritable(program.path()));
    QVERIFY(
        ChooseDataFolder(program.path(), "MERIDALE", "Clipvane").endsWith("/MERIDALE/Clipvane/"));
    QCOMPARE(ReadFile(program.filePath("chk.tmp")), QByteArray("left over"));
}

// Reads the record from the built program itself, so a change of version there has to be made here
// too.
void TestAppCore::versionRecordOfOurExecutable()
{
    const TEXEVersionData data = ReadVersionData(CLIPVANE_EXECUTABLE);
    QCOMPARE(data.CompanyName, QString("MERIDALE"));
    QCOMPARE(data.ProductName, QString("Clipvane"));
    QCOMPARE(data.FileVersion, QString("1.2.0.0"));
    QCOMPARE(data.PrivateBuild, QString());
    const auto numbers = ReadFileVersionNumbers(CLIPVANE_EXECUTABLE);
    // The outer parentheses keep the preprocessor from splitting the macro's argument at the
    // commas between the numbers. The four parts 1, 2, 0, 0 are then shown as "1.2", without the
    // two zeros at the end.
    QCOMPARE(numbers, (std::array<int, 4>{1, 2, 0, 0}));
    QCOMPARE(FormatAppVersion(numbers), QString("1.2"));
}

// Both an executable without a record and a plain text file give ENODATA, while a missing file
// gives ENOENT. The expected texts come from strerror at run time, so the rows hold in whatever
// language the system reports its errors.
void TestAppCore::versionRecordMissing_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("systemText");
    QTest::newRow("an executable without a record")
        << QCoreApplication::applicationFilePath() << QString::fromLocal8Bit(strerror(ENODATA));
    QTest::newRow("a text file") << QString(CLIPVANE_SOURCE_DIR "/README.md")
                                 << QString::fromLocal8Bit(strerror(ENODATA));
    QTest::newRow("no file") << QString("/nonexistent/clipvane")
                             << QString::fromLocal8Bit(strerror(ENOENT));
}

void TestAppCore::versionRecordMissing()
{
    QFETCH(QString, file);
    QFETCH(QString, systemText);
    try {
        ReadVersionData(file);
        // Reached only if reading did not throw. QFAIL marks the test as failed and is no
        // AppError, so the handler below does not hide it.
        QFAIL("no error");
    } catch (const AppError &e) {
        // Only the beginning and the end of the message are compared; the code number between them
        // is left open.
        QVERIFY2(e.message().startsWith("System Error.  Code: "), qPrintable(e.message()));
        QVERIFY2(e.message().endsWith(systemText), qPrintable(e.message()));
    }
}

// A size moves to the next unit only when it is larger than that unit: 1024 is still given in
// bytes and 1048576 as 1024 KB, while one byte more makes it 1 MB. At most two decimals are shown,
// so 1234567 / 1048576 = 1.177 becomes 1.18, and zeros at the end are dropped.
void TestAppCore::formatFileSize_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("1") << qint64(1) << "1 bytes";
    QTest::newRow("1024") << qint64(1024) << "1024 bytes";
    QTest::newRow("1536") << qint64(1536) << "1.5 KB";
    QTest::newRow("1048576") << qint64(1048576) << "1024 KB";
    QTest::newRow("1048577") << qint64(1048577) << "1 MB";
    QTest::newRow("1073741825") << qint64(1073741825) << "1 GB";
    QTest::newRow("two decimals") << qint64(1234567) << "1.18 MB";
    // The LL suffix makes the product 64 bits wide; as plain ints, 5000 * 1073741824 would
    // overflow.
    QTest::newRow("no thousands separator") << qint64(5000LL * 1073741824) << "5000 GB";
}

void TestAppCore::formatFileSize()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(FormatFileSize(bytes), text);
}

void TestAppCore::formatFileSizeUsesLocaleSeparator()
{
    // A QLocale built without arguments is the current default. It is kept here and set again at
    // the end, because the default applies to the whole process and formatFileSize expects a
    // decimal point.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(FormatFileSize(1536), QString("1,5 KB"));
    // German would write 5.000 with a separator for thousands. Only the decimal sign follows the
    // locale.
    QCOMPARE(FormatFileSize(5000LL * 1073741824), QString("5000 GB"));
    QLocale::setDefault(before);
}

void TestAppCore::isVideoFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("video");
    for (const char *ext : {"mp4", "mkv", "mov", "avi", "mpg", "mpeg", "wmv", "flv"})
        QTest::newRow(ext) << QString("/v/clip.") + ext << true;
    QTest::newRow("capitals") << "/v/clip.MP4" << true;
    QTest::newRow("mixed") << "/v/clip.MpEg" << true;
    for (const char *ext : {"webm", "m4v", "ts", "m2ts", "mts", "3gp", "ogv", "vob"})
        QTest::newRow(ext) << QString("/v/clip.") + ext << true;
    QTest::newRow("capital WEBM") << "/v/clip.WEBM" << true;
    QTest::newRow("3GP capitals") << "/v/clip.3GP" << true;
    // The extension is compared as a whole and taken from the last dot of the file name: "tsx"
    // does not match by beginning with "ts", "mp4.part" counts as "part", and a dot in a folder
    // name is ignored. A name that is nothing but a dot and an extension still counts as a video.
    QTest::newRow("tsx") << "/v/clip.tsx" << false;
    QTest::newRow("part file") << "/v/clip.mp4.part" << false;
    QTest::newRow("no extension") << "/v/mp4" << false;
    QTest::newRow("dot in folder only") << "/v.mp4/clip" << false;
    QTest::newRow("dotted name") << "/v/.mkv" << true;
    QTest::newRow("non-ASCII capital") << QString("/v/clip.MP\u0130") << false;
    QTest::newRow("text") << "/v/notes.txt" << false;
}

void TestAppCore::isVideoFile()
{
    QFETCH(QString, name);
    QFETCH(bool, video);
    QCOMPARE(IsVideoFile(name), video);
}

// The parent keeps its slash at the end, whether or not the input had one. The root is its own
// parent, and text without a slash gives the root too, so the result is a usable folder in each of
// these cases.
void TestAppCore::parentFolder_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("parent");
    QTest::newRow("two levels") << "/Videos/Films/"
                                << "/Videos/";
    QTest::newRow("no trailing slash") << "/Videos/Films"
                                       << "/Videos/";
    QTest::newRow("one level") << "/Videos"
                               << "/";
    QTest::newRow("root") << "/"
                          << "/";
    QTest::newRow("relative") << "abc"
                              << "/";
}

void TestAppCore::parentFolder()
{
    QFETCH(QString, text);
    QFETCH(QString, parent);
    QCOMPARE(ParentFolderText(text), parent);
}

// A full stop is added when the last character has a higher code than "." itself. Letters and the
// digit 5 (code 53 against 46) get one; "." and "!" (code 33) do not, and an empty message stays
// empty.
void TestAppCore::errorBoxText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "The specified path was not found"
                            << "The specified path was not found.";
    QTest::newRow("full stop kept") << "Done."
                                    << "Done.";
    QTest::newRow("exclamation is below '.'") << "Oops!"
                                              << "Oops!";
    QTest::newRow("digit is above '.'") << "Code 5"
                                        << "Code 5.";
    QTest::newRow("empty") << ""
                           << "";
}

void TestAppCore::errorBoxText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ErrorBoxText(message), shown);
}

void TestAppCore::listingErrors_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("error");
    QTest::newRow("missing") << "/nonexistent-folder/"
                             << "The specified path was not found";
    // The path exists but names a file, and the slash at the end asks for a folder. It is reported
    // just like a missing path.
    QTest::newRow("a file") << QString(CLIPVANE_SOURCE_DIR "/README.md/")
                            << "The specified path was not found";
    QTest::newRow("relative") << "videos/"
                              << "The path format is not supported";
    // The folder name in this row is a single NUL character, which no path on the system can
    // contain.
    QTest::newRow("empty") << "/" + QString(QChar(0)) + "/"
                           << "Invalid characters in path";
    // Two limits lead to the same message. 5000 characters exceed the 4096 bytes Linux allows for
    // a whole path; the next row stays below that, but its 300 character name exceeds the usual
    // 255 for a single name.
    QTest::newRow("too long") << "/" + QString(5000, 'a') + "/"
                              << "The specified path is too long";
    QTest::newRow("long name") << "/tmp/" + QString(300, 'b') + "/"
                               << "The specified path is too long";
}

void TestAppCore::listingErrors()
{
    QFETCH(QString, folder);
    QFETCH(QString, error);
    try {
        ListFolderEntries(folder);
        QFAIL("no error");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), error);
    }
    // The quick look before a listing is read tells the same.
    try {
        CheckFolderListable(folder);
        QFAIL("no error from the look");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), error);
    }
}

void TestAppCore::listingOrderFoldersFirstHiddenIncluded()
{
    QTemporaryDir dir;
    // The last name holds quotes, shell syntax and a letter outside ASCII; it has to come through
    // the listing unchanged.
    const QStringList names{
        "b.mp4", "Sub A", ".hidden", "a.txt", ".Hidden Folder", "z", "film \"$(x)\" ü.mkv"};
    for (const QString &name : names) {
        if (name.startsWith("Sub") || name.contains("Folder") || name == "z")
            QDir(dir.path()).mkdir(name);
        else
            WriteFile(dir.filePath(name), "");
    }
    // The first link points to a folder that exists and is listed as a folder. The second points
    // to a name that is never created, so it cannot be resolved and is listed among the files.
    QFile::link(dir.filePath("Sub A"), dir.filePath("link to folder"));
    QFile::link(dir.filePath("gone"), dir.filePath("broken link"));

    // Folders (and links to folders) first, then the rest, each by name, case ignored.
    QStringList listed;
    // Folders get a slash here so that one comparison covers both the order and the kind of each
    // entry.
    for (const FolderEntry &e : ListFolderEntries(dir.path() + "/"))
        listed << e.name + (e.isFolder ? "/" : "");
    const QStringList expected{
        ".Hidden Folder/", "link to folder/",    "Sub A/", "z/", ".hidden", "a.txt", "b.mp4",
        "broken link",     "film \"$(x)\" ü.mkv"};
    QCOMPARE(listed, expected);
}

void TestAppCore::naturalNameOrder_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("expected"); // folders with a trailing "/"
    QStringList v;
    // Numbers are padded to two digits, giving v01.mp4 to v21.mp4, so the list is already in the
    // expected order.
    for (int i = 1; i <= 21; ++i)
        v << QString("v%1.mp4").arg(i, 2, 10, QLatin1Char('0'));
    QStringList expectedV = v;
    // The hash order of the file system gave v04, v13, v14, v05 ...
    QTest::newRow("v01 to v21") << v << QStringList() << expectedV;
    // Runs of digits compare as numbers, so 2 comes before 10. file2 and file02 have the same
    // value, and the one without the leading zero goes first.
    QTest::newRow("numbers by value")
        << QStringList{"file10.mp4", "file2.mp4", "file1.mp4", "file100.mp4", "file02.mp4"}
        << QStringList()
        << QStringList{"file1.mp4", "file2.mp4", "file02.mp4", "file10.mp4", "file100.mp4"};
    QTest::newRow("case ignored") << QStringList{"b.mkv", "B2.mkv", "a.mkv", "A1.mkv", "C.mkv"}
                                  << QStringList()
                                  << QStringList{"a.mkv", "A1.mkv", "b.mkv", "B2.mkv", "C.mkv"};
    QTest::newRow("folders first")
        << QStringList{"a.mp4", "Z.mp4"} << QStringList{"z dir", "B dir", "a10", "a9"}
        << QStringList{"a9/", "a10/", "B dir/", "z dir/", "a.mp4", "Z.mp4"};
    // Twenty nines are more than an unsigned 64-bit integer can hold (about 1.8 times 10 to the
    // 19th), so the digits cannot be compared by converting them to such a number.
    QTest::newRow("long numbers") << QStringList{"x99999999999999999999.mp4",
                                                 "x100000000000000000000.mp4", "x5.mp4"}
                                  << QStringList()
                                  << QStringList{"x5.mp4", "x99999999999999999999.mp4",
                                                 "x100000000000000000000.mp4"};
}

// Entries are created in the jumbled order of the row and read back through the real file system,
// so the expected order has to come from the listing itself.
void TestAppCore::naturalNameOrder()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, folders);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    for (const QString &name : names)
        QVERIFY(WriteFile(dir.filePath(name), ""));
    for (const QString &name : folders)
        QVERIFY(QDir(dir.path()).mkdir(name));
    QStringList listed;
    for (const FolderEntry &e : ListFolderEntries(dir.path() + "/"))
        listed << e.name + (e.isFolder ? "/" : "");
    QCOMPARE(listed, expected);
}

void TestAppCore::unreadableFolderListsEmpty()
{
    // Root reads every folder, so the listing runs in a child that gives up root first.
    QTemporaryDir dir;
    const QString locked = dir.filePath("locked");
    QDir().mkdir(locked);
    WriteFile(locked + "/secret.mp4", "");
    ::chmod(QFile::encodeName(locked).constData(), 0);
    const pid_t child = ::fork();
    // The child reports through its exit code: 0 for an empty listing, 1 for entries found, 2 for
    // an exception, 3 if root could not be given up. It leaves by _exit, which runs no
    // destructors; otherwise its copy of the temporary folder object would delete the folder the
    // parent still uses.
    if (child == 0) {
        // The group is changed first, because after setuid the process no longer has the right to
        // change it.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        try {
            CheckFolderListable(locked + "/"); // a folder that may not be read lists as empty
            ::_exit(ListFolderEntries(locked + "/").empty() ? 0 : 1);
        } catch (...) {
            ::_exit(2);
        }
    }
    // The child is collected and the folder's permissions are restored before any check, so the
    // temporary folder can be removed even when a check fails.
    int status = 0;
    ::waitpid(child, &status, 0);
    ::chmod(QFile::encodeName(locked).constData(), 0755);
    // The exit code means something only if the child ended normally and was not killed by a
    // signal, so that is checked first.
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

// A folder counts as 0 bytes and a missing path as -1, so callers can tell a path that is not
// there from one without content.
void TestAppCore::fileSizeOfPath()
{
    QTemporaryDir dir;
    WriteFile(dir.filePath("f"), QByteArray(1536, 'x'));
    QCOMPARE(FileSizeOfPath(dir.filePath("f")), qint64(1536));
    QCOMPARE(FileSizeOfPath(dir.path()), qint64(0));
    QCOMPARE(FileSizeOfPath(dir.filePath("missing")), qint64(-1));
}

// Each row pairs the bytes of a name on disk with the text shown for it. Bytes that are not valid
// UTF-8 are shown as the Latin-1 character of the same value, so E9 becomes é; those from 80 to 9F
// are control codes there and show as U+FFFD.
void TestAppCore::filePathBytesRoundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("readable");
    QTest::newRow("ascii") << QByteArray("/v/a b.mp4") << "/v/a b.mp4";
    QTest::newRow("utf-8") << QByteArray("/v/caf\xC3\xA9.mp4") << "/v/café.mp4";
    QTest::newRow("latin-1 byte") << QByteArray("/v/caf\xE9.mp4") << "/v/café.mp4";
    QTest::newRow("other latin-1 byte") << QByteArray("/v/caf\xE8.mp4") << "/v/cafè.mp4";
    QTest::newRow("control byte") << QByteArray("/v/bad\x85.mp4") << "/v/bad\uFFFD.mp4";
    QTest::newRow("cut sequence") << QByteArray("/v/\xE6\x98.mp4") << "/v/æ\uFFFD.mp4";
    // C0 AF is a forbidden long form of "/". A lenient decoder would turn it into a separator and
    // so point to a different path.
    QTest::newRow("overlong slash") << QByteArray("/v/\xC0\xAF.mp4") << "/v/À¯.mp4";
    QTest::newRow("surrogate") << QByteArray("/v/\xED\xA0\x80") << "/v/í\u00A0\uFFFD";
    // This shows the same text as the "control byte" row although the bytes differ. The readable
    // form is therefore for display only; opening a file needs the path that still carries the
    // bytes.
    QTest::newRow("real U+FFFD") << QByteArray("/v/bad\xEF\xBF\xBD.mp4") << "/v/bad\uFFFD.mp4";
    // A valid name holding the characters that stand for raw bytes stays itself.
    QTest::newRow("private-use letters")
        << QByteArray("/v/\xEE\xBE\x80\xEE\xBF\xBF.mp4") << "/v/î¾\uFFFDî¿¿.mp4";
    QTest::newRow("four bytes") << QByteArray("/v/\xF0\x9F\x8E\xAC.mp4") << "/v/🎬.mp4";
}

// Takes the bytes to a path and back, then to a file URL and back. Both ways must return exactly
// what went in, whether or not the name is valid UTF-8.
void TestAppCore::filePathBytesRoundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, readable);
    const QString path = FilePathFromBytes(bytes);
    QCOMPARE(FilePathToBytes(path), bytes);
    QCOMPARE(ReadableFilePath(path), readable);
    // A path carries raw bytes when decoding and encoding it as UTF-8 would change it. The same
    // holds for names with EE BE or EE BF, which begin the characters U+EF80 to U+EFFF: these
    // stand for raw bytes inside a path, so real ones are carried byte by byte as well.
    QCOMPARE(HasRawBytes(path), QString::fromUtf8(bytes).toUtf8() != bytes ||
                                    bytes.contains("\xEE\xBE") || bytes.contains("\xEE\xBF"));
    const QUrl url = FileUrlOfPath(path);
    QCOMPARE(url.scheme(), QString("file"));
    QCOMPARE(PathOfFileUrl(url), path);
    QCOMPARE(QByteArray::fromPercentEncoding(url.toEncoded().mid(7)), bytes);
}

void TestAppCore::namesThatAreNotUtf8ReachTheirOwnFile()
{
    // "caf\xE9" and "caf\xE8" used to become one path "caf\uFFFD", and "bad\xFE" the path of
    // a file really named "bad\uFFFD".
    QTemporaryDir dir;
    // The folder name has a byte that is not UTF-8 as well, so each lookup below depends on both
    // parts of the path being carried correctly. Folder and files are made with system calls,
    // which take the bytes as they are.
    const QByteArray folder = QFile::encodeName(dir.path()) + "/old \xC4isk";
    QCOMPARE(::mkdir(folder.constData(), 0700), 0);
    const QList<QByteArray> names{"caf\xE9.mp4", "caf\xE8.mp4", "bad\xFE.mp4",
                                  "bad\xEF\xBF\xBD.mp4"};
    for (int i = 0; i < names.size(); ++i) {
        const int fd = ::open((folder + '/' + names[i]).constData(), O_CREAT | O_WRONLY, 0600);
        QVERIFY(fd >= 0);
        // The files get 1, 2, 3 and 4 bytes in the order of the list, so the size alone tells
        // later which file a path has really reached.
        QCOMPARE(::write(fd, QByteArray(i + 1, 'x').constData(), size_t(i + 1)), ssize_t(i + 1));
        ::close(fd);
    }
    const QString folderPath = FilePathFromBytes(folder) + "/";
    QCOMPARE(KindOfPath(folderPath), PathKind::Folder);
    const std::vector<FolderEntry> entries = ListFolderEntries(folderPath);
    QCOMPARE(int(entries.size()), 4);
    // Collects the names as strings. Two files whose names fell together into one string would
    // leave fewer than four in the set.
    QSet<QString> seen;
    for (const FolderEntry &e : entries) {
        seen.insert(e.name);
        const QByteArray bytes = FilePathToBytes(e.name);
        const qsizetype at = names.indexOf(bytes);
        QVERIFY2(at >= 0, bytes.constData());
        // The place in the list plus one is the size written above. A path leading to a
        // neighbouring file, or to none, gives another number.
        QCOMPARE(FileSizeOfPath(folderPath + e.name), qint64(at + 1));
        QCOMPARE(KindOfPath(folderPath + e.name), PathKind::Other);
    }
    QCOMPARE(seen.size(), 4);
    // Qt's own removal of the temporary folder cannot name these files.
    for (const QByteArray &name : names)
        ::unlink((folder + '/' + name).constData());
    ::rmdir(folder.constData());
}

void TestAppCore::settingsUpdateKeepsOtherCopiesKeys()
{
    // Two copies of the program share settings.ini: each changes only its own keys.
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    WriteFile(path, "[Settings]\r\nVideoNo=3\r\nThumbnailSize=128\r\n");
    IniStore mine(path);
    IniStore other(path);
    other.WriteInteger("Settings", "VideoNo", 9);
    other.WriteString("Settings", "ThumbnailSize", "200");
    other.UpdateFile();
    // This store was loaded when VideoNo was 3 and the size 128. The update reads the file again
    // and puts only the two given keys on top, so the other copy's 9 and 200 stay.
    UpdateSettingsKeys(mine, {{"SortBy", "Size"}, {"ShowHidden", "0"}});
    QCOMPARE(ReadFile(path), QByteArray("\xEF\xBB\xBF[Settings]\r\nVideoNo=9\r\nThumbnailSize=200"
                                        "\r\nSortBy=Size\r\nShowHidden=0\r\n\r\n"));
    // The store now holds what the file holds.
    QCOMPARE(mine.ReadInteger("Settings", "VideoNo", 0), 9);
    QCOMPARE(mine.ReadString("Settings", "SortBy", ""), QString("Size"));
    // ShowHidden is not passed this time and must keep the value from the update before.
    UpdateSettingsKeys(mine, {{"SortBy", "Type"}});
    QCOMPARE(IniStore(path).ReadString("Settings", "SortBy", ""), QString("Type"));
    QCOMPARE(IniStore(path).ReadString("Settings", "ShowHidden", ""), QString("0"));
}

void TestAppCore::settingsUpdateWaitsForTheLock()
{
    // While another copy holds the data folder's lock, its write lands before this one reads.
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    // Loaded while no file exists, so the store knows nothing of VideoNo. The 12 in the result can
    // only come from reading the file again during the update.
    IniStore mine(path);
    // The lock is taken before the thread starts. Whenever the thread gets to run, its update
    // cannot go past the lock until the file below has been written and the lock released.
    auto held = std::make_unique<DataFolderLock>(dir.path() + u'/');
    std::thread update([&mine] { UpdateSettingsKeys(mine, {{"LastFolder", "/films/"}}); });
    WriteFile(path, "[Settings]\r\nVideoNo=12\r\n");
    held.reset();
    update.join();
    const IniStore stored(path);
    QCOMPARE(stored.ReadInteger("Settings", "VideoNo", 0), 12);
    QCOMPARE(stored.ReadString("Settings", "LastFolder", ""), QString("/films/"));
}

// When the file cannot be read, the update falls back on what the store has in memory. VideoNo=5
// was never saved by this store, yet it ends up in the new file next to SortReverse. With a
// readable file the file's values would win, as settingsUpdateKeepsOtherCopiesKeys shows.
void TestAppCore::settingsUpdateOverUnreadableFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    IniStore mine(path);
    mine.WriteInteger("Settings", "VideoNo", 5);
    WriteFile(path, "[Settings]\r\nVideoNo=\xFF\xFE\r\n");
    UpdateSettingsKeys(mine, {{"SortReverse", "1"}});
    const IniStore stored(path);
    QCOMPARE(stored.ReadInteger("Settings", "VideoNo", 0), 5);
    QCOMPARE(stored.ReadString("Settings", "SortReverse", ""), QString("1"));
}

void TestAppCore::listingWithFacts()
{
    QTemporaryDir dir;
    WriteFile(dir.filePath("b.mp4"), QByteArray(300, 'b'));
    WriteFile(dir.filePath("a.txt"), QByteArray(7, 'a'));
    QDir(dir.path()).mkdir("sub");
    QVERIFY(QFile::link(dir.filePath("gone"), dir.filePath("dangling")));
    // The time is set through the open file after its content was written, since writing would
    // move it again. 1500000000 seconds are expected back as 1500000000000 milliseconds.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1500000000);
    QFile b(dir.filePath("b.mp4"));
    QVERIFY(b.open(QIODevice::ReadWrite) && b.setFileTime(when, QFileDevice::FileModificationTime));
    b.close();
    // The second argument asks for size and time of each entry. The folder still reports a size of
    // 0.
    const auto entries = ListFolderEntries(dir.path() + "/", true);
    QCOMPARE(entries.size(), size_t(4));
    QCOMPARE(entries[0].name, QString("sub"));
    QVERIFY(entries[0].isFolder);
    QCOMPARE(entries[0].size, 0);
    QCOMPARE(entries[1].name, QString("a.txt"));
    QCOMPARE(entries[1].size, 7);
    QCOMPARE(entries[2].name, QString("b.mp4"));
    QCOMPARE(entries[2].size, 300);
    QCOMPARE(entries[2].modifiedMs, 1500000000000LL);
    QCOMPARE(entries[3].name, QString("dangling")); // a link whose target is gone is a file
    QVERIFY(!entries[3].isFolder);
    // Both start at -1, so the values compared below must have been set by the call.
    qint64 size = -1, modified = -1;
    ReadEntryFacts(dir.filePath("b.mp4"), size, modified);
    QCOMPARE(size, 300);
    QCOMPARE(modified, 1500000000000LL);
    // Without facts asked for, none are read.
    QCOMPARE(ListFolderEntries(dir.path() + "/")[2].size, 0);
}

// Folders stay ahead of files in both directions; reversing turns the order round inside each of
// the two groups. Entries that tie on the key are ordered by name, and reversing turns the ties
// round too: .hidden and noext share their size and time and swap places in the reversed rows.
void TestAppCore::folderOrder_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("reverse");
    QTest::addColumn<QStringList>("expected");
    // Entries: name, folder, size, time (below).
    QTest::newRow("name") << int(SortKey::Name) << false
                          << QStringList{"dir2",  "Dir10",  ".hidden", "a.MP4",
                                         "b.txt", "c9.mkv", "c10.mkv", "noext"};
    QTest::newRow("name reversed")
        << int(SortKey::Name) << true
        << QStringList{"Dir10", "dir2", "noext", "c10.mkv", "c9.mkv", "b.txt", "a.MP4", ".hidden"};
    QTest::newRow("date modified")
        << int(SortKey::Modified) << false
        << QStringList{"Dir10", "dir2", "c9.mkv", "b.txt", ".hidden", "noext", "a.MP4", "c10.mkv"};
    QTest::newRow("date modified reversed")
        << int(SortKey::Modified) << true
        << QStringList{"dir2", "Dir10", "c10.mkv", "a.MP4", "noext", ".hidden", "b.txt", "c9.mkv"};
    QTest::newRow("size, ties by name")
        << int(SortKey::Size) << false
        << QStringList{"dir2", "Dir10", ".hidden", "noext", "b.txt", "c9.mkv", "a.MP4", "c10.mkv"};
    QTest::newRow("size reversed")
        << int(SortKey::Size) << true
        << QStringList{"Dir10", "dir2", "c10.mkv", "a.MP4", "c9.mkv", "b.txt", "noext", ".hidden"};
    // A name such as .hidden counts as having no type here and sorts with noext, ahead of the
    // files that have one. "MP4" falls between "mkv" and "txt" because case is ignored.
    QTest::newRow("type: none first, case ignored")
        << int(SortKey::Type) << false
        << QStringList{"dir2", "Dir10", ".hidden", "noext", "c9.mkv", "c10.mkv", "a.MP4", "b.txt"};
    QTest::newRow("type reversed")
        << int(SortKey::Type) << true
        << QStringList{"Dir10", "dir2", "b.txt", "a.MP4", "c10.mkv", "c9.mkv", "noext", ".hidden"};
}

void TestAppCore::folderOrder()
{
    QFETCH(int, key);
    QFETCH(bool, reverse);
    QFETCH(QStringList, expected);
    // The fields are name, folder, size and time. The order given here matches none of the
    // expected rows, so returning the entries untouched cannot pass.
    const std::vector<SortableEntry> entries = {
        {"c10.mkv", false, 900, 5000}, {"Dir10", true, 0, 100},    {"a.MP4", false, 500, 4000},
        {"b.txt", false, 20, 2000},    {"dir2", true, 0, 900},     {"noext", false, 10, 3000},
        {".hidden", false, 10, 3000},  {"c9.mkv", false, 30, 1000}};
    QStringList names;
    // FolderOrderOf returns positions in the given entries and leaves the entries where they are,
    // so each position is looked up to get its name.
    for (qsizetype i : FolderOrderOf(entries, FolderSort{SortKey(key), reverse}))
        names << entries[size_t(i)].name;
    QCOMPARE(names, expected);
    // The text form of each key must lead back to the same key, even when its case was changed.
    QCOMPARE(SortKeyFromText(SortKeyText(SortKey(key)).toLower()), SortKey(key));
}

void TestAppCore::folderOrderOfManyNames()
{
    // Every entry comes out once, folders first, whatever the key.
    std::vector<SortableEntry> entries;
    // Every tenth entry is a folder, 500 in all. The sizes repeat, each of the 1000 values
    // occurring five times, so there are many ties, and with only seven extensions the type order
    // depends largely on the name order.
    for (int i = 0; i < 5000; ++i)
        entries.push_back({QStringLiteral("f%1.%2").arg(i).arg(i % 7), i % 10 == 0,
                           qint64((i * 7919) % 1000), qint64((i * 104729) % 5000)});
    // The entries in name order, as needed for the shortcut tested below: told that its input is
    // already sorted by name, FolderOrderOf must give the same result as when it sorts by name
    // itself.
    std::vector<SortableEntry> listed; // as a listing gives them
    for (qsizetype i : FolderOrderOf(entries, {}))
        listed.push_back(entries[size_t(i)]);
    for (SortKey key : {SortKey::Name, SortKey::Modified, SortKey::Size, SortKey::Type}) {
        // A listing's own order stands in for the name order.
        QCOMPARE(FolderOrderOf(listed, {key, false}, true), FolderOrderOf(listed, {key, false}));
        const std::vector<qsizetype> order = FolderOrderOf(entries, {key, true});
        QCOMPARE(order.size(), entries.size());
        // Marks the positions already returned. As the result has as many positions as there are
        // entries and none comes twice, none can be missing.
        std::vector<char> seen(entries.size(), 0);
        for (size_t i = 0; i < order.size(); ++i) {
            QVERIFY(!seen[size_t(order[i])]);
            seen[size_t(order[i])] = 1;
            // The first 500 places must hold the 500 folders, although the order is reversed here.
            QCOMPARE(entries[size_t(order[i])].isFolder, i < 500);
        }
    }
}

// A filter matches anywhere in the name: "day cl" is found across the blank in "Holiday Clip.MP4".
// Case is ignored beyond ASCII too, and an empty filter lets the name through.
void TestAppCore::entryFilterAndHiddenNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("matches");
    QTest::newRow("empty filter") << "clip.mp4"
                                  << "" << true;
    QTest::newRow("inside, case ignored") << "Holiday Clip.MP4"
                                          << "day cl" << true;
    QTest::newRow("non-ASCII case") << "ÜBER.mkv"
                                    << "über" << true;
    QTest::newRow("not there") << "clip.mp4"
                               << "mkv" << false;
}

void TestAppCore::entryFilterAndHiddenNames()
{
    QFETCH(QString, name);
    QFETCH(QString, filter);
    QFETCH(bool, matches);
    QCOMPARE(NameMatchesFilter(name, filter), matches);
    QVERIFY(IsHiddenEntryName(".cache"));
    QVERIFY(!IsHiddenEntryName("clip.mp4"));
}

void TestAppCore::folderHistory()
{
    FolderHistory history;
    QVERIFY(!history.CanGoBack() && !history.CanGoForward());
    history.Visit("/a/");
    history.Visit("/a/b/");
    history.Visit("/a/b/"); // listed again: no new step
    history.Visit("/c/");
    QCOMPARE(history.BackTarget(), QString("/a/b/"));
    // The history holds /a/, /a/b/ and /c/ at this point, with /c/ current. Two steps back lead to
    // /a/, where there is nothing further back, and nothing is dropped on the way.
    history.Step(-1);
    history.Step(-1);
    QCOMPARE(history.Current(), QString("/a/"));
    QVERIFY(!history.CanGoBack());
    QCOMPARE(history.ForwardTarget(), QString("/a/b/"));
    history.Step(1);
    // The step forward has led to /a/b/, so /c/ still lies ahead. Visiting /d/ replaces it and
    // leaves /a/, /a/b/ and /d/.
    history.Visit("/d/"); // a new folder drops what lay ahead
    QVERIFY(!history.CanGoForward());
    QCOMPARE(history.BackTarget(), QString("/a/b/"));
    for (int i = 0; i < 150; ++i)
        history.Visit(QStringLiteral("/n%1/").arg(i));
    int steps = 0;
    while (history.CanGoBack()) {
        history.Step(-1);
        ++steps;
    }
    // After 150 more visits only 99 steps back are possible, so 100 folders are kept, the current
    // one included, and the oldest are dropped.
    QCOMPARE(steps, 99);
}

// The title is the last part of the path, with or without a slash at the end. The root has no such
// part and is shown as "/".
void TestAppCore::folderTitleName_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::newRow("folder") << "/home/u/Films/"
                            << "Films";
    QTest::newRow("without trailing slash") << "/home/u/Films"
                                            << "Films";
    QTest::newRow("root") << "/"
                          << "/";
}

void TestAppCore::folderTitleName()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QCOMPARE(FolderTitleName(folder), name);
}

// Runs with a QCoreApplication, so the tests need no display and must not create widgets. The moc
// output is included after it because the class with Q_OBJECT is declared in this source and not
// in a header.
QTEST_GUILESS_MAIN(TestAppCore)
#include "test_core.moc"
