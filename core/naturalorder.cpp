#include "core/naturalorder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace {

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// A count written as one code unit that is never 0 (0 separates the parts of a key).
char16_t countUnit(qsizetype count)
{
    return char16_t(std::min<qsizetype>(count, 0xFFFE) + 1);
}

// Appends the sort key of a name, whose plain comparison code unit by code unit gives the
// order: the folded name with each digit run written as "0", the length of its value and its
// digits without leading zeros (a longer value sorts later, and a run meets other characters as
// any digit would); then 0 and each run's full length (fewer leading zeros first); then 0 and
// the name itself.
// runLengths is scratch space, kept by the caller so that many keys need no allocation each.
void appendKey(std::vector<char16_t> &key, const QString &name, std::vector<char16_t> &runLengths)
{
    const qsizetype n = name.size();
    const char16_t *text = reinterpret_cast<const char16_t *>(name.constData());
    runLengths.clear();
    for (qsizetype i = 0; i < n;) {
        const char16_t c = text[i];
        if (isDigit(c)) {
            const qsizetype start = i;
            while (i < n && text[i] == u'0')
                ++i;
            const qsizetype value = i;
            while (i < n && isDigit(text[i]))
                ++i;
            key.push_back(u'0');
            key.push_back(countUnit(i - value));
            key.insert(key.end(), text + value, text + i);
            runLengths.push_back(countUnit(i - start));
            continue;
        }
        if (c < 0x80)
            key.push_back(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
        else if (QChar::isSurrogate(c))
            key.push_back(c);
        else
            key.push_back(char16_t(QChar::toCaseFolded(char32_t(c))));
        ++i;
    }
    key.push_back(0);
    key.insert(key.end(), runLengths.begin(), runLengths.end());
    key.push_back(0);
    key.insert(key.end(), text, text + n);
}

// One name to sort: the first 16 code units of its key packed so that comparing the numbers
// compares those units (most comparisons end there, without reading the key itself), and where
// the whole key lies.
struct SortItem
{
    std::array<std::uint64_t, 4> head{};
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    qsizetype index = 0;
};

} // namespace

bool NaturalNameLess(const QString &a, const QString &b)
{
    std::vector<char16_t> keyA;
    std::vector<char16_t> keyB;
    std::vector<char16_t> scratch;
    appendKey(keyA, a, scratch);
    appendKey(keyB, b, scratch);
    return std::u16string_view(keyA.data(), keyA.size()) <
           std::u16string_view(keyB.data(), keyB.size());
}

std::vector<qsizetype> NaturalOrderOf(const std::vector<QString> &names)
{
    std::vector<char16_t> keys;
    keys.reserve(names.size() * 40);
    std::vector<SortItem> items(names.size());
    std::vector<char16_t> scratch;
    for (size_t i = 0; i < names.size(); ++i) {
        SortItem &item = items[i];
        item.offset = std::uint32_t(keys.size());
        appendKey(keys, names[i], scratch);
        item.length = std::uint32_t(keys.size() - item.offset);
        item.index = qsizetype(i);
        for (std::uint32_t k = 0; k < 16 && k < item.length; ++k)
            item.head[k / 4] |= std::uint64_t(keys[item.offset + k]) << (16 * (3 - k % 4));
    }
    const char16_t *base = keys.data();
    std::sort(items.begin(), items.end(), [base](const SortItem &a, const SortItem &b) {
        if (a.head != b.head)
            return a.head < b.head;
        return std::u16string_view(base + a.offset, a.length) <
               std::u16string_view(base + b.offset, b.length);
    });
    std::vector<qsizetype> order;
    order.reserve(items.size());
    for (const SortItem &item : items)
        order.push_back(item.index);
    return order;
}
