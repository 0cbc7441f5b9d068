#include "online/updatecheck.h"

#include <cxxabi.h>
#include <typeinfo>

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QLocale>
#include <QStandardPaths>

#include "core/apperror.h"
#include "core/appglobals.h"
#include "core/settingsini.h"
#include "online/webrequest.h"

std::atomic<bool> UpdateFinished{false};
bool NewVersionAvailable = false;
QString NewVersionText;
QString DownloadUrl;
int ShowUpdate = 0;
std::unique_ptr<UpdateStoreFile> UpdateStore;

namespace {

const QString kSection = QStringLiteral("Settings");
std::function<QString()> todayOverride;

QString errorTypeName(const std::exception &e)
{
    const char *mangled = typeid(e).name();
    int status = 0;
    char *demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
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

int readIntegerQuietly(const QString &name, int defaultValue)
{
    try {
        return UpdateStore ? UpdateStore->ReadInteger(name, defaultValue) : defaultValue;
    } catch (const std::exception &) {
        return defaultValue;
    }
}

} // namespace

UpdateStoreFile::UpdateStoreFile(const QString &digest)
    : m_filePath(FolderPath(digest) + QStringLiteral("store.ini"))
{}

UpdateStoreFile::~UpdateStoreFile() = default;

QString UpdateStoreFile::FolderPath(const QString &digest)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/SOFTWARE/Microsoft/VS/ServiceModules/") + digest +
           (digest.isEmpty() ? QString() : QStringLiteral("/"));
}

void UpdateStoreFile::Open()
{
    const QString folder = QFileInfo(m_filePath).absolutePath();
    if (!QDir().mkpath(folder))
        throw AppError(QStringLiteral("Cannot create the folder ") + folder);
    m_ini = std::make_unique<IniStore>(m_filePath);
}

QString UpdateStoreFile::ReadString(const QString &name, const QString &defaultValue) const
{
    return m_ini ? m_ini->ReadString(kSection, name, defaultValue) : defaultValue;
}

int UpdateStoreFile::ReadInteger(const QString &name, int defaultValue) const
{
    return m_ini ? m_ini->ReadInteger(kSection, name, defaultValue) : defaultValue;
}

void UpdateStoreFile::WriteString(const QString &name, const QString &value)
{
    if (!m_ini)
        return;
    m_ini->WriteString(kSection, name, value);
    m_ini->UpdateFile();
}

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
        AddCheckMessage(QStringLiteral("Error: LocaleName2 problem!"));
    }
    lines << QStringLiteral("guid=") + machineGuid;
    return lines;
}

bool ShouldAnnounce(const QString &newVersion, const QString &appVersion, int showUpdate,
                    const QString &lastCheck, const QString &today, int count)
{
    if (newVersion == appVersion)
        return false;
    bool isNumber = false;
    QString(newVersion).remove(u'.').toInt(&isNumber);
    if (!isNumber)
        return false;
    if (showUpdate != 1)
        return false;
    return lastCheck != today || count < 5;
}

void RunUpdateCheck(int timeoutMs)
{
    // 1
    UpdateFinished.store(false, std::memory_order_release);
    ClearCheckLog();
    // Once per run in the program; starting clean lets the check run again in one process.
    NewVersionAvailable = false;
    NewVersionText.clear();
    DownloadUrl.clear();

    // 2
    QString digest;
    try {
        digest = Md5Hex(AppTitle);
    } catch (const std::exception &) {
        AddCheckMessage(QStringLiteral("Error: MD5 generate problem!"));
    }
    QString machineGuid;
    try {
        machineGuid = ReadMachineGuid();
    } catch (const std::exception &) {
        AddCheckMessage(QStringLiteral("Error: GUID generate problem!"));
    }

    // 3
    UpdateStore = std::make_unique<UpdateStoreFile>(digest);
    try {
        UpdateStore->Open();
    } catch (const std::exception &) {
        AddCheckMessage(QStringLiteral("Error: Registry open problem!"));
    }

    // 4
    const QString lastCheck = readQuietly(QStringLiteral("LastUpdateCheck"));
    const int lastCount = readIntegerQuietly(QStringLiteral("LastUpdateCheckCount"), 0);
    const QString storedUrl = readQuietly(QStringLiteral("CurrentURL"));
    if (!storedUrl.isEmpty())
        DownloadUrl = UnscrambleText(storedUrl);
    ShowUpdate = readIntegerQuietly(QStringLiteral("ShowUpdate"), 1);
    const QString today = TodayDateText();

    // 5, 6
    const bool ask = ShowUpdate != 0 && !(lastCheck == today && lastCount >= 5);
    if (ask) {
        try {
            // 7
            const QString address = ServerHost + QStringLiteral("/php/check2.php");
            const QStringList lines = UpdateCheckFieldLines(machineGuid);
            QString reply;
            try {
                reply = PostForm(QStringLiteral("https://") + address, lines, timeoutMs);
            } catch (const std::exception &httpsError) {
                AddCheckMessage(QStringLiteral("HTTPS Response:\r") + ExceptionText(httpsError));
                try {
                    reply = PostForm(QStringLiteral("http://") + address, lines, timeoutMs);
                    ClearCheckLog();
                } catch (const std::exception &httpError) {
                    AddCheckMessage(QStringLiteral("HTTP Response:\r") + ExceptionText(httpError));
                }
            }
            if (reply.startsWith(QLatin1String("ERROR")))
                AddCheckMessage(QStringLiteral("INVALIDSERVERRESPONSE"));

            if (!CheckFailed) {
                // 8.1: the day's count of answered checks
                const int count = lastCheck == today ? lastCount + 1 : 1;
                writeQuietly(QStringLiteral("LastUpdateCheck"), today);
                writeQuietly(QStringLiteral("LastUpdateCheckCount"), QString::number(count));

                static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
                QStringList replyLines = reply.split(lineBreak);
                // A reply ending in a line break has no further line after it.
                if (!replyLines.isEmpty() && replyLines.last().isEmpty())
                    replyLines.removeLast();
                // 8.2, 8.3
                if (replyLines.size() >= 1) {
                    NewVersionText = ReadTagValue(replyLines.at(0), QStringLiteral("version"));
                    writeQuietly(QStringLiteral("CurrentVersion"), NewVersionText);
                }
                if (replyLines.size() >= 2) {
                    DownloadUrl = ReadTagValue(replyLines.at(1), QStringLiteral("url"));
                    writeQuietly(QStringLiteral("CurrentURL"), ScrambleText(DownloadUrl));
                }
                // 8.4
                if (ShouldAnnounce(NewVersionText, AppVersion, ShowUpdate, lastCheck, today, count))
                    NewVersionAvailable = true;
            }
        } catch (const std::exception &e) {
            logError(e);
        }
    }

    // 9
    UpdateFinished.store(true, std::memory_order_release);
}

TChecker::TChecker()
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TChecker::Execute()
{
    RunUpdateCheck();
}
