/*
 * Takes the first free lock among the numbered files and keeps its descriptor open until
 * destruction, since closing it releases the lock.
 */
#include "core/runningcopy.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>

RunningCopyMark::RunningCopyMark(const QString &dataFolder, QObject *parent) : QObject(parent)
{
    bool taken = false;
    for (int n = 0; n < kMarks; ++n) {
        const QByteArray path =
            QFile::encodeName(dataFolder + QStringLiteral("copy-%1.lock").arg(n));
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return; // no marks in this folder: nothing tells of other copies
        // LOCK_NB makes a lock held elsewhere fail at once, so the loop moves on to the next
        // number instead of waiting.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fd = fd;
            m_number = n;
            return;
        }
        ::close(fd);
        taken = true;
    }
    m_number = taken ? kMarks : 0;
}

RunningCopyMark::~RunningCopyMark()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
