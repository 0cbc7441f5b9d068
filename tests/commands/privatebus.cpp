#include "tests/commands/privatebus.h"

#include <signal.h>
#include <sys/prctl.h>

#include <QDBusConnectionInterface>
#include <QFile>

namespace {
const QString kConnectionName = QStringLiteral("file-manager-stand-in");
const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");
} // namespace

PrivateSessionBus::~PrivateSessionBus()
{
    // The members go after this body, the process before the folder, so the daemon has stopped
    // when its socket folder is removed.
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.kill();
        m_daemon.waitForFinished(10000);
    }
}

bool PrivateSessionBus::start()
{
    if (!m_folder.isValid())
        return false;
    const QString config = m_folder.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(
        QStringLiteral(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n"
            "  <type>session</type>\n"
            "  <listen>unix:dir=%1</listen>\n"
            "  <auth>EXTERNAL</auth>\n"
            "  <policy context=\"default\">\n"
            "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
            "    <allow eavesdrop=\"true\"/>\n"
            "    <allow own=\"*\"/>\n"
            "  </policy>\n"
            "</busconfig>\n")
            .arg(m_folder.path())
            .toUtf8());
    // Closing flushes the buffered text; the daemon reads this file as soon as it starts.
    file.close();

    // The daemon is killed with the test even when the test itself is killed.
    m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + config, QStringLiteral("--print-address"),
                    QStringLiteral("--nofork")});
    if (!m_daemon.waitForStarted(30000))
        return false;
    QByteArray line;
    // The address can arrive in pieces, so reading goes on until its line is complete. The 30
    // seconds apply to each wait, not to the whole loop.
    while (!line.contains('\n')) {
        if (!m_daemon.waitForReadyRead(30000))
            return false;
        line += m_daemon.readAllStandardOutput();
    }
    m_address = QString::fromUtf8(line.left(line.indexOf('\n')).trimmed());
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    return !m_address.isEmpty();
}

FileManagerStandIn::FileManagerStandIn(const QString &busAddress)
    : m_connection(QDBusConnection::connectToBus(busAddress, kConnectionName))
{}

FileManagerStandIn::~FileManagerStandIn()
{
    detach();
    QDBusConnection::disconnectFromBus(kConnectionName);
}

bool FileManagerStandIn::attach()
{
    // The object comes first, so whoever sees the name can already call it. While attached,
    // registerObject() finds the path taken and this returns false, leaving the registration as it
    // was.
    return m_connection.isConnected() &&
           m_connection.registerObject(kPath, this, QDBusConnection::ExportAllSlots) &&
           m_connection.registerService(kService);
}

void FileManagerStandIn::detach()
{
    if (!m_connection.isConnected())
        return;
    m_connection.unregisterService(kService);
    m_connection.unregisterObject(kPath);
}

void FileManagerStandIn::ShowFolders(const QStringList &uris, const QString &startupId)
{
    calls << Call{QStringLiteral("ShowFolders"), uris, startupId};
}

void FileManagerStandIn::ShowItems(const QStringList &uris, const QString &startupId)
{
    calls << Call{QStringLiteral("ShowItems"), uris, startupId};
}

void FileManagerStandIn::ShowItemProperties(const QStringList &uris, const QString &startupId)
{
    calls << Call{QStringLiteral("ShowItemProperties"), uris, startupId};
}
