#pragma once

#include <vector>

#include <QString>

// True for the video extensions, ASCII case ignored: .mp4 .mkv .mov .avi .mpg .mpeg .wmv .flv
// .webm .m4v .ts .m2ts .mts .3gp .ogv .vob. The extension starts at the last "." after the
// last "/".
bool IsVideoFile(const QString &fileName);

// "#.## GB/MB/KB/bytes" with the default locale's decimal separator: 1536 gives "1.5 KB".
QString FormatFileSize(qint64 n);

// Size in bytes of the directory entry at the path; a folder gives 0, no entry gives -1.
qint64 FileSizeOfPath(const QString &path);

// True for the names "." and "..", which every folder lists and no listing or walk wants.
bool IsDotOrDotDot(const char *name);

struct FolderEntry
{
    QString name;
    bool isFolder = false;
    // Read only when the listing is asked for them (ReadEntryFacts's rules); 0 otherwise.
    qint64 size = 0;
    qint64 modifiedMs = 0;
};

// The entries directly inside folder (which ends in "/"): every sub-folder first, then every
// other entry, each group in natural, case-insensitive name order (NaturalNameLess), hidden
// ones included. Names keep their bytes as FilePathFromBytes gives them.
// Throws AppError with "The specified path was not found", "The path format is not supported",
// "Invalid characters in path" or "The specified path is too long". A folder that cannot be
// read gives no entries. withFacts also reads each entry's size and modification time.
std::vector<FolderEntry> ListFolderEntries(const QString &folder, bool withFacts = false);

// Throws what ListFolderEntries would throw for the folder, reading none of its entries: the
// one quick look that tells, before a listing is read elsewhere, whether it can begin.
void CheckFolderListable(const QString &folder);

// The folder one level up, with a trailing "/": "/a/b/" gives "/a/", "/a" gives "/", and the
// root "/" gives "/" again.
QString ParentFolderText(const QString &text);

// The text with a trailing "/" appended when it has none.
QString WithTrailingDelimiter(const QString &text);
