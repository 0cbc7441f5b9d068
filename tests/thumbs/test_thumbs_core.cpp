// The command runner, the frame capture and the thumbnail index, without a window.
#include <sys/stat.h>

#include <QtTest>

#include "core/apperror.h"
#include "core/appglobals.h"
#include "core/filepath.h"
#include "tests/common/testsupport.h"
#include "tests/thumbs/thumbsfixtures.h"
#include "thumbs/captureframe.h"
#include "thumbs/runcommand.h"
#include "thumbs/thumbnailindex.h"
#include "thumbs/videoinfo.h"

using namespace ThumbsFixtures;

// Checks how the tool is found, started, fed and ended, how a frame becomes a square PNG, and how
// the index of paths and picture numbers is read, changed, purged and written. One sample video is
// made up front, and each test row then gets an empty work folder and a program folder with no
// ffmpeg in it. A test that wants to see the tool's side puts a shell script or a recording
// wrapper there, which the runner finds before the one on PATH; the others reach the real ffmpeg.
// Captures are judged by the returned text ("OK" or empty) together with the PNG on disk. Index
// tests need no tool: they set lines or write a file, call the index, and compare its lines, its
// lookups and the pictures left in the folder.
class TestThumbsCore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    // Qt Test pairs a slot with the one of the same name plus _data, which fills the rows its
    // QFETCH calls read. Renaming one of a pair without the other leaves the test with no rows.
    void captureTimeText_data();
    void captureTimeText();
    void captureArgumentsAreExact();
    void wholeNumbers_data();
    void wholeNumbers();

    void toolBesideProgramComesFirst();
    void toolGetsArgumentsWithoutShell();
    void toolRunsInProgramFolderWithNullInput();
    void toolGetsMallocSettings_data();
    void toolGetsMallocSettings();
    void talkativeToolCompletes();
    void toolThatStandsStillIsEnded_data();
    void toolThatStandsStillIsEnded();
    void missingToolReturnsAtOnce();

    void captureMakesSquarePng_data();
    void captureMakesSquarePng();
    void captureFailuresLeaveNoPng_data();
    void captureFailuresLeaveNoPng();
    void captureSkipsFifo();
    void captureSizeThatIsNoNumber();
    void captureReadsOnlyTheGivenFile_data();
    void captureReadsOnlyTheGivenFile();
    void captureTakesEverySupportedContainer_data();
    void captureTakesEverySupportedContainer();
    void captureAtFiveMinutesMatchesDecodedFrame();
    void captureKeepsDisplayShape_data();
    void captureKeepsDisplayShape();

    void indexLoadsAndSavesByteForByte();
    void indexFirstMatchCountsAndCaseMatters();
    void indexRemoveDeletesEveryEntry();
    void indexPurgeKeepsNewest1000();
    void indexPurgeKeepsListedPathsAndDeletesDroppedPictures_data();
    void indexPurgeKeepsListedPathsAndDeletesDroppedPictures();
    void indexNumberPartNeverEscapesFolder();
    void indexFallbackDecoding_data();
    void indexFallbackDecoding();
    void indexSaveFailureThrows();
    void indexDropsUnreadableLinesAlone_data();
    void indexDropsUnreadableLinesAlone();
    void indexSparesPicturesOtherLinesName_data();
    void indexSparesPicturesOtherLinesName();
    void indexHoldsEveryName_data();
    void indexHoldsEveryName();
    void indexEncodedLinesLeaveOldLinesAlone();

private:
    QString m_program; // the program folder
    QString m_work;    // a fresh folder per test
    QString m_sample;  // a 2 s video shared by the capture tests
    // Qt Test calls init() for each data row, so this counts rows rather than test functions.
    int m_testNo = 0;
};

// A failure here stops the whole class: Qt Test runs no test function once initTestCase() has
// failed. That suits the capture tests, which all lean on a working ffmpeg or on the sample made
// here.
void TestThumbsCore::initTestCase()
{
    InitTestEnvironment();
    QVERIFY(!RealFfmpeg().isEmpty());
    m_program = TestRoot() + QStringLiteral("/program");
    m_sample = TestRoot() + QStringLiteral("/sample.mp4");
    QVERIFY(MakeVideo(m_sample, 2, QStringLiteral("320x180")));
}

// The counter goes up before it is used, so the first row works in work1, and no row can see
// pictures or logs of another. PATH is not reset here: a test that changes it puts it back itself.
void TestThumbsCore::init()
{
    m_work = TestRoot() + QStringLiteral("/work%1").arg(++m_testNo);
    QVERIFY(QDir().mkpath(m_work));
    // The program folder is shared by all rows, so a script an earlier row put there would still
    // be found first. The result is ignored because there is often nothing to remove.
    QFile::remove(m_program + QStringLiteral("/ffmpeg"));
    SetProgramFolder(m_program);
}

// Seconds go in as text and come out as hours, minutes and seconds. For 9999: 2 hours take 7200,
// 46 minutes take 2760, and 39 seconds are left, giving 02:46:39. Text that is no number counts as
// 0.
void TestThumbsCore::captureTimeText_data()
{
    QTest::addColumn<QString>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << "0"
                       << "00:00:00";
    QTest::newRow("59") << "59"
                        << "00:00:59";
    QTest::newRow("60") << "60"
                        << "00:01:00";
    QTest::newRow("75") << "75"
                        << "00:01:15";
    QTest::newRow("3600") << "3600"
                          << "01:00:00";
    QTest::newRow("9999") << "9999"
                          << "02:46:39";
    QTest::newRow("not a number") << "abc"
                                  << "00:00:00";
    QTest::newRow("empty") << ""
                           << "00:00:00";
    // A negative time is not turned into 0. C++ division truncates towards zero, so -5 gives 0
    // hours, 0 minutes and a remainder of -5. captureFailuresLeaveNoPng sends the same value
    // through a real capture and gets no picture.
    QTest::newRow("negative") << "-5"
                              << "00:00:-5";
    // Hours are not folded into days or cut to two digits: 360000 / 3600 is 100, and the field
    // grows to three digits.
    QTest::newRow("100 hours") << "360000"
                               << "100:00:00";
}

void TestThumbsCore::captureTimeText()
{
    QFETCH(QString, seconds);
    QFETCH(QString, text);
    QCOMPARE(CaptureTimeText(seconds), text);
}

