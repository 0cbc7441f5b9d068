/*
 * Times tumbler's thumbnailing of a list of videos on a private D-Bus bus, and measures the memory
 * used and the black pictures made. The bus lives as long as the peer object, while each run
 * starts its own daemon with a new cache, warms it up, times one request and stops it. Requests
 * return a handle, and the Finished signals collect handles in a list that the waits check while
 * the event loop runs. Memory sampling works apart from this, on its own thread.
 */
#include "benchpeers.h"

#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QUrl>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusReply>

#include "thumbsbenchsupport.h"

namespace ThumbsBench {

namespace {

const QString kService = QStringLiteral("org.freedesktop.thumbnails.Thumbnailer1");
const QString kPath = QStringLiteral("/org/freedesktop/thumbnails/Thumbnailer1");
const QString kTumblerd = QStringLiteral("/usr/lib/x86_64-linux-gnu/tumbler-1/tumblerd");
constexpr int kWaitMs = 300000;

// The process and its descendants (the tools run in process groups of their own, so the tree
// is walked by parent).
long familyKb(int pid)
{
    long total = residentMemoryKb(pid);
    // The kernel lists children per thread, so each task of the process is visited. A process that
    // ends meanwhile has no readable files and adds nothing more.
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task) + QStringLiteral("/children"));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &child : children.readAll().split(' '))
            if (!child.trimmed().isEmpty())
                total += familyKb(child.trimmed().toInt());
    }
    return total;
}

// tumbler's configuration as the system gives it, with the cover thumbnailer (which fetches
// film posters online) turned off whatever the system says: the benchmark stays on this machine.
bool writeTumblerConfig(const QString &configHome)
{
    QFile system(QStringLiteral("/etc/xdg/tumbler/tumbler.rc"));
    QStringList lines;
    if (system.open(QIODevice::ReadOnly))
        lines = QString::fromUtf8(system.readAll()).split(u'\n');
    QStringList kept;
    // Each section header decides anew whether lines are dropped. With [CoverThumbnailer],
    // Disabled=false and then another header, the first two lines go and copying resumes at the
    // third. If the system file cannot be read, only the section added below is written.
    bool inCover = false;
    for (const QString &line : lines) {
        if (line.startsWith(u'['))
            inCover = line.trimmed() == QStringLiteral("[CoverThumbnailer]");
        if (!inCover)
            kept << line;
    }
    kept << QStringLiteral("[CoverThumbnailer]") << QStringLiteral("Disabled=true");
    QDir().mkpath(configHome + QStringLiteral("/tumbler"));
    QFile file(configHome + QStringLiteral("/tumbler/tumbler.rc"));
    return file.open(QIODevice::WriteOnly) && file.write(kept.join(u'\n').toUtf8()) > 0;
}

} // namespace

// A pid of 0 or less watches this process itself. The thread starts inside the initialiser list
// and reads m_stop and m_peakKb at once, so both must be declared before m_thread in the class.
MemorySampler::MemorySampler(qint64 pid)
    : m_thread([this, pid] {
          const int watched = pid > 0 ? int(pid) : int(::getpid());
          while (!m_stop.load()) {
              // Only this thread writes the peak, so loading and storing it in two steps loses no
              // update. A peak shorter than the 20 ms pause can go unseen.
              m_peakKb = std::max(m_peakKb.load(), familyKb(watched));
              std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
      })
{}

// Destroying a thread that is still joinable would end the program, so it is joined here if nobody
// called stop() before.
MemorySampler::~MemorySampler()
{
    stop();
}

// Waits for the sample in progress and its pause to end. A second call finds nothing to join and
// returns the same peak.
long MemorySampler::stop()
{
    m_stop.store(true);
    if (m_thread.joinable())
        m_thread.join();
    return m_peakKb.load();
}

TumblerPeer::TumblerPeer(const QString &folder) : m_folder(folder)
{
    const QString busDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (busDaemon.isEmpty() || !QFile::exists(kTumblerd)) {
        m_why = QStringLiteral("tumbler or dbus-daemon is not installed");
        return;
    }
    if (!writeTumblerConfig(folder + QStringLiteral("/config"))) {
        m_why = QStringLiteral("its configuration could not be written");
        return;
    }
    // The daemon prints its address on standard output, where it is read below. Without --nofork
    // it could detach, and the destructor could no longer end it through this QProcess.
    m_busDaemon.start(busDaemon, {"--session", "--nofork", "--nopidfile", "--print-address=1"});
    if (!m_busDaemon.waitForStarted(10000) || !m_busDaemon.waitForReadyRead(10000)) {
        m_why = QStringLiteral("the private dbus-daemon did not start");
        return;
    }
    m_address = QString::fromUtf8(m_busDaemon.readLine().trimmed());
    m_bus = QDBusConnection::connectToBus(m_address, QStringLiteral("thumbs-bench-tumbler"));
    if (!m_bus.isConnected())
        m_why = QStringLiteral("could not join the private bus at ") + m_address;
    // One subscription, made before any daemon exists, serves the daemons of all runs, since it
    // goes by service name.
    m_bus.connect(kService, kPath, kService, QStringLiteral("Finished"), this,
                  SLOT(onFinished(QDBusMessage)));
}

// The tumbler daemon goes first because it is a client of the bus, then this program's connection,
// and the bus itself last.
TumblerPeer::~TumblerPeer()
{
    stopDaemon();
    QDBusConnection::disconnectFromBus(QStringLiteral("thumbs-bench-tumbler"));
    if (m_busDaemon.state() != QProcess::NotRunning) {
        m_busDaemon.terminate();
        if (!m_busDaemon.waitForFinished(5000))
            m_busDaemon.kill();
    }
}

void TumblerPeer::onFinished(const QDBusMessage &message)
{
    // A message without arguments gives 0, the value queue() returns for failure and run() never
    // waits for.
    m_finished << message.arguments().value(0).toUInt();
}

bool TumblerPeer::startDaemon(const QString &cache)
{
    // Its own cache, configuration and data: nothing of this machine's user is read or reused.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    // The cache is new for each run, while the configuration, data and GStreamer registry under
    // m_folder are shared by the runs.
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_folder + QStringLiteral("/data"));
    environment.insert(QStringLiteral("GST_REGISTRY"), m_folder + QStringLiteral("/gst.bin"));
    m_daemon.setProcessEnvironment(environment);
    // A handle 1 left from the last daemon would end the wait for the new daemon's handle 1 at
    // once.
    m_finished.clear(); // each daemon counts its handles from 1
    m_daemon.setStandardOutputFile(QProcess::nullDevice());
    m_daemon.setStandardErrorFile(QProcess::nullDevice());
    m_daemon.start(kTumblerd, {});
    if (!m_daemon.waitForStarted(10000))
        return false;
    QElapsedTimer clock;
    clock.start();
    // A started process does not answer calls until it has registered its name. The loop also ends
    // if the daemon exits or 30 s pass, so the name is checked once more for the result.
    runLoopUntil([&] {
        return m_bus.interface()->isServiceRegistered(kService).value() ||
               m_daemon.state() == QProcess::NotRunning || clock.elapsed() > 30000;
    });
    return m_bus.interface()->isServiceRegistered(kService).value();
}

