#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// A session bus of the test's own: a dbus-daemon with no service folders (nothing is started on
// demand), listening in a temporary folder. start() points DBUS_SESSION_BUS_ADDRESS at it; it
// must run before anything in the process uses the session bus. The daemon dies with the test.
class PrivateSessionBus
{
public:
    ~PrivateSessionBus();
    bool start();
    QString address() const { return m_address; }

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
};

// Stands in for a file manager: owns org.freedesktop.FileManager1 on a connection of its own
// and records every call it receives.
class FileManagerStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    struct Call
    {
        QString method;
        QStringList uris;
        QString startupId;
    };

    explicit FileManagerStandIn(const QString &busAddress);
    ~FileManagerStandIn() override;
    // Takes the file manager's name and object on the bus; false when that fails.
    bool attach();
    // Gives them up again: the bus then has no file manager.
    void detach();

    QList<Call> calls;

public Q_SLOTS:
    void ShowFolders(const QStringList &uris, const QString &startupId);
    void ShowItems(const QStringList &uris, const QString &startupId);
    void ShowItemProperties(const QStringList &uris, const QString &startupId);

private:
    QDBusConnection m_connection;
};