// The list is compared whole because position carries meaning for ffmpeg: an option applies to the
// next file named after it. Hence "-threads 1" stands twice, before the input for the decoder and
// before the output for the encoder, and "-ss" before "-i" seeks in the input.
void TestThumbsCore::captureArgumentsAreExact()
{
    const QStringList expected{"-nostdin",
                               "-hide_banner",
                               "-nostats",
                               "-loglevel",
                               "level+info",
                               "-y",
                               "-filter_threads",
                               "1",
                               "-threads",
                               "1",
                               "-protocol_whitelist",
                               "file",
                               "-format_whitelist",
                               CaptureInputRestrictions().at(3),
                               "-ss",
                               "00:01:15",
                               "-i",
                               "/v/-a.mp4",
                               "-map",
                               "0:V:0",
                               "-vframes",
                               "1",
                               "-vf",
                               ThumbnailFilter("200"),
                               "-c:v",
                               "png",
                               "-threads",
                               "1",
                               "-update",
                               "1",
                               "/d/temp/42.png"};
    // The time 75 must arrive as 00:01:15, the form CaptureTimeText gives. The video's name begins
    // with a dash, but as part of a full path it cannot be read as an option.
    QCOMPARE(CaptureFrameArguments("/v/-a.mp4", "/d/temp/42.png", "75", "200"), expected);
    // At the default time the input is read for 30 s at most, its key frames alone read and
    // decoded, and the filter looks for a real frame first.
    const QStringList atZero = CaptureFrameArguments("/v/-a.mp4", "/d/temp/42.png", "0", "200");
    // The window of 14 is 8 arguments for threads, key frames and the 30 s limit, 4 input
    // restrictions, and 2 for the input itself. It starts right after the tool options and reaches
    // the video, so it also proves that no "-ss" is passed at time 0.
    QCOMPARE(atZero.mid(CaptureToolOptions().size(), 14),
             QStringList({"-threads", "1", "-skip_frame", "nokey", "-discard", "nokey", "-t",
                          "30"}) +
                 CaptureInputRestrictions() + QStringList({"-i", "/v/-a.mp4"}));
    // A filter chain runs from left to right, so the frame is chosen before it is scaled and
    // padded. The other order would scale frames that are then thrown away.
    QCOMPARE(atZero.at(atZero.indexOf("-vf") + 1),
             FirstRealFrameFilter() + u',' + ThumbnailFilter("200"));
    // A first look at the first key frame alone decodes every frame as it comes: the decoder
    // gives its first frame without reading on to the next key frame.
    QCOMPARE(CaptureInputArguments("/v/-a.mp4", "0", FrameSearch::FirstKeyFrame),
             QStringList({"-threads", "1", "-t", "30"}) + CaptureInputRestrictions() +
                 QStringList({"-i", "/v/-a.mp4"}));
    // The same picture request with the other search: the input arguments lose the key frame
    // options, and the filter in front of the scaling changes with them.
    const QStringList first =
        CapturePictureArguments(0, "/d/temp/42.png", "200", "0", FrameSearch::FirstKeyFrame);
    QCOMPARE(first.at(first.indexOf("-vf") + 1),
             FirstKeyFrameIfRealFilter() + u',' + ThumbnailFilter("200"));
    // A chosen time is the same in either search.
    QCOMPARE(CaptureInputArguments("/v/-a.mp4", "75", FrameSearch::FirstKeyFrame),
             CaptureInputArguments("/v/-a.mp4", "75", FrameSearch::KeyFrames));
}

// The fallback in the test is -1, so each row expecting -1 means "refused"; the signed row uses -5
// to keep a number that was read apart from the fallback. Leading blanks are accepted and trailing
// ones are not. The last row is the largest 32-bit int, still taken, while 99999999999 does not
// fit and is refused.
void TestThumbsCore::wholeNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "128" << 128;
    QTest::newRow("leading blanks") << "  7" << 7;
    QTest::newRow("sign") << "-5" << -5;
    QTest::newRow("plus") << "+5" << 5;
    QTest::newRow("letters") << "abc" << -1;
    QTest::newRow("trailing blank") << "7 " << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("too large") << "99999999999" << -1;
    QTest::newRow("largest") << "2147483647" << 2147483647;
}

void TestThumbsCore::wholeNumbers()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(WholeNumberOr(text, -1), value);
}

// The same call is made twice with only the program folder changed in between. First there is no
// ffmpeg beside the program, so the one on PATH writes "path"; then a second script is put beside
// it, and the mark must read "beside".
void TestThumbsCore::toolBesideProgramComesFirst()
{
    const QString pathDir = m_work + QStringLiteral("/bin");
    const QString mark = m_work + QStringLiteral("/who");
    QVERIFY(WriteScript(pathDir + QStringLiteral("/ffmpeg"),
                        QStringLiteral("echo path > %1\n").arg(ShellQuoted(mark))));
    const QByteArray oldPath = qgetenv("PATH");
    // The folder is put in front of the old PATH, so this script wins over an installed ffmpeg
    // while other commands can still be found.
    qputenv("PATH", QFile::encodeName(pathDir) + ":" + oldPath);
    // A failed QCOMPARE or QVERIFY returns from the function at once. The guard still restores
    // PATH then, which later tests need to reach the real ffmpeg.
    auto restore = qScopeGuard([&] { qputenv("PATH", oldPath); });

    RunCommand(QStringLiteral("ffmpeg"), {}, m_program);
    QCOMPARE(ReadFile(mark), QByteArray("path\n"));

    // The new script writes to the same mark with ">", which replaces the old text, so "beside"
    // alone can be left if this one ran.
    QVERIFY(WriteScript(m_program + QStringLiteral("/ffmpeg"),
                        QStringLiteral("echo beside > %1\n").arg(ShellQuoted(mark))));
    RunCommand(QStringLiteral("ffmpeg"), {}, m_program);
    QCOMPARE(ReadFile(mark), QByteArray("beside\n"));
    QCOMPARE(FindTool(QStringLiteral("ffmpeg")), m_program + QStringLiteral("/ffmpeg"));
}

// Each name would create a file "pwned" if any part of the command line went through a shell. The
// recording tool notes the arguments it got and a real picture still has to come out, so the test
// covers both what was passed and what was made of it.
void TestThumbsCore::toolGetsArgumentsWithoutShell()
{
    const QString log = m_work + QStringLiteral("/calls");
    QVERIFY(WriteRecordingTool(m_program + QStringLiteral("/ffmpeg"), log));
    // One folder name gathers quotes, a command substitution, something like an option, the %d
    // that ffmpeg reads as a picture number, a protocol prefix and non-ASCII letters, so every
    // video path below carries them all.
    const QString folder = m_work + QStringLiteral("/a \"b\" $(touch pwned) -c %d http: ünï");
    const QStringList names{QStringLiteral("a\"; touch pwned; \".mp4"),
                            QStringLiteral("$(touch pwned).mp4"), QStringLiteral("-rf.mp4"),
                            QStringLiteral("`touch pwned`.mp4")};
    for (const QString &name : names) {
        const QString video = folder + u'/' + name;
        // On the first pass the folder does not exist yet: the first copy fails, nothing is there,
        // and the last branch makes the folder and copies again. On later passes the first copy
        // succeeds. QFile::copy does not overwrite, hence the check for an existing file.
        QVERIFY(QFile::copy(m_sample, video) || QFile::exists(video) ||
                (QDir().mkpath(folder) && QFile::copy(m_sample, video)));
        // The output path holds a %d too. With "-update 1" ffmpeg takes the name as it stands
        // instead of as a numbered sequence, so the picture must appear under exactly this path.
        const QString png = m_work + QStringLiteral("/out %d/1.png");
        QDir().mkpath(QFileInfo(png).absolutePath());
        // All passes write to the same path. Without this a failed capture could be hidden by the
        // picture of the pass before.
        QFile::remove(png);
        QCOMPARE(CaptureFrame(video, png, QStringLiteral("0"), QStringLiteral("64")),
                 QStringLiteral("OK"));
        QCOMPARE(QImage(png).size(), QSize(64, 64));
        // Equality of the whole list shows that each path arrived as one argument, neither split
        // at blanks nor altered by quoting.
        QCOMPARE(RecordedCalls(log).constLast(),
                 CaptureFrameArguments(video, png, QStringLiteral("0"), QStringLiteral("64")));
    }
    // One tool run for each capture: four names, four calls.
    QCOMPARE(RecordedCalls(log).size(), names.size());
    // A stray "touch" would leave its file in its working directory, so the likely ones are looked
    // at: the program folder the tool runs in, the work folder and the video's folder.
    QVERIFY(!QFile::exists(m_program + QStringLiteral("/pwned")));
    QVERIFY(!QFile::exists(m_work + QStringLiteral("/pwned")));
    QVERIFY(!QFile::exists(folder + QStringLiteral("/pwned")));
}

