/*
 * Takes the lock when constructed; QLockFile's destructor gives it back.
 */
#include "core/datafolderlock.h"

DataFolderLock::DataFolderLock(const QString &dataFolder)
    : m_file(dataFolder + QStringLiteral("thumbnails.lock"))
{
    m_file.setStaleLockTime(30000);
    m_file.tryLock(10000);
}
