#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <QString>
#include <QStringList>
#include <QThread>

#include "platform/userstore.h"

// Results of this run's update check. The check thread writes them and sets UpdateFinished
// last (release); the main thread reads them only after seeing the flag set (acquire).
extern std::atomic<bool> UpdateFinished;
extern bool NewVersionAvailable;
extern QString NewVersionText;
extern QString DownloadUrl;
extern int ShowUpdate;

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

// The whole check: asks the server when the day allows, stores what it learns and decides
// whether to announce. Runs on any thread. timeoutMs is the connection and the reply time-out
// of each of the two posts.
void RunUpdateCheck(int timeoutMs = 10000);

// The update check's thread; frees itself when its run has ended. It runs the check (and its
// posts, in event loops of its own) and touches no window; the main thread reads the results
// once UpdateFinished is set. As the application quits, the running check is broken off and
// awaited, so Qt is never torn down under it.
class TChecker : public QThread
{
    Q_OBJECT
public:
    TChecker();
    // Breaks off the check's post (every event loop of the thread ends, and none starts again)
    // and waits until the thread has ended. The check then stores and announces nothing.
    void BreakOffAndWait();

protected:
    void run() override { Execute(); }
    void Execute();
};