// The script reports from the inside: pwd for its working directory, and the link behind
// descriptor 0 for its input. This needs Linux's /proc.
void TestThumbsCore::toolRunsInProgramFolderWithNullInput()
{
    const QString out = m_work + QStringLiteral("/env");
    QVERIFY(WriteScript(
        m_program + QStringLiteral("/ffmpeg"),
        QStringLiteral("{ pwd; readlink /proc/self/fd/0; } > %1\n").arg(ShellQuoted(out))));
    RunCommand(QStringLiteral("ffmpeg"), {}, m_program);
    // The expected folder is resolved first, since the test root may be reached through a symbolic
    // link while the tool reports the real path.
    QCOMPARE(QString::fromUtf8(ReadFile(out)),
             QFileInfo(m_program).canonicalFilePath() + QStringLiteral("\n/dev/null\n"));
}

// GLIBC_TUNABLES is a list of name=value pairs joined by colons. In the second row the user's
// arena_max=4 stands, so no arena_max=1 is added; the unrelated entry is carried along, and only
// the missing hugetlb setting is appended.
void TestThumbsCore::toolGetsMallocSettings_data()
{
    QTest::addColumn<QByteArray>("given"); // the program's GLIBC_TUNABLES; empty for none
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("none") << QByteArray()
                          << QByteArray("glibc.malloc.hugetlb=1:glibc.malloc.arena_max=1");
    QTest::newRow("the user's kept")
        << QByteArray("glibc.malloc.arena_max=4:glibc.malloc.check=0")
        << QByteArray("glibc.malloc.arena_max=4:glibc.malloc.check=0:glibc.malloc.hugetlb=1");
}

void TestThumbsCore::toolGetsMallocSettings()
{
    // The tool's heap: huge pages and one heap for all its threads, unless the user said
    // otherwise.
    QFETCH(QByteArray, given);
    QFETCH(QByteArray, expected);
    // qgetenv gives a null array for a variable that is not set, which is what lets the code below
    // choose between unsetting it again and writing the old value back.
    const QByteArray before = qgetenv("GLIBC_TUNABLES");
    if (given.isEmpty())
        qunsetenv("GLIBC_TUNABLES");
    else
        qputenv("GLIBC_TUNABLES", given);
    const QString out = m_work + QStringLiteral("/tunables");
    // printf without a newline makes the file hold the variable's bytes and nothing else, so it
    // can be compared as it is.
    QVERIFY(WriteScript(m_program + QStringLiteral("/ffmpeg"),
                        QStringLiteral("printf '%s' \"$GLIBC_TUNABLES\" > %1\n")
                            .arg(ShellQuoted(out))));
    RunCommand(QStringLiteral("ffmpeg"), {}, m_program);
    // The environment belongs to the whole test process, so it is put back before the comparison:
    // a failed QCOMPARE returns at once, and every tool started later would inherit the changed
    // value.
    if (before.isNull())
        qunsetenv("GLIBC_TUNABLES");
    else
        qputenv("GLIBC_TUNABLES", before);
    QCOMPARE(ReadFile(out), expected);
}

// The script writes 3,000,000 bytes to each stream, far more than a pipe holds (64 KiB by default
// on Linux). If the runner left either stream unread, head would block and the last line, which
// writes the mark, would not be reached.
void TestThumbsCore::talkativeToolCompletes()
{
    const QString mark = m_work + QStringLiteral("/done");
    QVERIFY(WriteScript(m_program + QStringLiteral("/ffmpeg"),
                        QStringLiteral("head -c 3000000 /dev/zero\n"
                                       "head -c 3000000 /dev/zero >&2\n"
                                       "echo done > %1\n")
                            .arg(ShellQuoted(mark))));
    RunCommand(QStringLiteral("ffmpeg"), {}, m_program);
    QCOMPARE(ReadFile(mark), QByteArray("done\n"));
}

// Three ways a tool can look quiet from outside. The "exec" in the first row leaves one sleeping
// process without a shell around it. In the last row the outer shell sleeps while its child uses
// the CPU, so judging the outer one alone would end a tool that works; the "exit 0" after it keeps
// that shell waiting instead of letting it turn into its last command.
void TestThumbsCore::toolThatStandsStillIsEnded_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("endsByItself");
    QTest::addColumn<bool>("endsIdle");
    // Blocked for good, as on a dead mount: ended long before the quiet limit.
    QTest::newRow("stands still") << "exec sleep 600\n" << false << true;
    // Busy without progress: only the quiet limit ends it.
    QTest::newRow("busy") << "while :; do :; done\n" << false << false;
    // A wrapper waiting on the tool it started, which works: the two are one tool.
    QTest::newRow("wrapper of a working tool")
        << "sh -c 'i=0; while [ $i -lt 150000 ]; do i=$((i+1)); done'\nexit 0\n" << true
        << false;
}

// The return value and result.endedByItself must agree, and endedIdle tells an end for standing
// still from an end by the quiet limit.
void TestThumbsCore::toolThatStandsStillIsEnded()
{
    QFETCH(QString, body);
    QFETCH(bool, endsByItself);
    QFETCH(bool, endsIdle);
    QVERIFY(WriteScript(m_program + QStringLiteral("/ffmpeg"), body));
    // Only the busy row should run into the quiet limit, so it alone gets the short one.
    const bool quietLimitWanted = !endsByItself && !endsIdle;
    CommandResult result;
    // The quiet limit is 1500 for the busy row and 100000 for the others. With a short limit
    // everywhere, the sleeping tool might be ended by it, and the row would no longer show that
    // standing still is noticed by itself.
    const bool ended = RunCommandWatched(QStringLiteral("ffmpeg"), {}, m_program, 120000,
                                         quietLimitWanted ? 1500 : 100000, 200, -1, {}, &result);
    QCOMPARE(ended, endsByItself);
    QCOMPARE(result.endedByItself, endsByItself);
    QCOMPARE(result.endedIdle, endsIdle);
}

// init() has removed the script beside the program and PATH now names only the empty work folder,
// so no ffmpeg can be found. CaptureFrame then answers with an empty text, as for other failures,
// and leaves no file.
void TestThumbsCore::missingToolReturnsAtOnce()
{
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(m_work));
    auto restore = qScopeGuard([&] { qputenv("PATH", oldPath); });
    const QString png = m_work + QStringLiteral("/1.png");
    QCOMPARE(CaptureFrame(m_sample, png, QStringLiteral("0"), QStringLiteral("128")), QString());
    QVERIFY(!QFile::exists(png));
}

// These are folder names: each row sends the odd text through both the video's path and the
// picture's. The last row varies the size instead, so that the square follows the number asked
// for.
void TestThumbsCore::captureMakesSquarePng_data()
{
    QTest::addColumn<QString>("folderName");
    QTest::addColumn<int>("size");
    QTest::newRow("spaces") << "with some spaces" << 128;
    QTest::newRow("double quotes") << "say \"cheese\"" << 128;
    QTest::newRow("command text") << "$(touch pwned)" << 128;
    QTest::newRow("leading dash") << "-y" << 128;
    QTest::newRow("percent d") << "clip%d" << 128;
    QTest::newRow("protocol") << "http:" << 128;
    QTest::newRow("non-ASCII") << "Ünïcødé 映画" << 128;
    QTest::newRow("wide video, size 200") << "wide" << 200;
}

// The time is 1, inside the 2 s sample, so this takes the path with "-ss" before the input. The
// tests with time 0 take the other one, with the search for a first real frame.
void TestThumbsCore::captureMakesSquarePng()
{
    QFETCH(QString, folderName);
    QFETCH(int, size);
    const QString folder = m_work + u'/' + folderName;
    QVERIFY(QDir().mkpath(folder));
    const QString video = folder + QStringLiteral("/clip.mp4");
    QVERIFY(QFile::copy(m_sample, video));
    const QString png = folder + QStringLiteral("/thumb.png");
    QCOMPARE(CaptureFrame(video, png, QStringLiteral("1"), QString::number(size)),
             QStringLiteral("OK"));
    // The sample is 320x180, yet the PNG must be square: the frame is fitted into the square and
    // the rest is padding, which captureKeepsDisplayShape measures.
    QCOMPARE(QImage(png).size(), QSize(size, size));
    QVERIFY(!QFile::exists(folder + QStringLiteral("/pwned")));
    QVERIFY(!QFile::exists(m_program + QStringLiteral("/pwned")));
}

