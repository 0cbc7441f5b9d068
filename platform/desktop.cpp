#include "platform/desktop.h"

#include <QDesktopServices>
#include <QUrl>

void OpenDocumentPath(const QString &path)
{
    // The desktop reports its own failures; nothing is shown here.
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void OpenWebAddress(const QString &address)
{
    QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
}
