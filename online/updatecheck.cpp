#include "online/updatecheck.h"

#include <cxxabi.h>
#include <typeinfo>

#include <QCoreApplication>
#include <QDate>
#include <QLocale>
#include <QRegularExpression>

#include "core/apperror.h"
#include "core/appglobals.h"
#include "online/checklog.h"
#include "online/downloadlink.h"
#include "online/md5hex.h"
#include "online/replytags.h"
#include "online/scramble.h"
#include "online/serverpost.h"
#include "platform/identity.h"

std::atomic<bool> UpdateFinished{false};
bool NewVersionAvailable = false;
QString NewVersionText;
QString DownloadUrl;
int ShowUpdate = 0;
std::unique_ptr<UpdateStoreFile> UpdateStore;

namespace {

// Empty means the real clock; setting an empty function brings it back.
std::function<QString()> todayOverride;

// Gives the readable class name of the exception, or the mangled one when demangling fails.
QString errorTypeName(const std::exception &e)
{
    const char *mangled = typeid(e).name();
    int status = 0;
    char *demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    // __cxa_demangle allocates with malloc, so free is the matching release; freeing null after a
    // failure does nothing.
    std::free(demangled);
    return name;
}

void logError(const std::exception &e)
{
    AddCheckMessage(errorTypeName(e) + QStringLiteral(" Error:\r") + ExceptionText(e));
}

// Store writes that fail are dropped: the check must never reach the user.
void writeQuietly(const QString &name, const QString &value)
{
    try {
        if (UpdateStore)
            UpdateStore->WriteString(name, value);
    } catch (const std::exception &) {
    }
}

QString readQuietly(const QString &name)
{
    try {
        return UpdateStore ? UpdateStore->ReadString(name, QString()) : QString();
    } catch (const std::exception &) {
        return {};
    }
}

// With the defaults RunUpdateCheck passes, an unreadable store counts as notifications on and no
// checks made today, so the server is still asked.
int readIntegerQuietly(const QString &name, int defaultValue)
{
    try {
        return UpdateStore ? UpdateStore->ReadInteger(name, defaultValue) : defaultValue;
    } catch (const std::exception &) {
        return defaultValue;
    }
}

} // namespace

// The check compares this text only for equality, so a changed short date format looks like a new
// day and restarts the count.
QString TodayDateText()
{
    if (todayOverride)
        return todayOverride();
    return QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
}

void SetTodayDateTextForTest(std::function<QString()> today)
{
    todayOverride = std::move(today);
}

QStringList UpdateCheckFieldLines(const QString &machineGuid)
{
    QStringList lines{QStringLiteral("cmd=check"), QStringLiteral("appname=") + AppTitle,
                      QStringLiteral("version=") + AppVersion,
                      QStringLiteral("os=") + OsDescription()};
    try {
        lines << QStringLiteral("local=") + LocaleText();
    } catch (const std::exception &) {
        // The request goes out without this line, but the message marks the check as failed, so a
        // reply over https is not stored.
        AddCheckMessage(QStringLiteral("Error: LocaleName2 problem!"));
    }
    // An empty id still sends "guid=", so the line keeps its place.
    lines << QStringLiteral("guid=") + machineGuid;
    return lines;
}

bool ShouldAnnounce(const QString &newVersion, const QString &appVersion, int showUpdate,
                    const QString &lastCheck, const QString &today, int count)
{
    if (newVersion == appVersion)
        return false;
    bool isNumber = false;
    // Only whether it parses as an int matters, not its value: "2.10.1" becomes 2101 and passes,
    // while "2.1b", an empty text or a number above 2147483647 does not.
    QString(newVersion).remove(u'.').toInt(&isNumber);
    if (!isNumber)
        return false;
    // Stricter than the test for asking, which only rules out 0: with a value of 2 the server is
    // asked and the reply stored, but nothing is announced.
    if (showUpdate != 1)
        return false;
    // The count already includes the present check. With 4 stored for today it arrives as 5, so
    // the fifth answered check is stored without an announcement.
    return lastCheck != today || count < 5;
}