// The first column is the file's name and also tells the test how to prepare it, so a new row
// needs a branch there unless the file is meant to be missing. For "frame past the end" the clip
// lasts 0.5 s and the frame at 5 s is asked for.
void TestThumbsCore::captureFailuresLeaveNoPng_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("time");
    QTest::newRow("zero bytes") << "empty.mp4"
                                << "0";
    QTest::newRow("text named .mkv") << "notes.mkv"
                                     << "0";
    QTest::newRow("mp4 cut in half") << "half.mp4"
                                     << "0";
    QTest::newRow("audio only") << "audio.mp4"
                                << "0";
    QTest::newRow("frame past the end") << "short.mp4"
                                        << "5";
    QTest::newRow("negative time") << "short.mp4"
                                   << "-5";
    QTest::newRow("missing file") << "gone.mp4"
                                  << "0";
    QTest::newRow("folder named .mp4") << "dir.mp4"
                                       << "0";
}

// Whatever the cause, the answer is an empty text and no file stays at the picture's path. The
// work folder is new for each row, so a PNG found at the end could only come from this capture.
void TestThumbsCore::captureFailuresLeaveNoPng()
{
    QFETCH(QString, kind);
    QFETCH(QString, time);
    const QString video = m_work + u'/' + kind;
    // "gone.mp4" matches no branch, which is how the missing file stays missing.
    if (kind == QLatin1String("empty.mp4")) {
        QVERIFY(WriteFile(video, QByteArray()));
    } else if (kind == QLatin1String("notes.mkv")) {
        QVERIFY(WriteFile(video, "These are notes, not a video.\n"));
    } else if (kind == QLatin1String("half.mp4")) {
        const QByteArray whole = ReadFile(m_sample);
        QVERIFY(WriteFile(video, whole.left(whole.size() / 2)));
    } else if (kind == QLatin1String("audio.mp4")) {
        QVERIFY(MakeAudioOnly(video));
    } else if (kind == QLatin1String("short.mp4")) {
        QVERIFY(MakeVideo(video, 0.5));
    } else if (kind == QLatin1String("dir.mp4")) {
        QVERIFY(QDir().mkpath(video));
    }
    const QString png = m_work + QStringLiteral("/out.png");
    QCOMPARE(CaptureFrame(video, png, time, QStringLiteral("128")), QString());
    QVERIFY(!QFile::exists(png));
}

void TestThumbsCore::captureSkipsFifo()
{
    // ffmpeg would block for good opening a FIFO that nobody writes to.
    const QString fifo = m_work + QStringLiteral("/pipe.mp4");
    // Opening a FIFO for reading blocks until a writer appears, so its type has to be found out
    // without opening it.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString log = m_work + QStringLiteral("/calls");
    QVERIFY(WriteRecordingTool(m_program + QStringLiteral("/ffmpeg"), log));
    const QString png = m_work + QStringLiteral("/out.png");
    QCOMPARE(CaptureFrame(fifo, png, QStringLiteral("0"), QStringLiteral("128")), QString());
    // An empty log shows that the tool was not started at all, rather than started and ended.
    QVERIFY(RecordedCalls(log).isEmpty());
    // A link to a regular video is a regular file once followed.
    const QString link = m_work + QStringLiteral("/link.mp4");
    QVERIFY(QFile::link(m_sample, link));
    // The counterpart: the same recording tool makes a picture here, so the empty log above was
    // not due to a tool that cannot run.
    QCOMPARE(CaptureFrame(link, png, QStringLiteral("0"), QStringLiteral("32")),
             QStringLiteral("OK"));
}

void TestThumbsCore::captureSizeThatIsNoNumber()
{
    // A size from settings.ini is taken unchecked; one that is no number must not turn into more
    // filter text for the tool.
    const QString log = m_work + QStringLiteral("/calls");
    QVERIFY(WriteRecordingTool(m_program + QStringLiteral("/ffmpeg"), log));
    const QString png = m_work + QStringLiteral("/out.png");
    // In an ffmpeg filter text a comma starts another filter, so this size would draw a box if it
    // were pasted in. It is refused as a whole; the leading 64 is not used.
    QCOMPARE(CaptureFrame(m_sample, png, QStringLiteral("0"), QStringLiteral("64,drawbox=c=red")),
             QString());
    QCOMPARE(CaptureFrame(m_sample, png, QStringLiteral("0"), QStringLiteral("big")), QString());
    // Both sizes are turned down before a tool is started.
    QVERIFY(RecordedCalls(log).isEmpty());
}

void TestThumbsCore::captureAtFiveMinutesMatchesDecodedFrame()
{
    // The time stands before the input: ffmpeg seeks, and the frame is the one that decoding the
    // whole way would give.
    const QString video = m_work + QStringLiteral("/long.mp4");
    // The clip runs 302 s, so the frame at 300 s lies 2 s before its end.
    QVERIFY(MakeVideo(video, 302, QStringLiteral("96x54"), 2));
    const QString png = m_work + QStringLiteral("/seek.png");
    QCOMPARE(CaptureFrame(video, png, QStringLiteral("300"), QStringLiteral("48")),
             QStringLiteral("OK"));
    const QString slow = m_work + QStringLiteral("/slow.png");
    QProcess process;
    // Here "-ss" stands after the input, which makes ffmpeg decode from the start and drop frames
    // until the time is reached. That is slow but does not depend on seeking, so it serves as the
    // reference. The filter and size match those of the capture above.
    process.start(RealFfmpeg(),
                  {"-nostdin", "-loglevel", "error", "-y", "-i", video, "-ss", "00:05:00",
                   "-vframes", "1", "-vf", ThumbnailFilter("48"), "-c:v", "png", slow});
    // The limit is given because QProcess waits only 30 s by default, and decoding the whole clip
    // may take longer on a slow machine.
    QVERIFY(process.waitForFinished(120000));
    // Both pictures are brought to one pixel format, so the comparison is about the colours and
    // not about how each PNG was stored.
    QCOMPARE(QImage(png).convertToFormat(QImage::Format_RGB32),
             QImage(slow).convertToFormat(QImage::Format_RGB32));
}

void TestThumbsCore::captureReadsOnlyTheGivenFile_data()
{
    // Text files named like videos that make the tool read another file: a small DASH manifest
    // named x.mp4 was shown with the frames of the local video its BaseURL named.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text"); // %1: the other video's path
    QTest::newRow("DASH manifest")
        << "x.mp4"
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" "
           "mediaPresentationDuration=\"PT1S\" minBufferTime=\"PT1S\" "
           "profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\">\n"
           "<Period><AdaptationSet mimeType=\"video/mp4\">\n"
           "<Representation id=\"1\" bandwidth=\"100000\" width=\"160\" height=\"90\" "
           "codecs=\"avc1.64000d\"><BaseURL>%1</BaseURL></Representation>\n"
           "</AdaptationSet></Period></MPD>\n";
    QTest::newRow("HLS playlist") << "x.mkv"
                                  << "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n"
                                     "other.mp4\n#EXT-X-ENDLIST\n";
    QTest::newRow("concatenation list") << "x.avi"
                                        << "ffconcat version 1.0\nfile other.mp4\n";
}

