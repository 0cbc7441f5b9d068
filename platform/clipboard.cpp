/*
 * Hands file paths to other programs through the clipboard. The overload taking only paths looks
 * up the application's clipboard and passes it, or null, to the other one, which builds the data,
 * places it and then reads it back, because setMimeData reports no result.
 */
#include "platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QList>
#include <QMimeData>
#include <QUrl>

#include "core/apperror.h"
#include "core/filepath.h"

namespace {
const QString kGnomeCopiedFiles = QStringLiteral("x-special/gnome-copied-files");
const QString kUriList = QStringLiteral("text/uri-list");
} // namespace

QMimeData *FileListMimeData(const QStringList &paths)
{
    QList<QUrl> urls;
    QByteArray gnome = QByteArrayLiteral("copy");
    for (const QString &path : paths) {
        const QUrl url = FileUrlOfPath(path);
        urls << url;
        gnome += '\n' + url.toEncoded();
    }
    auto *data = new QMimeData;
    data->setUrls(urls);
    data->setData(kGnomeCopiedFiles, gnome);
    return data;
}

void FileListToClipboard(const QStringList &paths)
{
    // Without a QGuiApplication there is no clipboard to ask for; the null becomes the other
    // overload's error.
    QClipboard *clipboard = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                                ? QGuiApplication::clipboard()
                                : nullptr;
    FileListToClipboard(clipboard, paths);
}

void FileListToClipboard(QClipboard *clipboard, const QStringList &paths)
{
    if (!clipboard)
        throw AppError(QStringLiteral("Cannot open clipboard: No clipboard is available"));
    // The clipboard takes ownership of the data, so it must not be deleted here.
    clipboard->setMimeData(FileListMimeData(paths), QClipboard::Clipboard);
    // A window system that refused the list leaves another owner's content in place.
    const QMimeData *placed = clipboard->mimeData(QClipboard::Clipboard);
    if (!placed || !placed->hasFormat(kGnomeCopiedFiles) || !placed->hasFormat(kUriList))
        throw AppError(QStringLiteral("Could not complete clipboard operation."));
}
