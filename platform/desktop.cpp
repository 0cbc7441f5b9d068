#include "platform/desktop.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include "core/filepath.h"

namespace {

const QString kFileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString kFileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");
const QString kFileManagerInterface = QStringLiteral("org.freedesktop.FileManager1");
// A file manager started on demand by the bus may take a few seconds to answer.
constexpr int kFileManagerTimeoutMs = 15000;

// Sends one FileManager1 call; onFailure runs on the main thread when no file manager answers.
void callFileManager(const QString &method, const QStringList &paths,
                     std::function<void()> onFailure)
{
    if (paths.isEmpty())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (onFailure)
            onFailure();
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(kFileManagerService, kFileManagerPath,
                                                          kFileManagerInterface, method);
    QStringList uris;
    uris.reserve(paths.size());
    for (const QString &path : paths)
        uris << FileUrlOfPath(path).toString(QUrl::FullyEncoded);
    message << uris << QString();
    // Asynchronous, so that a slow file manager never freezes the window; calls leave the
    // connection in the order they are made.
    const QDBusPendingCall call = bus.asyncCall(message, kFileManagerTimeoutMs);
    auto *watcher = new QDBusPendingCallWatcher(call, QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [onFailure = std::move(onFailure)](QDBusPendingCallWatcher *finished) {
                         if (finished->isError() && onFailure)
                             onFailure();
                         finished->deleteLater();
                     });
}

} // namespace

void OpenDocumentPath(const QString &path)
{
    // The desktop reports its own failures; nothing is shown here.
    QDesktopServices::openUrl(FileUrlOfPath(path));
}

void OpenWebAddress(const QString &address)
{
    QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
}

void RevealInFileManager(const QStringList &paths)
{
    callFileManager(QStringLiteral("ShowItems"), paths, [paths] {
        QStringList parents;
        for (const QString &path : paths) {
            QString parent = QFileInfo(path).absolutePath();
            if (!parent.endsWith(u'/'))
                parent += u'/';
            if (!parents.contains(parent))
                parents << parent;
        }
        for (const QString &parent : std::as_const(parents))
            OpenDocumentPath(parent);
    });
}

void ShowFileProperties(const QStringList &paths)
{
    callFileManager(QStringLiteral("ShowItemProperties"), paths, nullptr);
}

bool StartProgramDetached(const QString &programFile)
{
    return QProcess::startDetached(programFile, QStringList());
}

void EndProgramAtOnce(int exitCode)
{
    std::fflush(nullptr);
    std::_Exit(exitCode);
}