namespace {

// The day's answered checks as the store remembers them, and today.
struct CheckDay
{
    QString lastCheck;
    int lastCount = 0;
    QString today;
};

// Opens the per-user store named by the digest of the program's title; a store that cannot be
// opened is logged, and its reads and writes then fail quietly.
void openUpdateStore(const QString &digest)
{
    UpdateStore = std::make_unique<UpdateStoreFile>(digest);
    try {
        UpdateStore->Open();
    } catch (const std::exception &) {
        AddCheckMessage(QStringLiteral("Error: Registry open problem!"));
    }
}

QString machineGuidOrEmpty()
{
    try {
        return ReadMachineGuid();
    } catch (const std::exception &) {
        AddCheckMessage(QStringLiteral("Error: GUID generate problem!"));
        return QString();
    }
}

// Takes in an answered check's reply: the day's count, the version line and the download line.
void takeReply(const QString &reply, bool overHttp, const CheckDay &day)
{
    const int count = day.lastCheck == day.today ? day.lastCount + 1 : 1;
    writeQuietly(QStringLiteral("LastUpdateCheck"), day.today);
    writeQuietly(QStringLiteral("LastUpdateCheckCount"), QString::number(count));

    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList replyLines = reply.split(lineBreak);
    // A reply ending in a line break has no further line after it.
    if (!replyLines.isEmpty() && replyLines.last().isEmpty())
        replyLines.removeLast();
    // A line the reply does not have leaves its stored value as it was.
    if (replyLines.size() >= 1) {
        NewVersionText = ReadTagValue(replyLines.at(0), QStringLiteral("version"));
        writeQuietly(QStringLiteral("CurrentVersion"), NewVersionText);
    }
    if (replyLines.size() >= 2) {
        DownloadUrl = ReadTagValue(replyLines.at(1), QStringLiteral("url"));
        // A reply over plain http may be forged on the way: it may send the user to the
        // maker's own site, never to a download elsewhere.
        if (overHttp && !IsMakerHostAddress(DownloadUrl))
            DownloadUrl.clear();
        writeQuietly(QStringLiteral("CurrentURL"), ScrambleText(DownloadUrl));
    }
    if (ShouldAnnounce(NewVersionText, AppVersion, ShowUpdate, day.lastCheck, day.today, count))
        NewVersionAvailable = true;
}

// Posts the check and takes in its answer; what fails is logged, never shown.
void askServer(const QString &machineGuid, const CheckDay &day, int timeoutMs)
{
    try {
        const QString address = ServerHost + QStringLiteral("/php/check2.php");
        const QStringList lines = UpdateCheckFieldLines(machineGuid);
        const ServerReply answer = PostToServer(address, lines, timeoutMs);
        if (!answer.answered || answer.overHttp)
            AddCheckMessage(QStringLiteral("HTTPS Response:\r") + answer.httpsError);
        // An answer over http drops this check's earlier messages too.
        if (answer.overHttp)
            ClearCheckLog();
        if (answer.httpTried && !answer.answered)
            AddCheckMessage(QStringLiteral("HTTP Response:\r") + answer.httpError);
        if (answer.body.startsWith(QLatin1String("ERROR")))
            AddCheckMessage(QStringLiteral("INVALIDSERVERRESPONSE"));
        if (!CheckFailed)
            takeReply(answer.body, answer.overHttp, day);
    } catch (const std::exception &e) {
        logError(e);
    }
}

} // namespace

void RunUpdateCheck(int timeoutMs)
{
    UpdateFinished.store(false, std::memory_order_release);
    ClearCheckLog();
    // The program checks once per run; starting from empty results lets tests check again.
    NewVersionAvailable = false;
    NewVersionText.clear();
    DownloadUrl.clear();

    QString digest;
    try {
        digest = Md5Hex(AppTitle);
    } catch (const std::exception &) {
        AddCheckMessage(QStringLiteral("Error: MD5 generate problem!"));
    }
    const QString machineGuid = machineGuidOrEmpty();
    openUpdateStore(digest);

    CheckDay day;
    day.lastCheck = readQuietly(QStringLiteral("LastUpdateCheck"));
    day.lastCount = readIntegerQuietly(QStringLiteral("LastUpdateCheckCount"), 0);
    const QString storedUrl = readQuietly(QStringLiteral("CurrentURL"));
    if (!storedUrl.isEmpty())
        DownloadUrl = UnscrambleText(storedUrl);
    ShowUpdate = readIntegerQuietly(QStringLiteral("ShowUpdate"), 1);
    day.today = TodayDateText();

    // Nothing is asked with notifications off or after the day's fifth answered check.
    if (ShowUpdate != 0 && !(day.lastCheck == day.today && day.lastCount >= 5))
        askServer(machineGuid, day, timeoutMs);

    // Last, so that the main thread sees every result once it sees the flag.
    UpdateFinished.store(true, std::memory_order_release);
}

// The object deletes itself, so it must be created with new and not be owned elsewhere.
TChecker::TChecker()
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &TChecker::BreakOffAndWait);
}

// quit has to come first: wait alone would block the caller for as long as the running post takes.
void TChecker::BreakOffAndWait()
{
    quit();
    wait();
}

void TChecker::Execute()
{
    RunUpdateCheck();
}
