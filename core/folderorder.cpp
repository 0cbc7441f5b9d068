/*
 * Turns a list of entries into an order of positions, leaving the entries themselves in place. The
 * natural name order is found first; sorting by name then needs just a regrouping, while the other
 * keys sort with the name rank as tie-breaker. Size and time are taken from the entries as given,
 * so they must be filled in before a sort that needs them. The small helpers translate keys to
 * text and back and test names.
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
    // Name is not tried, because a text that matches none of these ends there anyway.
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
    // lstat is the second try, for a link whose target is gone; if both fail, the zeros set above
    // stand.
    if (::stat(native.constData(), &st) != 0 && ::lstat(native.constData(), &st) != 0)
        return;
    size = S_ISDIR(st.st_mode) ? 0 : qint64(st.st_size);
    modifiedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

QString EntryTypeText(const QString &name)
{
    // "a.tar.GZ" gives "gz"; ".profile" has its last dot at 0 and gives no type, as does "name.",
    // where nothing follows the dot.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return {};
    return name.mid(dot + 1).toCaseFolded();
}

namespace {

// The entries' natural name order, as their positions.
std::vector<qsizetype> nameOrderOf(const std::vector<SortableEntry> &entries, bool inNameOrder)
{
    const size_t n = entries.size();
    std::vector<qsizetype> byName(n);
    if (inNameOrder) {
        for (size_t i = 0; i < n; ++i)
            byName[i] = qsizetype(i);
        return byName;
    }
    std::vector<QString> names;
    names.reserve(n);
    for (const SortableEntry &entry : entries)
        names.push_back(entry.name);
    return NaturalOrderOf(names);
}

// Negative when x sorts before y by the key alone; typeX and typeY are their type texts.
int compareByKey(SortKey key, const SortableEntry &x, const SortableEntry &y, const QString &typeX,
                 const QString &typeY)
{
    switch (key) {
    case SortKey::Modified:
        return x.modifiedMs < y.modifiedMs ? -1 : (x.modifiedMs > y.modifiedMs ? 1 : 0);
    case SortKey::Size:
        return x.size < y.size ? -1 : (x.size > y.size ? 1 : 0);
    case SortKey::Type:
        return typeX.compare(typeY);
    case SortKey::Name:
        break;
    }
    return 0;
}

// An order that is already the name order: only the folders move ahead, and a reverse turns
// each group.
void putFoldersFirst(std::vector<qsizetype> &order, const std::vector<SortableEntry> &entries,
                     bool reverse)
{
    // The partition must be stable, or the name order inside each group would be lost.
    std::stable_partition(order.begin(), order.end(),
                          [&](qsizetype i) { return entries[size_t(i)].isFolder; });
    if (!reverse)
        return;
    // The first file is the border between the groups. Folders A, B and files c, d become B, A, d,
    // c, so folders stay ahead in a reversed order too.
    const auto files = std::find_if(order.begin(), order.end(),
                                    [&](qsizetype i) { return !entries[size_t(i)].isFolder; });
    std::reverse(order.begin(), files);
    std::reverse(files, order.end());
}

} // namespace

std::vector<qsizetype> FolderOrderOf(const std::vector<SortableEntry> &entries, FolderSort sort,
                                     bool inNameOrder)
{
    const size_t n = entries.size();
    // The natural name order once, as a rank: every key breaks its ties by it. Ranks are only
    // compared within a group, so a listing's own positions serve.
    const std::vector<qsizetype> byName = nameOrderOf(entries, inNameOrder);
    std::vector<qsizetype> order(byName.begin(), byName.end());
    if (sort.key == SortKey::Name) {
        putFoldersFirst(order, entries, sort.reverse);
        return order;
    }
    // The inverse of byName: with byName {2, 0, 1}, rank[2] is 0, rank[0] is 1 and rank[1] is 2,
    // so a tie is settled by comparing two numbers.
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
    // Lives outside the lambda because typeOf returns a reference to it.
    const QString noType;
    const auto typeOf = [&](qsizetype i) -> const QString & {
        return types.empty() ? noType : types[size_t(i)];
    };
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const bool folderA = entries[size_t(a)].isFolder;
        if (folderA != entries[size_t(b)].isFolder)
            return folderA;
        // The swap comes after the folder test, so folders stay first, and before the key test, so
        // ties by name turn around as well.
        if (sort.reverse)
            std::swap(a, b);
        const int c =
            compareByKey(sort.key, entries[size_t(a)], entries[size_t(b)], typeOf(a), typeOf(b));
        // Ranks are all different, so no two entries compare equal and std::sort needs no
        // stability.
        return c != 0 ? c < 0 : rank[size_t(a)] < rank[size_t(b)];
    });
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