// The list file must give neither a picture nor video details, as capture and probe are separate
// ways to open it. The last capture shows that the video it names can be read, so the refusal is
// due to the list.
void TestThumbsCore::captureReadsOnlyTheGivenFile()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    const QString other = m_work + QStringLiteral("/other.mp4");
    QVERIFY(MakeVideo(other, 1));
    const QString video = m_work + u'/' + name;
    // Only the DASH text has a %1 to fill. For the other rows arg() finds no marker and returns
    // the text unchanged; they name other.mp4 without a folder, and it lies beside them.
    QVERIFY(WriteFile(video, text.arg(other).toUtf8()));
    const QString png = m_work + QStringLiteral("/thumb.png");
    QCOMPARE(CaptureFrame(video, png, QStringLiteral("0"), QStringLiteral("64")), QString());
    QVERIFY(!QFile::exists(png));
    QVERIFY(!ProbeVideoInfo(video, 60000).IsKnown());
    // The video it names is no trouble by itself.
    QCOMPARE(CaptureFrame(other, png, QStringLiteral("0"), QStringLiteral("64")),
             QStringLiteral("OK"));
}

void TestThumbsCore::captureTakesEverySupportedContainer_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QStringList>("encoding"); // how ffmpeg makes the clip
    const QStringList h264{"-c:v", "libx264"};
    const QStringList mpeg2{"-c:v", "mpeg2video"};
    // The row is named after the extension, which also becomes the clip's extension; ffmpeg picks
    // the container from it unless the row adds "-f".
    for (const char *extension : {"mp4", "mkv", "mov", "m4v", "ts", "m2ts", "mts"})
        QTest::newRow(extension) << extension << h264;
    QTest::newRow("avi") << "avi" << QStringList{"-c:v", "mpeg4"};
    // AVI keeps no time stamps for reordered frames: a seek to 0 before it dropped every frame.
    QTest::newRow("avi, H.264 with B-frames")
        << "avi" << QStringList{"-c:v", "libx264", "-bf", "2", "-preset", "medium"};
    QTest::newRow("mpg") << "mpg" << mpeg2;
    QTest::newRow("mpeg") << "mpeg" << mpeg2;
    // "-f" sets the container by name instead of leaving it to the extension. The row below uses
    // it to put a bare video stream, with no container around it, into a file named .mpg.
    QTest::newRow("vob") << "vob" << mpeg2 + QStringList{"-f", "vob"};
    QTest::newRow("mpg, a bare MPEG-1 stream")
        << "mpg" << QStringList{"-c:v", "mpeg1video", "-f", "mpeg1video"};
    QTest::newRow("wmv") << "wmv" << QStringList{"-c:v", "wmv2"};
    QTest::newRow("flv") << "flv" << QStringList{"-c:v", "flv"};
    QTest::newRow("webm") << "webm" << QStringList{"-c:v", "libvpx", "-b:v", "200k"};
    // The H.263 encoder takes only a few fixed picture sizes. 176x144 is one of them, the source's
    // 160x90 is not, so the clip is scaled.
    QTest::newRow("3gp") << "3gp" << QStringList{"-c:v", "h263", "-s", "176x144"};
    QTest::newRow("ogv") << "ogv" << QStringList{"-c:v", "libtheora"};
}

void TestThumbsCore::captureTakesEverySupportedContainer()
{
    // The inputs the tool may read are restricted: every video of ours still gets its picture.
    QFETCH(QString, extension);
    QFETCH(QStringList, encoding);
    const QString video = m_work + QStringLiteral("/clip.") + extension;
    // One second at 25 frames per second, small enough to encode quickly in every format listed.
    QVERIFY(
        MakeVideoFrom(video, QStringLiteral("testsrc2=size=160x90:rate=25:duration=1"), encoding));
    const QString png = m_work + QStringLiteral("/thumb.png");
    QCOMPARE(CaptureFrame(video, png, QStringLiteral("0"), QStringLiteral("64")),
             QStringLiteral("OK"));
    QCOMPARE(QImage(png).size(), QSize(64, 64));
    // The probe has to read each container as well; a width above 0 shows that it found the video
    // stream.
    QVERIFY(ProbeVideoInfo(video, 60000).width > 0);
}

void TestThumbsCore::indexLoadsAndSavesByteForByte()
{
    const QString file = m_work + QStringLiteral("/thumbnails.txt");
    // Two entries, an empty line, a line without a bar and a third entry: five lines, all of which
    // must come back in the same order and with the same bytes.
    const QByteArray bytes =
        "\xEF\xBB\xBF/v/a.mp4|1\r\n/v/ä b.mp4|2\r\n\r\nno bar\r\n/v/c.mkv|17\r\n";
    QVERIFY(WriteFile(file, bytes));
    ThumbnailIndexList index;
    index.Load(file);
    QCOMPARE(int(index.lines().size()), 5);
    QCOMPARE(index.Lookup(QStringLiteral("/v/ä b.mp4")), 2);
    index.Add(QStringLiteral("/v/d.mp4"), QStringLiteral("18"));
    index.Save(file);
    QCOMPARE(ReadFile(file), bytes + "/v/d.mp4|18\r\n");
    // The saved index is the only file in the folder, so a save leaves no temporary file behind.
    QCOMPARE(QDir(m_work).entryList(QDir::Files), QStringList{"thumbnails.txt"});

    // A file without its mark and with bare LF line ends reads the same.
    QVERIFY(WriteFile(file, "/v/a.mp4|1\n/v/b.mp4|2"));
    // Loading into the same object replaces what it held. The last line has no line end here and
    // still counts, and the save below writes the mark and CRLF for both lines.
    index.Load(file);
    QCOMPARE(index.Serialize(), QByteArray("\xEF\xBB\xBF/v/a.mp4|1\r\n/v/b.mp4|2\r\n"));

    // No file: an empty index, saved as the mark alone.
    index.Load(m_work + QStringLiteral("/none.txt"));
    QVERIFY(index.lines().empty());
    QCOMPARE(index.Serialize(), QByteArray("\xEF\xBB\xBF"));
}

// The path ends at the first bar, and the first line of a path decides even when its number is
// unusable: "/v/x.mp4|abc" hides the later "/v/x.mp4|4". setLines takes such lines as they are,
// while Load drops them.
void TestThumbsCore::indexFirstMatchCountsAndCaseMatters()
{
    ThumbnailIndexList index;
    index.setLines({"/v/x.mp4|abc", "/v/a.mp4|5", "/v/a.mp4|9", "/v/b|c.mp4|3", "", "/v/x.mp4|4"});
    QCOMPARE(index.Lookup(QStringLiteral("/v/a.mp4")), 5);
    QCOMPARE(index.Lookup(QStringLiteral("/v/A.mp4")), 0);
    QCOMPARE(index.Lookup(QStringLiteral("/v/x.mp4")), 0); // first line's number is no number
    QCOMPARE(index.Lookup(QStringLiteral("/v/b")), 0);     // "c.mp4|3" is no number
    // The list contains an empty line, which must not pass for an entry of the empty path.
    QCOMPARE(index.Lookup(QString()), 0);
    // Adding a path that already has a line does not change its answer: the older 5 still comes
    // first.
    index.Add(QStringLiteral("/v/a.mp4"), QStringLiteral("11"));
    QCOMPARE(index.Lookup(QStringLiteral("/v/a.mp4")), 5);
    index.Add(QStringLiteral("/v/new.mp4"), QStringLiteral("12"));
    QCOMPARE(index.Lookup(QStringLiteral("/v/new.mp4")), 12);
    // "/v/b|c.mp4|3" written before still means the path "/v/b".
    index.Add(QStringLiteral("/v/b|c.mp4"), QStringLiteral("13"));
    QCOMPARE(index.Lookup(QStringLiteral("/v/b|c.mp4")), 13);
    // The line added for "/v/b|c.mp4" is stored with its bar encoded, so it does not read as an
    // entry of "/v/b".
    QCOMPARE(index.Lookup(QStringLiteral("/v/b")), 0);
}

