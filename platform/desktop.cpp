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
void callFileManager(const QString &method, const QString &path, std::function<void()> onFailure)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (onFailure)
            onFailure();
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(kFileManagerService, kFileManagerPath,
                                                          kFileManagerInterface, method);
    message << QStringList{FileUrlOfPath(path).toString(QUrl::FullyEncoded)} << QString();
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

void RevealInFileManager(const QString &path)
{
    callFileManager(QStringLiteral("ShowItems"), path, [path] {
        QString parent = QFileInfo(path).absolutePath();
        if (!parent.endsWith(u'/'))
            parent += u'/';
        OpenDocumentPath(parent);
    });
}

void ShowFileProperties(const QString &path)
{
    callFileManager(QStringLiteral("ShowItemProperties"), path, nullptr);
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
