/*
 * Checks the text functions behind the update check one by one, without a server or a window: the
 * digest, the reading of reply tags, the scrambling, the check log and the descriptions of system,
 * language and machine. Most tests compare a result with a fixed text or a pattern. Two inputs
 * that normally come from the computer are replaced: the machine id is read from a file in a
 * temporary folder, and the language from an environment variable. Tests that change such shared
 * state put it back, so that later tests find what they expect.
 */
#include <QtTest>

#include <QRegularExpression>
#include <QTemporaryDir>

#include "online/checklog.h"
#include "online/md5hex.h"
#include "online/replytags.h"
#include "online/scramble.h"
#include "platform/identity.h"
#include "tests/common/testsupport.h"

class TestRequestValues : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void md5Hex();
    void readTagValue_data();
    void readTagValue();
    void scrambleRoundTrip_data();
    void scrambleRoundTrip();
    void unscrambleMalformed();
    void checkLog();
    void osDescriptionShape();
    void localeText_data();
    void localeText();
    void machineGuid();

private:
    // Holds the made-up machine id for the whole run.
    QTemporaryDir m_dir;
};

void TestRequestValues::initTestCase()
{
    InitTestEnvironment();
    // Has the form of a Linux machine-id file: 32 hexadecimal digits and a line end, which must
    // not disturb the result.
    WriteFile(m_dir.path() + QStringLiteral("/machine-id"), "4c4c4544003610508038b4c04f4e3232\n");
    SetMachineIdPathForTest(m_dir.path() + QStringLiteral("/machine-id"));
}

void TestRequestValues::cleanupTestCase()
{
    // Takes the path into m_dir out of use before that folder is removed.
    SetMachineIdPathForTest(QString());
}

// The first two digests are the well-known MD5 results for "abc" and for no text, in capitals.
// Because letters outside ASCII all hash as a question mark, two texts that differ only in such
// letters get the same digest.
void TestRequestValues::md5Hex()
{
    QCOMPARE(Md5Hex(QStringLiteral("abc")), QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
    QCOMPARE(Md5Hex(QString()), QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
    const QString digest = Md5Hex(QStringLiteral("MERIDALE - Clipvane"));
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(digest).hasMatch());
    // A letter outside ASCII hashes as a question mark.
    QCOMPARE(Md5Hex(QStringLiteral("caf\u00e9")), Md5Hex(QStringLiteral("caf?")));
}

void TestRequestValues::readTagValue_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("value");
    // The tag asked for is turned to small letters before the search; the next row shows that the
    // line is not.
    QTest::newRow("upper-case tag") << "<version>1.3</version>"
                                    << "VERSION"
                                    << "1.3";
    QTest::newRow("capitalised marks") << "<Version>1.3</Version>"
                                       << "version"
                                       << "";
    // The line must begin with the opening mark and end with the closing one, so a single blank
    // outside them means no value.
    QTest::newRow("trailing blank") << "<version>1.3</version> "
                                    << "version"
                                    << "";
    QTest::newRow("leading blank") << " <version>1.3</version>"
                                   << "version"
                                   << "";
    // An empty value gives the same result as a line that does not match; a caller cannot tell
    // them apart.
    QTest::newRow("marks only") << "<url></url>"
                                << "url"
                                << "";
    QTest::newRow("value kept as is") << "<url> HTTP://X/Y </url>"
                                      << "url"
                                      << " HTTP://X/Y ";
    QTest::newRow("other tag") << "<url>x</url>"
                               << "version"
                               << "";
    QTest::newRow("empty line") << ""
                                << "url"
                                << "";
    // Without a rule for an empty tag, the marks would be "<>" and "</>" and the value x would be
    // found.
    QTest::newRow("empty tag") << "<>x</>"
                               << ""
                               << "";
    // The marks take 3 + 4 characters, the whole line of 7, which leaves a value of length 0.
    QTest::newRow("marks overlap") << "<a></a>"
                                   << "a"
                                   << "";
}

void TestRequestValues::readTagValue()
{
    QFETCH(QString, line);
    QFETCH(QString, tag);
    QFETCH(QString, value);
    QCOMPARE(ReadTagValue(line, tag), value);
}

void TestRequestValues::scrambleRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("address") << QStringLiteral("https://127.0.0.1/download?x=1&y=2");
    QTest::newRow("non-ASCII") << QStringLiteral("Grüße 日本語 €");
    QTest::newRow("repeated") << QString(300, u'a');
}

void TestRequestValues::scrambleRoundTrip()
{
    QFETCH(QString, text);
    const QString scrambled = ScrambleText(text);
    // Two digits for each UTF-8 byte, not for each letter: the euro sign takes 3 bytes and so 6
    // digits.
    QCOMPARE(scrambled.size(), text.toUtf8().size() * 2);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]*$")).match(scrambled).hasMatch());
    // The result must differ from the plain hexadecimal form. Empty text is left out, as both are
    // empty there.
    if (!text.isEmpty())
        QVERIFY(scrambled != QString::fromLatin1(text.toUtf8().toHex().toUpper()));
    QCOMPARE(UnscrambleText(scrambled), text);
    QCOMPARE(UnscrambleText(scrambled.toLower()), text);
}

