#pragma once

#include <atomic>
#include <thread>

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>

// What the corpus figures measure besides the program: its memory with its tools, the
// freedesktop thumbnail service, and how many pictures came out black.
namespace ThumbsBench {

// Resident memory of a process (this one by default) and every process it started, summed and
// sampled until stopped; stop() gives the peak in kilobytes.
class MemorySampler
{
public:
    explicit MemorySampler(qint64 pid = 0);
    ~MemorySampler();
    long stop();

private:
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_peakKb{0};
    std::thread m_thread;
};

// tumbler's daemon on a bus of its own (a private dbus-daemon, which reaches no other
// process), with its cache, configuration and GStreamer registry in `folder`. Each run starts a
// fresh daemon with an empty cache, warmed on one video first, as a file manager finds it.
class TumblerPeer : public QObject
{
    Q_OBJECT
public:
    explicit TumblerPeer(const QString &folder);
    ~TumblerPeer() override;
    // False, with the reason in why(), when tumbler or dbus-daemon is not there.
    bool available() const { return m_bus.isConnected(); }
    QString why() const { return m_why; }

    // One Queue call for the videos, flavor "normal", timed to its Finished signal; -1 when it
    // failed. *peakKb gets the daemon's peak resident memory, *made the pictures it wrote into
    // *pictures (a folder).
    double run(const QStringList &videos, const QString &mimeType, long *peakKb, int *made,
               QString *pictures);

private Q_SLOTS:
    void onFinished(const QDBusMessage &message);

private:
    bool startDaemon(const QString &cache);
    uint queue(const QStringList &videos, const QString &mimeType, const QString &flavor);
    bool waitFinished(uint handle);
    void stopDaemon();

    QString m_folder;
    QString m_why;
    QString m_address;
    QProcess m_busDaemon;
    QProcess m_daemon;
    QDBusConnection m_bus{QString()};
    QList<uint> m_finished;
    int m_runs = 0;
};

// The PNG files under `folder` (and its subfolders) and how many of them are black: 98 % of
// their opaque pixels with a luma under 32.
struct BlackCount
{
    int pictures = 0;
    int black = 0;
};
BlackCount CountBlackPictures(const QString &folder);

} // namespace ThumbsBench
