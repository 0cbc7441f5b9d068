/*
 * Orders a folder's entries without moving them: FolderOrderOf works on positions and returns a
 * permutation of them. It takes the natural name order, turns it into ranks, then either
 * partitions that order (sorting by name) or sorts with a comparison that looks at folders first,
 * the key next and the rank last. Sizes and times are read from the entries as given, so
 * ReadEntryFacts has to fill them beforehand when SortNeedsEntryFacts is true for the key.
 */
#include "core/folderorder.h"

#include <algorithm>
#include <sys/stat.h>

#include "core/filepath.h"
#include "core/naturalorder.h"

QString SortKeyText(SortKey key)
{
    switch (key) {
    case SortKey::Modified:
        return QStringLiteral("Modified");
    case SortKey::Size:
        return QStringLiteral("Size");
    case SortKey::Type:
        return QStringLiteral("Type");
    case SortKey::Name:
        break;
    }
    return QStringLiteral("Name");
}

SortKey SortKeyFromText(const QString &text)
{
    // Name is left to the fallback below. A new key has to be listed here as well, or its saved
    // text reads back as Name.
    for (SortKey key : {SortKey::Modified, SortKey::Size, SortKey::Type})
        if (text.trimmed().compare(SortKeyText(key), Qt::CaseInsensitive) == 0)
            return key;
    return SortKey::Name;
}

bool SortNeedsEntryFacts(SortKey key)
{
    return key == SortKey::Modified || key == SortKey::Size;
}

void ReadEntryFacts(const QString &path, qint64 &size, qint64 &modifiedMs)
{
    const QByteArray native = FilePathToBytes(path);
    struct stat st
    {
    };
    size = 0;
    modifiedMs = 0;
    // stat follows a link; lstat gets its turn when that fails and describes the link itself. The
    // zeros set above remain when both fail.
    if (::stat(native.constData(), &st) != 0 && ::lstat(native.constData(), &st) != 0)
        return;
    size = S_ISDIR(st.st_mode) ? 0 : qint64(st.st_size);
    modifiedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

QString EntryTypeText(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // ".bashrc" has its last dot at 0 and gets no type, "a.tar.GZ" gives "gz", and "a." gives an
    // empty text just as a name without a dot does.
    if (dot <= 0)
        return {};
    return name.mid(dot + 1).toCaseFolded();
}

std::vector<qsizetype> FolderOrderOf(const std::vector<SortableEntry> &entries, FolderSort sort,
                                     bool inNameOrder)
{
    const size_t n = entries.size();
    // The natural name order once, as a rank: every key breaks its ties by it. Ranks are only
    // compared within a group, so a listing's own positions serve.
    std::vector<qsizetype> byName(n);
    if (inNameOrder) {
        for (size_t i = 0; i < n; ++i)
            byName[i] = qsizetype(i);
    } else {
        std::vector<QString> names;
        names.reserve(n);
        for (const SortableEntry &entry : entries)
            names.push_back(entry.name);
        byName = NaturalOrderOf(names);
    }
    // The inverse of byName: byName {2, 0, 1} gives rank {1, 2, 0}, so entry 2 ranks first.
    std::vector<qsizetype> rank(n);
    for (size_t i = 0; i < n; ++i)
        rank[size_t(byName[i])] = qsizetype(i);

    std::vector<QString> types;
    if (sort.key == SortKey::Type) {
        types.resize(n);
        for (size_t i = 0; i < n; ++i)
            if (!entries[i].isFolder) // folders have no type: they keep their name order
                types[i] = EntryTypeText(entries[i].name);
    }

    // Negative when a sorts before b by the key alone.
    auto byKey = [&](qsizetype a, qsizetype b) -> int {
        const SortableEntry &x = entries[size_t(a)];
        const SortableEntry &y = entries[size_t(b)];
        switch (sort.key) {
        case SortKey::Modified:
            return x.modifiedMs < y.modifiedMs ? -1 : (x.modifiedMs > y.modifiedMs ? 1 : 0);
        case SortKey::Size:
            return x.size < y.size ? -1 : (x.size > y.size ? 1 : 0);
        case SortKey::Type:
            return types[size_t(a)].compare(types[size_t(b)]);
        case SortKey::Name:
            break;
        }
        return 0;
    };
    // The folder test comes before the swap, so a reverse leaves folders in front. The swap covers
    // the tie-break too: sizes 5, 5, 9 for a, b, c come out as c, b, a. Ranks are distinct, so no
    // two entries tie and an unstable sort gives a fixed result.
    auto before = [&](qsizetype a, qsizetype b) {
        const bool folderA = entries[size_t(a)].isFolder;
        if (folderA != entries[size_t(b)].isFolder)
            return folderA;
        if (sort.reverse)
            std::swap(a, b);
        const int c = byKey(a, b);
        return c != 0 ? c < 0 : rank[size_t(a)] < rank[size_t(b)];
    };

    std::vector<qsizetype> order(byName.begin(), byName.end());
    if (sort.key == SortKey::Name) {
        // Already in name order: only the folders move ahead, and a reverse turns each group.
        std::stable_partition(order.begin(), order.end(),
                              [&](qsizetype i) { return entries[size_t(i)].isFolder; });
        if (sort.reverse) {
            // The first file marks the border of the two groups; with folders alone it is end()
            // and the second reverse does nothing.
            const auto files = std::find_if(order.begin(), order.end(), [&](qsizetype i) {
                return !entries[size_t(i)].isFolder;
            });
            std::reverse(order.begin(), files);
            std::reverse(files, order.end());
        }
        return order;
    }
    std::sort(order.begin(), order.end(), before);
    return order;
}

bool IsHiddenEntryName(const QString &name)
{
    return name.startsWith(u'.');
}

bool NameMatchesFilter(const QString &name, const QString &filter)
{
    return filter.isEmpty() || name.contains(filter, Qt::CaseInsensitive);
}
