/*
 * Tells what changed in a folder by setting a fresh listing against the stamps of an earlier one.
 * The walk over the new entries sorts out additions and changes while it builds the new stamps; a
 * second walk over the old stamps finds the names that are gone. The returned stamps can serve as
 * `before` in the next call.
 */
#include "core/folderchanges.h"

#include <sys/stat.h>

#include "core/apperror.h"
#include "core/filepath.h"

FolderIdentity IdentityOfFolder(const QString &folder)
{
    struct stat st
    {
    };
    if (::stat(FilePathToBytes(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    return FolderIdentity{quint64(st.st_dev), quint64(st.st_ino)};
}

FolderChanges CompareFolder(const QString &folder, const FolderStamps &before,
                            qint64 unknownChangedSinceMs)
{
    FolderChanges changes;
    // The identity before the listing: a folder swapped during the listing is looked at again.
    changes.identity = IdentityOfFolder(folder);
    std::vector<FolderEntry> entries;
    try {
        if (changes.identity.exists())
            entries = ListFolderEntries(folder, true);
    } catch (const AppError &) {
        changes.identity = {}; // gone between the two looks
    }
    if (!changes.identity.exists()) {
        changes.stamps = before;
        return changes;
    }
    changes.stamps.reserve(qsizetype(entries.size()));
    for (FolderEntry &entry : entries) {
        // Each stamp made here is known, so `unknownChangedSinceMs` decides just for names whose
        // old stamp was not.
        const EntryStamp now{entry.isFolder, true, entry.size, entry.modifiedMs};
        changes.stamps.insert(entry.name, now);
        const auto was = before.constFind(entry.name);
        if (was == before.cend()) {
            changes.added.push_back(std::move(entry));
        } else if (was->isFolder != entry.isFolder) {
            // The name must be copied out before the next line moves the entry away.
            changes.removed.push_back(entry.name);
            changes.added.push_back(std::move(entry));
        } else if (was->known ? (was->size != entry.size || was->modifiedMs != entry.modifiedMs)
                              : entry.modifiedMs >= unknownChangedSinceMs) {
            changes.changed.push_back(std::move(entry));
        }
    }
    // Kind changes are not reported twice here, as their names are in the new stamps.
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (!changes.stamps.contains(it.key()))
            changes.removed.push_back(it.key());
    return changes;
}
