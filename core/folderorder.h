#pragma once

#include <vector>

#include <QString>

// The orders of the folder list and which entries it shows. Sub-folders always come before
// files; within each group the entries follow the chosen key, names in natural order breaking
// ties, and the reverse choice turns the order of each group around.

enum class SortKey { Name, Modified, Size, Type };

struct FolderSort
{
    SortKey key = SortKey::Name;
    bool reverse = false;
    friend bool operator==(const FolderSort &, const FolderSort &) = default;
};

// "Name", "Modified", "Size", "Type": the values settings.ini keeps.
QString SortKeyText(SortKey key);
// The key a text names (letter case ignored); Name for anything else.
SortKey SortKeyFromText(const QString &text);
// Modified and Size need each entry's size and time from the file system.
bool SortNeedsEntryFacts(SortKey key);

// What the orders look at of one entry.
struct SortableEntry
{
    QString name; // the entry's own name, no folder
    bool isFolder = false;
    qint64 size = 0;       // bytes; 0 for a folder
    qint64 modifiedMs = 0; // milliseconds since the epoch
};

// The size and modification time of the entry at path (a link counts as what it points to, a
// link whose target is gone as itself); zeros when there is no entry.
void ReadEntryFacts(const QString &path, qint64 &size, qint64 &modifiedMs);

// The positions of the entries in the order: entries[order[0]] comes first. Fast for a folder
// of 100k entries. inNameOrder: the entries already stand as a listing gives them (folders
// first, each group in natural name order), which spares finding the name order again.
std::vector<qsizetype> FolderOrderOf(const std::vector<SortableEntry> &entries, FolderSort sort,
                                     bool inNameOrder = false);

// The type a name sorts by: the letters after its last "." (folded case), empty when it has
// none; a name's leading "." (a hidden file's) starts no type.
QString EntryTypeText(const QString &name);

// Hidden entries are those whose names start with ".".
bool IsHiddenEntryName(const QString &name);
// True when the name contains the filter text, letter case ignored; an empty filter takes all.
bool NameMatchesFilter(const QString &name, const QString &filter);