void TumblerPeer::stopDaemon()
{
    // Returning early lets run() call this on every failure path, whether or not a daemon was
    // started.
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(10000)) {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
}

// Sends two lists of equal length, one type per address, and returns the request's handle, or 0 if
// the call failed.
uint TumblerPeer::queue(const QStringList &videos, const QString &mimeType, const QString &flavor)
{
    QStringList uris, types;
    for (const QString &video : videos) {
        uris << QUrl::fromLocalFile(video).toString(QUrl::FullyEncoded);
        types << mimeType;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Queue"));
    // The last argument is written uint(0) because a plain 0 would travel as a signed integer and
    // not match the method's signature.
    call << uris << types << flavor << QStringLiteral("default") << uint(0);
    const QDBusReply<uint> reply = m_bus.call(call, QDBus::Block, kWaitMs);
    return reply.isValid() ? reply.value() : 0;
}

// A signal that came before this call still counts, as its handle stays in the list. False means
// the daemon ended or kWaitMs passed first.
bool TumblerPeer::waitFinished(uint handle)
{
    QElapsedTimer clock;
    clock.start();
    runLoopUntil([&] {
        return m_finished.contains(handle) || m_daemon.state() == QProcess::NotRunning ||
               clock.elapsed() > kWaitMs;
    });
    return m_finished.contains(handle);
}

// Returns the seconds the timed request took, or -1 if any step failed.
double TumblerPeer::run(const QStringList &videos, const QString &mimeType, long *peakKb, int *made,
                        QString *pictures)
{
    *peakKb = 0;
    *made = 0;
    const QString cache = m_folder + QStringLiteral("/cache%1").arg(++m_runs);
    *pictures = cache + QStringLiteral("/thumbnails/normal");
    if (!available() || videos.isEmpty() || !startDaemon(cache)) {
        stopDaemon();
        return -1;
    }
    // The warm-up makes a large picture, which the timed run's normal ones do not reuse.
    const uint warm = queue(videos.mid(0, 1), mimeType, QStringLiteral("large"));
    if (warm == 0 || !waitFinished(warm)) {
        stopDaemon();
        return -1;
    }
    uint handle = 0;
    // The clock covers queueing and waiting, not the daemon's start. A wait that fails resets the
    // handle to 0, which turns the result into -1 below.
    const double s = seconds([&] {
        handle = queue(videos, mimeType, QStringLiteral("normal"));
        if (handle != 0 && !waitFinished(handle))
            handle = 0;
    });
    *peakKb = peakMemoryKb(m_daemon.processId());
    *made = int(QDir(*pictures).entryList({"*.png"}, QDir::Files).size());
    // The daemon is stopped only after its peak memory is read, since its process id is gone
    // afterwards.
    stopDaemon();
    return handle != 0 ? s : -1;
}

// Files that do not load are left out of both counts.
BlackCount CountBlackPictures(const QString &folder)
{
    BlackCount count;
    QDirIterator files(folder, {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QImage image = QImage(files.next()).convertToFormat(QImage::Format_ARGB32);
        if (image.isNull())
            continue;
        long opaque = 0, dark = 0;
        for (int y = 0; y < image.height(); ++y) {
            const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                // Mostly transparent pixels do not count as picture, so a clear border cannot sway
                // the result.
                if (qAlpha(row[x]) < 128)
                    continue;
                ++opaque;
                dark += qGray(row[x]) < 32;
            }
        }
        ++count.pictures;
        // Black means at least 98% of the opaque pixels are dark: of 9216, 9032 are enough and
        // 9031 are not. A picture with no opaque pixel is counted, but not as black.
        count.black += opaque > 0 && dark * 100 >= opaque * 98;
    }
    return count;
}

} // namespace ThumbsBench
