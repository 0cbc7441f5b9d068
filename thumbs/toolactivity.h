#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QSet>

// What a running tool does, read from /proc: whether it works, and how far it has read its
// inputs. The capture runs tell a slow tool from a stalled one by these.

// What a process and everything it started have done so far: CPU ticks, page faults and bytes
// read or written, added up. The sum only grows while one of them works; it stands still while
// all of them wait on something that does not come.
struct TreeActivity
{
    quint64 sum = 0;
    bool runnable = false; // one of them runs or waits for a processor: on a busy machine its
                           // counters may stand still for a while
    bool listed = true;    // false when the kernel does not list a process's children: a tool's
                           // wrapper would then look idle while its tool works
};

// Adds what the process and everything it started (up to eight levels down) have done so far.
void AddTreeActivity(pid_t pid, TreeActivity &activity, int depth = 0);

// The read positions, added up, of the files among `paths` (as the kernel names them: links
// resolved) that the process and everything it started hold open. The sum changes while the
// tool reads on through its inputs.
quint64 InputPositions(pid_t pid, const QSet<QByteArray> &paths, int depth = 0);
