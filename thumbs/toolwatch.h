#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSet>
#include <QStringList>

// The limits of one watched tool run (RunCommandWatched), and what has been seen of the tool so
// far: its deadline, its quiet limit (no progress) and its idle limit (no progress while the tool
// and everything it started stand still).
class ToolWatch
{
public:
    ToolWatch(pid_t pid, int deadlineMs, int quietMs, int idleMs, const QStringList &inputs);

    // Looks at what the tool's tree and its inputs have done since the last look.
    void look();
    // The time until the nearest limit; 0 once one has been reached.
    quint64 timeLeft() const;
    // How long a poll may wait before the next look.
    quint64 pollStep(bool stoppable, bool endPolled) const;
    // The tool made progress: the quiet and idle limits start again.
    void progressed();
    bool idleExpired() const { return m_watchIdle && m_idle.hasExpired(); }

private:
    void lookAtActivity();
    void lookAtInputs();

    pid_t m_pid;
    int m_quietMs;
    int m_idleMs;
    QDeadlineTimer m_deadline;
    QDeadlineTimer m_quiet;
    bool m_watchIdle;
    QDeadlineTimer m_idle;
    quint64 m_activity = 0;
    QSet<QByteArray> m_inputPaths;
    bool m_watchInputs = false;
    quint64 m_positions = 0;
    QElapsedTimer m_sampled; // when the inputs' read positions were last looked at
};
