/*
 * Measures from /proc what a process and its descendants have done so far. Both functions start at
 * one pid and recurse through the children files of its threads, down to a fixed depth.
 * AddTreeActivity adds into a TreeActivity that the caller supplies and the whole recursion
 * shares, while InputPositions returns its sum. A process that ends during the walk adds nothing
 * further.
 */
#include "thumbs/toolactivity.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QList>

namespace {

QByteArray readProcFile(const QByteArray &path)
{
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The fields of a stat line after the command's name, which is in parentheses and may hold
// anything: the state comes first.
QList<QByteArray> statFields(const QByteArray &line)
{
    return line.mid(line.lastIndexOf(')') + 2).split(' ');
}

} // namespace

void AddTreeActivity(pid_t pid, TreeActivity &activity, int depth)
{
    const QByteArray base = "/proc/" + QByteArray::number(pid);
    const QList<QByteArray> fields = statFields(readProcFile(base + "/stat"));
    // Index 0 is field 3, so field 15 sits at index 12 and needs 13 entries. An unreadable stat
    // file gives a single empty entry.
    if (fields.size() < 13)
        return; // ended meanwhile: nothing more to add
    // minflt, majflt, utime and stime: fields 10, 12, 14 and 15 of the line, counted from the
    // process id.
    for (int field : {10, 12, 14, 15})
        activity.sum += fields[field - 3].toULongLong();
    for (const QByteArray &line : readProcFile(base + "/io").split('\n'))
        if (line.startsWith("rchar: ") || line.startsWith("wchar: "))
            activity.sum += line.mid(7).toULongLong();
    const QDir tasks(QString::fromLatin1(base + "/task"));
    bool listed = false;
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray taskBase = base + "/task/" + task.toLatin1();
        const QList<QByteArray> taskFields = statFields(readProcFile(taskBase + "/stat"));
        // A thread that has just ended still gives one empty field, so front() is valid here.
        activity.runnable = activity.runnable || taskFields.front() == "R";
        // Children are listed under the thread that started them, so every thread has to be
        // visited.
        QFile children(QString::fromLatin1(taskBase + "/children"));
        if (depth > 8 || !children.open(QIODevice::ReadOnly))
            continue;
        listed = true;
        for (const QByteArray &child : children.readAll().simplified().split(' '))
            if (!child.isEmpty())
                AddTreeActivity(pid_t(child.toInt()), activity, depth + 1);
    }
    // An empty children file still counts as listed; only the root's failure to open a single one
    // clears the flag.
    if (depth == 0 && !listed)
        activity.listed = false;
}

quint64 InputPositions(pid_t pid, const QSet<QByteArray> &paths, int depth)
{
    quint64 sum = 0;
    const QByteArray base = "/proc/" + QByteArray::number(pid);
    const QDir fds(QString::fromLatin1(base + "/fd"));
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const QByteArray link = base + "/fd/" + fd.toLatin1();
        // readlink writes no terminating zero, so the length bounds the name. It must equal an
        // entry of paths byte for byte.
        const ssize_t length = ::readlink(link.constData(), target, sizeof target);
        if (length <= 0 || !paths.contains(QByteArray(target, qsizetype(length))))
            continue;
        // Each matching descriptor adds its offset plus one: two at 0 and 4096 give 1 + 4097 =
        // 4098.
        for (const QByteArray &line : readProcFile(base + "/fdinfo/" + fd.toLatin1()).split('\n'))
            if (line.startsWith("pos:"))
                sum += line.mid(4).trimmed().toULongLong() + 1; // an open file at 0 counts too
    }
    if (depth > 8)
        return sum;
    const QDir tasks(QString::fromLatin1(base + "/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray children = readProcFile(base + "/task/" + task.toLatin1() + "/children");
        for (const QByteArray &child : children.simplified().split(' '))
            if (!child.isEmpty())
                sum += InputPositions(pid_t(child.toInt()), paths, depth + 1);
    }
    return sum;
}
