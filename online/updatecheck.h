#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <QString>
#include <QStringList>
#include <QThread>

class IniStore;

// Results of this run's update check. The check thread writes them and sets UpdateFinished
// last (release); the main thread reads them only after seeing the flag set (acquire).
extern std::atomic<bool> UpdateFinished;
extern bool NewVersionAvailable;
extern QString NewVersionText;
extern QString DownloadUrl;
extern int ShowUpdate;

// The per-user store of the update check: an INI file in the config home whose folder path is
// "SOFTWARE/Microsoft/VS/ServiceModules/" + the digest of the application title; the values
// live in section "Settings" as strings. A store whose file cannot be opened or created reads
// defaults and drops writes.
class UpdateStoreFile
{
public:
    // Opens (creating the folder when missing). Throws AppError when that fails; the object
    // then stays usable as a closed store.
    explicit UpdateStoreFile(const QString &digest);
    ~UpdateStoreFile();
    static QString FolderPath(const QString &digest);
    QString FilePath() const { return m_filePath; }
    void Open();
    bool IsOpen() const { return m_ini != nullptr; }

    QString ReadString(const QString &name, const QString &defaultValue) const;
    // A missing or non-numeric value gives the default.
    int ReadInteger(const QString &name, int defaultValue) const;
    // Writes and saves at once. Throws AppError when the file cannot be written.
    void WriteString(const QString &name, const QString &value);

private:
    QString m_filePath;
    std::unique_ptr<IniStore> m_ini;
};

// Opened by the check and kept for the rest of the run; the menu handler writes through it.
extern std::unique_ptr<UpdateStoreFile> UpdateStore;

// Today's date as the user's short date text; tests may replace the clock.
QString TodayDateText();
void SetTodayDateTextForTest(std::function<QString()> today);

// The field lines of the update request, in the order the server expects them.
QStringList UpdateCheckFieldLines(const QString &machineGuid);

// Whether a reply version is to be announced: it differs from the running version, it is a
// whole number once its points are removed, notifications are on, and the day's count of
// answered checks allows it.
bool ShouldAnnounce(const QString &newVersion, const QString &appVersion, int showUpdate,
                    const QString &lastCheck, const QString &today, int count);

// The whole check (every step of TChecker::Execute); runs on any thread. timeoutMs bounds each
// of the two posts.
void RunUpdateCheck(int timeoutMs = 10000);

// The update check's thread; frees itself when its run has ended.
class TChecker : public QThread
{
    Q_OBJECT
public:
    TChecker();

protected:
    void run() override { Execute(); }
    void Execute();
};
