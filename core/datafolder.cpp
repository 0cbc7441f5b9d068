/*
 * Picks the data folder by trying to create a file in the program folder, falling back to the
 * user's data location.
 */
#include "core/datafolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

bool IsFolderWritable(const QString &folder)
{
    QString path = folder;
    if (!path.endsWith(u'/'))
        path += u'/';
    path += QStringLiteral("chk.tmp");
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes the probe fail on an existing file, so the unlink below removes only a file
    // made here.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(native.constData());
    return true;
}

QString ChooseDataFolder(const QString &programFolder, const QString &company,
                         const QString &product)
{
    if (IsFolderWritable(programFolder))
        return programFolder.endsWith(u'/') ? programFolder : programFolder + u'/';

    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Failures are ignored here: a later write into a missing folder fails where it happens.
    QDir().mkdir(base + u'/' + company);
    // mkpath also creates missing parents of the base folder, which the mkdir above cannot do.
    QDir().mkpath(base + u'/' + company);
    QDir().mkdir(base + u'/' + company + u'/' + product);
    return base + u'/' + company + u'/' + product + u'/';
}