// Remove takes every line of the path, not just the one Lookup would use, and the pictures those
// lines name. Otherwise the second line, with 9, would become the answer once the first had gone.
void TestThumbsCore::indexRemoveDeletesEveryEntry()
{
    const QString temp = m_work + QStringLiteral("/temp/");
    for (const char *name : {"5.png", "9.png", "7.png"})
        QVERIFY(WriteFile(temp + QLatin1String(name), "png"));
    ThumbnailIndexList index;
    // The last line has a blank where the number should be. It names no picture but belongs to the
    // path, so it goes as well.
    index.setLines({"/v/a.mp4|5", "/v/b.mp4|7", "/v/a.mp4|9", "/v/a.mp4| "});
    index.Remove(QStringLiteral("/v/a.mp4"), temp);
    QCOMPARE(index.lines(), std::vector<QString>{"/v/b.mp4|7"});
    QVERIFY(!QFile::exists(temp + QStringLiteral("5.png")));
    QVERIFY(!QFile::exists(temp + QStringLiteral("9.png")));
    QVERIFY(QFile::exists(temp + QStringLiteral("7.png")));
    QCOMPARE(index.Lookup(QStringLiteral("/v/a.mp4")), 0);
    QCOMPARE(index.Lookup(QStringLiteral("/v/b.mp4")), 7);
}

void TestThumbsCore::indexPurgeKeepsNewest1000()
{
    const QString temp = m_work + QStringLiteral("/temp/");
    std::vector<QString> lines;
    for (int i = 1; i <= 1003; ++i) {
        lines.push_back(QStringLiteral("/v/%1.mp4|%1").arg(i));
        if (i <= 4)
            QVERIFY(WriteFile(temp + QStringLiteral("%1.png").arg(i), "png"));
    }
    lines[1002] = QStringLiteral("/v/1.mp4|1003"); // a later entry of a purged path
    ThumbnailIndexList index;
    index.setLines(lines);
    QCOMPARE(index.Lookup(QStringLiteral("/v/1.mp4")), 1);
    index.Purge(temp);
    QCOMPARE(int(index.lines().size()), 1000);
    QCOMPARE(index.lines().front(), QStringLiteral("/v/4.mp4|4"));
    for (int i = 1; i <= 3; ++i)
        QVERIFY(!QFile::exists(temp + QStringLiteral("%1.png").arg(i)));
    QVERIFY(QFile::exists(temp + QStringLiteral("4.png")));
    QCOMPARE(index.Lookup(QStringLiteral("/v/1.mp4")), 1003);
    QCOMPARE(index.Lookup(QStringLiteral("/v/2.mp4")), 0);
    // At exactly 1000 lines a second purge changes nothing.
    index.Purge(temp);
    QCOMPARE(int(index.lines().size()), 1000);
}

// With 1010 lines the test removes one and adds two, so 1011 reach the purge and 11 must go. With
// 5000 it is 5001 and 4001.
void TestThumbsCore::indexPurgeKeepsListedPathsAndDeletesDroppedPictures_data()
{
    QTest::addColumn<int>("lines");
    QTest::newRow("a few lines dropped") << 1010;
    QTest::newRow("thousands dropped") << 5000;
}

// A large purge unlinks only the pictures the folder holds; a listed path is kept however old,
// plain or encoded, and told from its neighbours by its whole path.
void TestThumbsCore::indexPurgeKeepsListedPathsAndDeletesDroppedPictures()
{
    QFETCH(int, lines);
    const QString temp = m_work + QStringLiteral("/temp/");
    QVERIFY(QDir().mkpath(temp));
    const QString plain = QStringLiteral("/v/old 'listed' $(x).mp4");
    const QString encoded = QStringLiteral("/v/a|b.mp4");
    ThumbnailIndexList index;
    std::vector<QString> text;
    for (int i = 1; i <= lines; ++i)
        text.push_back(QStringLiteral("/v/%1.mp4|%1").arg(i));
    text[1] = QStringLiteral("/v/old 'listed' $(x).mp|2"); // a path that begins like the kept one
    // The picture is found by the number's text, not its value: this line owns 007.png, not 7.png.
    text[2] = QStringLiteral("/v/x.mp4|007");
    index.setLines(text);
    index.Remove(QStringLiteral("/v/4.mp4"), temp);
    // The kept paths' lines are among the oldest.
    std::vector<QString> withKept = index.lines();
    // The front of the list is the oldest end and the first to be dropped, so the two kept paths
    // are put where a plain purge would surely take them.
    withKept.insert(withKept.begin(), plain + QStringLiteral("|900001"));
    index.setLines(withKept);
    // A second index is used only to get the encoded line for a path with a bar:
    // "%/v/a%7Cb.mp4|900002". Added to the first index directly, it would land at the newest end.
    ThumbnailIndexList encodedLine;
    encodedLine.Add(encoded, QStringLiteral("900002"));
    withKept.insert(withKept.begin() + 1, encodedLine.lines().front());
    index.setLines(withKept);
    for (const char *name : {"1", "2", "007", "5", "900001", "900002"})
        QVERIFY(WriteFile(temp + QLatin1String(name) + ".png", "png"));
    QVERIFY(WriteFile(temp + QString::number(lines) + ".png", "png"));
    // The listed paths are given in plain form, so the purge has to match the encoded line by the
    // path it stands for. Kept lines count towards the 1000, and newer lines than usual are
    // dropped to make room for them.
    index.Purge(temp, {plain, encoded});
    QCOMPARE(int(index.lines().size()), 1000);
    QCOMPARE(index.Lookup(plain), 900001);
    QCOMPARE(index.Lookup(encoded), 900002);
    // This path is the kept one without its last character; a comparison by beginning would have
    // saved it.
    QCOMPARE(index.Lookup(QStringLiteral("/v/old 'listed' $(x).mp")), 0);
    QCOMPARE(index.Lookup(QString::number(lines).prepend("/v/").append(".mp4")), lines);
    for (const char *gone : {"1", "2", "007", "5"})
        QVERIFY2(!QFile::exists(temp + gone + ".png"), gone);
    for (const QString &kept :
         {QStringLiteral("900001"), QStringLiteral("900002"), QString::number(lines)})
        QVERIFY2(QFile::exists(temp + kept + ".png"), qPrintable(kept));
}

// The number part is used to build a file name, so anything but a plain number must lead to no
// path. From data/temp/, "../../a" would reach a.png in the work folder and "../b" would reach
// data/b.png; both files have to outlive a Remove and a Purge.
void TestThumbsCore::indexNumberPartNeverEscapesFolder()
{
    const QString temp = m_work + QStringLiteral("/data/temp/");
    QVERIFY(QDir().mkpath(temp));
    const QString victim = m_work + QStringLiteral("/a.png");
    const QString victim2 = m_work + QStringLiteral("/data/b.png");
    QVERIFY(WriteFile(victim, "keep"));
    QVERIFY(WriteFile(victim2, "keep"));
    ThumbnailIndexList index;
    index.setLines({"x|../../a", "y|../b", "z|/etc/passwd"});
    index.Remove(QStringLiteral("y"), temp);
    index.Remove(QStringLiteral("z"), temp);
    // 1001 lines are one above the limit, and the front one is the line with "../../a", so it is
    // exactly the line dropped and its picture the one the purge would try to delete.
    std::vector<QString> many(1001, QStringLiteral("/v/k.mp4|1"));
    many.front() = QStringLiteral("x|../../a");
    index.setLines(many);
    index.Purge(temp);
    QVERIFY(QFile::exists(victim));
    QVERIFY(QFile::exists(victim2));
    QVERIFY(ThumbnailIndexList::PngPathOf(QStringLiteral("../../a"), temp).isEmpty());
    // The folder is given with its closing slash, and the result is that text with "42.png" after
    // it.
    QCOMPARE(ThumbnailIndexList::PngPathOf(QStringLiteral("42"), temp), temp + "42.png");
}

