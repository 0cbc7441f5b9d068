/*
 * Keeps failed captures in a hash with one entry per path, each holding the file's stamp, a key
 * and a running order number that stands for its age. Load and Serialize turn this hash into text
 * lines and back, and a lookup matches only while stamp and key are both equal. Changes to the
 * entries raise a version counter, which is compared with the last saved version to tell whether a
 * save is due.
 */
#include "thumbs/capturefailures.h"

#include <algorithm>
#include <sys/stat.h>
#include <vector>

#include <QFile>

#include "core/filepath.h"
#include "core/textfile.h"

// The file holds one line per failure, oldest first: size, modification time in nanoseconds and
// the path, separated by single blanks, the path percent-encoded from its UTF-8 so that any name
// (blanks, "|", line breaks) fits one line and reads back the same.

VideoFileStamp StampOfFile(const QString &path)
{
    struct stat st
    {
    };
    if (::stat(FilePathToBytes(path).constData(), &st) != 0)
        return {};
    // Both parts join into one nanosecond count, so 5 s and 20 ns give 5000000020 and two writes
    // within one second can still differ.
    return {qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

void CaptureFailureList::Load(const QString &fileName)
{
    m_entries.clear();
    m_nextOrder = 0;
    // Set before trim() below, so a file with too many lines leaves the list marked as changed.
    m_savedVersion = m_version;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        // The fourth field is the key; Serialize leaves it out when it is empty, so both lengths
        // are valid.
        if (fields.size() != 3 && fields.size() != 4)
            continue;
        bool sizeOk = false;
        bool timeOk = false;
        const VideoFileStamp stamp{fields[0].toLongLong(&sizeOk), fields[1].toLongLong(&timeOk)};
        const QString path = QString::fromUtf8(QByteArray::fromPercentEncoding(fields[2]));
        if (!sizeOk || !timeOk || path.isEmpty())
            continue;
        const QString key =
            fields.size() == 4 ? QString::fromUtf8(QByteArray::fromPercentEncoding(fields[3]))
                               : QString();
        // Line order becomes age, and a path that appears twice keeps its later line.
        m_entries.insert(path, Entry{stamp, m_nextOrder++, key});
    }
    trim();
}

QByteArray CaptureFailureList::Serialize() const
{
    std::vector<std::pair<qint64, const QString *>> order;
    order.reserve(size_t(m_entries.size()));
    for (auto it = m_entries.constBegin(); it != m_entries.constEnd(); ++it)
        order.emplace_back(it.value().order, &it.key());
    // Order numbers are unique, so the pointers never decide the sorting.
    std::sort(order.begin(), order.end());
    QByteArray text;
    for (const auto &[position, path] : order) {
        const Entry &entry = m_entries.find(*path).value();
        text += QByteArray::number(entry.stamp.size) + ' ' +
                QByteArray::number(entry.stamp.modifiedNs) + ' ' +
                path->toUtf8().toPercentEncoding();
        if (!entry.key.isEmpty())
            text += ' ' + entry.key.toUtf8().toPercentEncoding();
        text += '\n';
    }
    return text;
}

void CaptureFailureList::Save(const QString &fileName)
{
    WriteFileSafely(fileName, Serialize());
    // Not reached when the write throws, so the list still counts as changed.
    m_savedVersion = m_version;
}

bool CaptureFailureList::Remembered(const QString &path, const VideoFileStamp &stamp,
                                    const QString &key) const
{
    const auto found = m_entries.constFind(path);
    // The size check keeps an unreadable file from matching even an entry loaded with size -1.
    return found != m_entries.constEnd() && stamp.size >= 0 && found.value().stamp == stamp &&
           found.value().key == key;
}

void CaptureFailureList::Remember(const QString &path, const VideoFileStamp &stamp,
                                  const QString &key)
{
    if (stamp.size < 0)
        return; // a file that is gone is tried again if it comes back
    // Replaces an earlier failure of the same path, whatever its key, and makes it the newest.
    m_entries.insert(path, Entry{stamp, m_nextOrder++, key});
    ++m_version;
    trim();
}

void CaptureFailureList::Forget(const QString &path)
{
    if (m_entries.remove(path) > 0)
        ++m_version;
}

void CaptureFailureList::trim()
{
    if (m_entries.size() <= kMaxEntries)
        return;
    std::vector<qint64> orders;
    orders.reserve(size_t(m_entries.size()));
    for (const Entry &entry : std::as_const(m_entries))
        orders.push_back(entry.order);
    const size_t drop = orders.size() - kMaxEntries;
    // Only the drop-th smallest order is needed, not a full sort. With orders 0 to 10001, drop is
    // 2, orders[1] becomes 1 and oldestKept 2, so entries 0 and 1 go. The early return ensures
    // drop is at least 1.
    std::nth_element(orders.begin(), orders.begin() + qsizetype(drop - 1), orders.end());
    const qint64 oldestKept = orders[drop - 1] + 1;
    m_entries.removeIf([&](const auto &it) { return it.value().order < oldestKept; });
    ++m_version;
}
