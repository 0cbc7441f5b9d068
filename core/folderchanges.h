#pragma once

#include <vector>

#include <QHash>
#include <QString>

#include "core/folderlisting.h"

// What changed in a folder since it was last looked at: the live folder's comparison of a fresh
// listing with what the list shows. Plain data and one function, run on any thread.

// One entry as last seen, by name: its kind and, once read, its size and modification time.
struct EntryStamp
{
    bool isFolder = false;
    bool known = false; // size and time were read
    qint64 size = 0;
    qint64 modifiedMs = 0;
};
using FolderStamps = QHash<QString, EntryStamp>;

// The folder on disk behind a path: a folder removed and made again, or another folder renamed
// into its place, is another folder under the same name.
struct FolderIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    bool exists() const { return inode != 0; }
    friend bool operator==(const FolderIdentity &, const FolderIdentity &) = default;
};
// The identity of the folder at the path; none when there is no folder there.
FolderIdentity IdentityOfFolder(const QString &folder);

struct FolderChanges
{
    FolderIdentity identity;          // none: the folder is gone, and nothing else is told
    std::vector<QString> removed;     // names gone, or now of the other kind
    std::vector<FolderEntry> added;   // new names (and kind changes), with size and time
    std::vector<FolderEntry> changed; // same name and kind, another size or time
    FolderStamps stamps;              // the folder as it is now
    bool any() const { return !removed.empty() || !added.empty() || !changed.empty(); }
};

// Lists the folder (ending in "/") with sizes and times and compares it with `before`. An entry
// whose size and time were never read counts as changed when it was modified at or after
// `unknownChangedSinceMs`. A folder that is gone gives no identity and `before` unchanged.
FolderChanges CompareFolder(const QString &folder, const FolderStamps &before,
                            qint64 unknownChangedSinceMs);
