#pragma once

#include <QLockFile>
#include <QString>

// Holds the lock file of a data folder while it lives, so that copies of the program sharing the
// folder take thumbnail numbers, save the index and rewrite settings.ini one at a time. A copy that
// does not get the lock within ten seconds (another one stuck on a stalled disk) goes on without
// it; a lock left by a copy that died is taken over.
class DataFolderLock
{
public:
    explicit DataFolderLock(const QString &dataFolder);
    DataFolderLock(const DataFolderLock &) = delete;
    DataFolderLock &operator=(const DataFolderLock &) = delete;

private:
    QLockFile m_file;
};