void TestRequestValues::unscrambleMalformed()
{
    const QString scrambled = ScrambleText(QStringLiteral("abc"));
    // A trailing single digit is ignored.
    QCOMPARE(UnscrambleText(scrambled + u'7'), QStringLiteral("abc"));
    // One bad pair discards everything, even the good "abc" before it.
    QCOMPARE(UnscrambleText(scrambled + QStringLiteral("ZZ")), QString());
    // Number parsing in Qt accepts a sign or a leading blank, so these two rows need each
    // character to be checked as a digit.
    QCOMPARE(UnscrambleText(QStringLiteral("+1")), QString());
    QCOMPARE(UnscrambleText(QStringLiteral(" 1")), QString());
    QCOMPARE(UnscrambleText(QStringLiteral("not hex")), QString());
}

void TestRequestValues::checkLog()
{
    ClearCheckLog();
    // A message of blanks alone is neither logged nor counted as a failure.
    AddCheckMessage(QStringLiteral("  \t "));
    QVERIFY(!CheckFailed);
    QCOMPARE(CheckLog, QString());
    AddCheckMessage(QStringLiteral("first "));
    QVERIFY(CheckFailed);
    AddCheckMessage(QStringLiteral("second"));
    // Messages are joined by two carriage returns, and the blank at the end of the first is kept.
    QCOMPARE(CheckLog, QStringLiteral("first \r\rsecond"));
    ClearCheckLog();
    QVERIFY(!CheckFailed);
    QCOMPARE(CheckLog, QString());
}

// The text must look like "Name (Version 12.5, Build 6.1.0, 64-bit Edition)". The version has
// exactly two numbers: 12 or 12.5.1 would not match.
void TestRequestValues::osDescriptionShape()
{
    const QString text = OsDescription();
    QVERIFY2(
        QRegularExpression(
            QStringLiteral("^\\S.* \\(Version \\d+\\.\\d+, Build \\S+, (32|64)-bit Edition\\)$"))
            .match(text)
            .hasMatch(),
        qPrintable(text));
}

void TestRequestValues::localeText_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("expected");
    // The encoding after the dot is dropped and the underscore becomes a hyphen; a modifier after
    // @ goes too, as a later row shows.
    QTest::newRow("German") << "de_DE.UTF-8"
                            << "de-DE";
    QTest::newRow("English US") << "en_US"
                                << "en-US";
    QTest::newRow("Brazilian") << "pt_BR.UTF-8@x"
                               << "pt-BR";
    QTest::newRow("C") << "C"
                       << "en-US";
    QTest::newRow("POSIX") << "POSIX"
                           << "en-US";
    QTest::newRow("unknown language") << "qq_QQ"
                                      << "xx";
    // A known language does not save an unknown country: the whole result is "xx", not "de".
    QTest::newRow("unknown country") << "de_QQ"
                                     << "xx";
    QTest::newRow("nonsense") << "!!"
                              << "xx";
}

void TestRequestValues::localeText()
{
    QFETCH(QString, language);
    QFETCH(QString, expected);
    // A null result means the variable was not set, which differs from set but empty, so each case
    // is restored in its own way. LocaleText() is called before the comparison because a failing
    // QCOMPARE returns and would skip the restoring.
    const QByteArray saved = qgetenv("LANGUAGE");
    qputenv("LANGUAGE", language.toUtf8());
    const QString text = LocaleText();
    if (saved.isNull())
        qunsetenv("LANGUAGE");
    else
        qputenv("LANGUAGE", saved);
    QCOMPARE(text, expected);
}

void TestRequestValues::machineGuid()
{
    const QString guid = ReadMachineGuid();
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-"
                                               "[0-9a-f]{12}$"))
                 .match(guid)
                 .hasMatch(),
             qPrintable(guid));
    // A second reading gives the same id, so it cannot be made up anew at each call.
    QCOMPARE(ReadMachineGuid(), guid);
    // The raw id never leaves the machine.
    QVERIFY(!QString(guid).remove(u'-').contains(QStringLiteral("4c4c4544")));
    // Without a readable id file the result is empty, not a replacement id. The path is then set
    // back for later tests.
    SetMachineIdPathForTest(m_dir.path() + QStringLiteral("/no-such-machine-id"));
    QCOMPARE(ReadMachineGuid(), QString());
    SetMachineIdPathForTest(m_dir.path() + QStringLiteral("/machine-id"));
}

QTEST_MAIN(TestRequestValues)
#include "test_request_values.moc"
