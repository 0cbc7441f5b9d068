#include "core/datafolderlock.h"

#include <algorithm>

#include <QElapsedTimer>
#include <QThread>

DataFolderLock::DataFolderLock(const QString &dataFolder)
    : m_file(dataFolder + QStringLiteral("thumbnails.lock"))
{
    m_file.setStaleLockTime(30000);
    // The lock is held for a few milliseconds as a rule (the engine's disk thread saving the
    // index, a settings write). QLockFile's own wait sleeps 100 ms between tries, which kept the
    // window's thread from a settings write that long whenever it met a save: the tries here
    // come a millisecond apart at first, then less often.
    QElapsedTimer waited;
    waited.start();
    int pauseMs = 1;
    while (!m_file.tryLock(0) && m_file.error() == QLockFile::LockFailedError &&
           waited.elapsed() < 10000) {
        QThread::msleep(static_cast<unsigned long>(pauseMs));
        pauseMs = std::min(pauseMs * 2, 50);
    }
}