void TestThumbsCore::indexFallbackDecoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("firstLine");
    QTest::newRow("utf-8") << QByteArray("/v/caf\xC3\xA9.mp4|1\r\n") << "/v/café.mp4|1";
    // With no mark and bytes that are not valid UTF-8, the file is read as single bytes, and E9
    // becomes é.
    QTest::newRow("not utf-8: single-byte")
        << QByteArray("/v/caf\xE9.mp4|1\r\n") << "/v/café.mp4|1";
    QTest::newRow("utf-16 with mark")
        << QByteArray("\xFF\xFE/\0v\0/\0\xE9\0|\0\x31\0\r\0\n\0", 20) << "/v/é|1";
    // The mark settles that the file is UTF-8, so there is no retreat to single bytes: the broken
    // line is dropped and the index is empty.
    QTest::newRow("utf-8 mark, broken bytes") << QByteArray("\xEF\xBB\xBF/v/\xFF|1\r\n") << "";
}

void TestThumbsCore::indexFallbackDecoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, firstLine);
    const QString file = m_work + QStringLiteral("/thumbnails.txt");
    QVERIFY(WriteFile(file, bytes));
    ThumbnailIndexList index;
    index.Load(file);
    // An empty index stands for an empty first line, so front() is not called on a list without
    // elements.
    QCOMPARE(index.lines().empty() ? QString() : index.lines().front(), firstLine);
}

// A save that cannot put its file in place has to say so with an AppError, or the caller would
// take the lines as stored.
void TestThumbsCore::indexSaveFailureThrows()
{
    const QString file = m_work + QStringLiteral("/thumbnails.txt");
    QVERIFY(QDir().mkpath(file)); // a folder stands where the file should go
    ThumbnailIndexList index;
    index.setLines({"/v/a.mp4|1"});
    QVERIFY_THROWS_EXCEPTION(AppError, index.Save(file));
}

void TestThumbsCore::indexDropsUnreadableLinesAlone_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("saved"); // after the next save, without the mark
    const QByteArray bom("\xEF\xBB\xBF");
    const QByteArray good("/v/a.mp4|1\r\n/v/caf\xC3\xA9.mp4|2\r\n");
    // One line of bad bytes appended to a marked file dropped every line.
    QTest::newRow("a line not UTF-8 at the end") << bom + good + "/v/b\xFF\xFE.mp4|3\r\n" << good;
    // The byte C3 opens a two-byte character, and "(" cannot continue it, so this line alone is
    // invalid. The row also mixes line ends and leaves the last one off; the save writes CRLF
    // throughout.
    QTest::newRow("a line not UTF-8 between")
        << bom + "/v/a.mp4|1\r\n/v/\xC3(.mp4|5\n/v/caf\xC3\xA9.mp4|2" << good;
    // A number the program never writes misses at every lookup and hid the video's later line,
    // so that the video was captured again at every start.
    for (const char *number : {"2x", "0", "007", "+5", " 5", "5 ", "", "4294967301", "-3"})
        QTest::newRow(qPrintable(QStringLiteral("number \"%1\"").arg(number)))
            << bom + "/v/a.mp4|" + number + "\r\n" + good << good;
    QTest::newRow("lines without an entry stay")
        << bom + "no bar\r\n\r\n" + good << "no bar\r\n\r\n" + good;
}

// The lookups come before the save, so they show that the bad line is already gone after Load and
// not only from the file written later.
void TestThumbsCore::indexDropsUnreadableLinesAlone()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, saved);
    const QString file = m_work + QStringLiteral("/thumbnails.txt");
    QVERIFY(WriteFile(file, bytes));
    ThumbnailIndexList index;
    index.Load(file);
    QCOMPARE(index.Lookup(QStringLiteral("/v/a.mp4")), 1);
    QCOMPARE(index.Lookup(QStringLiteral("/v/caf\u00E9.mp4")), 2);
    index.Save(file);
    QCOMPARE(ReadFile(file), QByteArray("\xEF\xBB\xBF") + saved);
}

void TestThumbsCore::indexSparesPicturesOtherLinesName_data()
{
    QTest::addColumn<int>("dropped"); // lines the purge drops
    QTest::newRow("a few dropped") << 1;
    QTest::newRow("many dropped") << 100;
}

// A picture may be deleted only when no remaining line names its number. Two more lines follow the
// full set, so the purge drops two beyond the hand-made ones at the front: /v/1.mp4 and /v/2.mp4.
void TestThumbsCore::indexSparesPicturesOtherLinesName()
{
    // A hand-made line sharing a number with a listed video took that video's picture with it
    // when the purge dropped it.
    QFETCH(int, dropped);
    const QString temp = m_work + QStringLiteral("/temp/");
    std::vector<QString> lines;
    for (int i = 1; i <= dropped; ++i)
        lines.push_back(QStringLiteral("/hand/%1.mp4|500").arg(i));
    for (int i = 1; i <= ThumbnailIndexList::kMaxLines; ++i)
        lines.push_back(QStringLiteral("/v/%1.mp4|%1").arg(i));
    // The newest numbered line is turned into one that shares 500 with the hand-made lines at the
    // front. They are dropped, it stays, and so must 500.png.
    lines.back() = QStringLiteral("/v/current.mp4|500");
    lines.push_back(QStringLiteral("/hand/late.mp4|7"));
    lines.push_back(QStringLiteral("/hand/gone.mp4|5000"));
    for (const char *name : {"500", "7", "5000", "1"})
        QVERIFY(WriteFile(temp + name + ".png", "png"));
    ThumbnailIndexList index;
    index.setLines(lines);
    index.Purge(temp);
    QCOMPARE(index.Lookup(QStringLiteral("/v/current.mp4")), 500);
    QVERIFY(QFile::exists(temp + "500.png"));
    QVERIFY(!QFile::exists(temp + "1.png")); // dropped and named by no other line
    // Removing a path spares the pictures of other paths' lines alike.
    index.Remove(QStringLiteral("/v/7.mp4"), temp);
    QVERIFY(QFile::exists(temp + "7.png"));
    index.Remove(QStringLiteral("/hand/gone.mp4"), temp);
    QVERIFY(!QFile::exists(temp + "5000.png"));
    QCOMPARE(index.Lookup(QStringLiteral("/hand/late.mp4")), 7);
}

namespace {

// The smallest rectangle holding every pixel that is not fully transparent.
QRect opaqueArea(const QImage &image)
{
    // A PNG may load in one of several pixel formats; after the conversion the alpha value can be
    // read the same way for all. The area starts as a null rectangle, which adds nothing to a
    // union, so a fully transparent picture gives a null rectangle.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QRect area;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) != 0)
                area |= QRect(x, y, 1, 1);
    return area;
}

} // namespace

