#include "thumbs/toolwatch.h"

#include <algorithm>

#include "core/filepath.h"
#include "thumbs/toolactivity.h"

ToolWatch::ToolWatch(pid_t pid, int deadlineMs, int quietMs, int idleMs, const QStringList &inputs)
    : m_pid(pid), m_quietMs(quietMs), m_idleMs(idleMs), m_deadline(deadlineMs),
      m_quiet(quietMs > 0 ? quietMs : -1), m_watchIdle(idleMs > 0),
      m_idle(m_watchIdle ? idleMs : -1)
{
    for (const QString &input : inputs)
        m_inputPaths.insert(FilePathToBytes(input));
    m_watchInputs = quietMs > 0 && !m_inputPaths.isEmpty();
}

void ToolWatch::look()
{
    lookAtActivity();
    lookAtInputs();
}

quint64 ToolWatch::timeLeft() const
{
    // remainingTime() is -1 for a timer that never expires: as unsigned, the largest.
    return std::min<quint64>({quint64(m_deadline.remainingTime()), quint64(m_quiet.remainingTime()),
                              quint64(m_idle.remainingTime())});
}

quint64 ToolWatch::pollStep(bool stoppable, bool endPolled) const
{
    return m_watchIdle ? 25 : stoppable || !endPolled || m_watchInputs ? 50 : 1000;
}

void ToolWatch::progressed()
{
    if (m_quietMs > 0)
        m_quiet.setRemainingTime(m_quietMs);
    if (m_watchIdle)
        m_idle.setRemainingTime(m_idleMs);
}

// Idle: no progress, and the tool with everything it started stood still (no CPU, no page
// faults, no reads or writes) for idleMs; it waits on something that does not come, such as a
// file on a dead mount or a pipe.
void ToolWatch::lookAtActivity()
{
    if (!m_watchIdle)
        return;
    TreeActivity now;
    AddTreeActivity(m_pid, now);
    m_watchIdle = now.listed;
    if (!m_watchIdle)
        m_idle.setRemainingTime(-1); // the kernel cannot tell: the quiet limit alone
    else if (now.sum != m_activity || now.runnable)
        m_idle.setRemainingTime(m_idleMs);
    m_activity = now.sum;
}

// A tenth of a second between looks at the inputs is plenty against a limit of a second or
// more, and costs the capture thread little.
void ToolWatch::lookAtInputs()
{
    if (!m_watchInputs || (m_sampled.isValid() && m_sampled.elapsed() < 100))
        return;
    m_sampled.start();
    const quint64 now = InputPositions(m_pid, m_inputPaths);
    if (now != m_positions)
        progressed();
    m_positions = now;
}