void TestThumbsCore::captureKeepsDisplayShape_data()
{
    QTest::addColumn<QString>("size");
    // The single word "rotate" is no ffmpeg option but a sign to the test to make the clip in two
    // steps.
    QTest::addColumn<QStringList>("extra"); // ffmpeg options that make the clip
    QTest::addColumn<int>("thumbSize");
    QTest::addColumn<QSize>("shape"); // the picture inside the square
    QTest::newRow("16:9") << "320x180" << QStringList() << 128 << QSize(128, 72);
    QTest::newRow("9:16 portrait") << "180x320" << QStringList() << 128 << QSize(72, 128);
    // The longer side fills the square and the other follows: 200 * 180 / 420 is 85.7, rounded to
    // 86. In the same way 320x180 at 128 gives 128 * 180 / 320 = 72.
    QTest::newRow("21:9") << "420x180" << QStringList() << 200 << QSize(200, 86);
    QTest::newRow("square") << "160x160" << QStringList() << 64 << QSize(64, 64);
    // Stored 160x160 with wide pixels: shown 16:9.
    QTest::newRow("anamorphic") << "160x160" << QStringList{"-vf", "setsar=16/9"} << 128
                                << QSize(128, 72);
    // Stored 320x180, to be shown turned by a quarter: portrait.
    QTest::newRow("rotated") << "320x180" << QStringList{"rotate"} << 128 << QSize(72, 128);
}

void TestThumbsCore::captureKeepsDisplayShape()
{
    // Every video used to be stretched into the square.
    QFETCH(QString, size);
    QFETCH(QStringList, extra);
    QFETCH(int, thumbSize);
    QFETCH(QSize, shape);
    const QString video = m_work + QStringLiteral("/clip.mp4");
    if (extra == QStringList{"rotate"}) {
        // The rotation is kept by a stream copy only.
        const QString upright = m_work + QStringLiteral("/upright.mp4");
        QVERIFY(MakeVideo(upright, 1, size));
        QProcess process;
        // The copy adds only the note that the video is to be shown turned; the stored frames stay
        // 320x180. A capture that ignored the note would give 128x72 instead of 72x128.
        process.start(RealFfmpeg(), {"-nostdin", "-loglevel", "error", "-y", "-i", upright, "-c",
                                     "copy", "-metadata:s:v:0", "rotate=90", video});
        QVERIFY(process.waitForFinished(120000) && process.exitCode() == 0);
    } else {
        QVERIFY(MakeVideo(video, 1, size, 10, extra));
    }
    const QString png = m_work + QStringLiteral("/thumb.png");
    QCOMPARE(CaptureFrame(video, png, QStringLiteral("0"), QString::number(thumbSize)),
             QStringLiteral("OK"));
    const QImage image(png);
    QCOMPARE(image.size(), QSize(thumbSize, thumbSize));
    // The margins are transparent rather than painted, which is what lets opaqueArea tell the
    // picture from its padding.
    QVERIFY(image.hasAlphaChannel());
    const QRect area = opaqueArea(image);
    // One pixel either way is allowed for rounding, as with the 85.7 of the 21:9 row.
    QVERIFY2(qAbs(area.width() - shape.width()) <= 1 && qAbs(area.height() - shape.height()) <= 1,
             qPrintable(QStringLiteral("%1x%2").arg(area.width()).arg(area.height())));
    // Centred: the margins on either side differ by one pixel at most.
    QVERIFY(qAbs(area.left() - (thumbSize - 1 - area.right())) <= 1);
    // bottom() is the last row inside the rectangle, so the lower margin is thumbSize - 1 -
    // bottom. For 200x86 in 200 the picture covers rows 57 to 142, and 199 - 142 is 57 again.
    QVERIFY(qAbs(area.top() - (thumbSize - 1 - area.bottom())) <= 1);
}

// Names are given as bytes because some are not valid UTF-8 and have no exact QString literal.
// "%7C 100%.mp4" looks like encoded text but is a plain name and must come back unchanged. E9, E8
// and a real U+FFFD are the names that would fall together if bad bytes were replaced on the way.
void TestThumbsCore::indexHoldsEveryName_data()
{
    QTest::addColumn<QByteArray>("name"); // the file system's bytes
    QTest::newRow("plain") << QByteArray("clip.mp4");
    QTest::newRow("spaces") << QByteArray("my holiday clip.mp4");
    QTest::newRow("quotes") << QByteArray("say \"cheese\" 'now'.mp4");
    QTest::newRow("command text") << QByteArray("$(touch pwned).mp4");
    QTest::newRow("bar") << QByteArray("a|b|7.mp4");
    QTest::newRow("CR") << QByteArray("a\rb.mp4");
    QTest::newRow("LF") << QByteArray("a\nb.mp4");
    QTest::newRow("leading dash") << QByteArray("-y.mp4");
    QTest::newRow("percent") << QByteArray("%7C 100%.mp4");
    QTest::newRow("not UTF-8 e9") << QByteArray("caf\xE9.mp4");
    QTest::newRow("not UTF-8 e8") << QByteArray("caf\xE8.mp4");
    QTest::newRow("U+FFFD") << QByteArray("caf\xEF\xBF\xBD.mp4");
}

// The path goes through Add, Save, Load, Lookup and Remove, between a different path and one that
// only adds ".x". The neighbours must keep their own numbers, so a match on part of a name would
// show.
void TestThumbsCore::indexHoldsEveryName()
{
    // Names holding "|", CR or LF used to get no entry and lose their picture, so they were
    // captured again at every listing; names that are not UTF-8 shared one entry.
    QFETCH(QByteArray, name);
    const QString path = FilePathFromBytes("/v/" + name);
    const QString file = m_work + QStringLiteral("/thumbnails.txt");
    ThumbnailIndexList index;
    index.Add(QStringLiteral("/v/other.mp4"), QStringLiteral("1"));
    index.Add(path, QStringLiteral("2"));
    index.Add(FilePathFromBytes("/v/" + name + ".x"), QStringLiteral("3"));
    index.Save(file);
    const QByteArray saved = ReadFile(file);
    QVERIFY(saved.isValidUtf8());
    // Three entries, three line ends: a CR or LF inside a name must not start a line of its own.
    QCOMPARE(saved.count("\r\n"), 3);

    ThumbnailIndexList loaded;
    loaded.Load(file);
    QCOMPARE(int(loaded.lines().size()), 3);
    QCOMPARE(loaded.Lookup(path), 2);
    QCOMPARE(loaded.Lookup(QStringLiteral("/v/other.mp4")), 1);
    QCOMPARE(loaded.Lookup(FilePathFromBytes("/v/" + name + ".x")), 3);
    QVERIFY(WriteFile(m_work + QStringLiteral("/temp/2.png"), "png"));
    // The folder is given without its closing slash here, and the picture still has to be found.
    loaded.Remove(path, m_work + QStringLiteral("/temp"));
    QVERIFY(!QFile::exists(m_work + QStringLiteral("/temp/2.png")));
    QCOMPARE(loaded.Lookup(path), 0);
    QCOMPARE(int(loaded.lines().size()), 2);
}

// An encoded line starts with "%", and inside it the bar becomes %7C and the stray byte becomes
// %E9, so the first bar in the line is still the one before the number. The first path contains a
// "%" too but begins with "/", so it stays plain.
void TestThumbsCore::indexEncodedLinesLeaveOldLinesAlone()
{
    // Valid names are written as before; only the others take the "%" form.
    ThumbnailIndexList index;
    index.Add(QStringLiteral("/v/ä 100%.mp4"), QStringLiteral("1"));
    index.Add(QStringLiteral("/v/a|b.mp4"), QStringLiteral("2"));
    index.Add(FilePathFromBytes("/v/caf\xE9.mp4"), QStringLiteral("3"));
    QCOMPARE(index.Serialize(), QByteArray("\xEF\xBB\xBF/v/\xC3\xA4 100%.mp4|1\r\n"
                                           "%/v/a%7Cb.mp4|2\r\n"
                                           "%/v/caf%E9.mp4|3\r\n"));
    QCOMPARE(index.Lookup(QStringLiteral("/v/caf\u00E9.mp4")), 0); // the UTF-8 name is another
}

// The class is declared in this .cpp file, so the code moc generates for its Q_OBJECT has to be
// included after it.
QTEST_MAIN(TestThumbsCore)
#include "test_thumbs_core.moc"
