#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include <exception>

#include <QString>

// A bounded pool of worker threads that the thumbnail engine runs its plain functions on. It
// stands where a QThreadPool would, for one reason: a QThreadPool that the system refuses a new
// thread (a low memory limit, the per-user thread limit) keeps the task it meant for that
// thread and never runs it, and says nothing, so the work waits for good. Here a thread that
// cannot be made is known: the task goes to a thread that runs, or Start says no.
//
// Threads are made as tasks come, up to the limit, and end after they sat idle for a while.
// A task that throws ends itself only: the pool goes on.
class TaskPool
{
public:
    explicit TaskPool(int maxThreads);
    ~TaskPool(); // waits for the tasks under way
    TaskPool(const TaskPool &) = delete;
    TaskPool &operator=(const TaskPool &) = delete;

    // Queues the task. False when no thread of the pool runs and none can be made now (or the
    // task cannot even be queued): the task is dropped, and the caller ends that work itself.
    [[nodiscard]] bool Start(std::function<void()> task);

    // The text of the last refusal, for the message that ends the work.
    static QString RefusalText();

    // For tests: how long an idle thread waits for a task before it ends.
    void SetIdleMs(int milliseconds);

private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_ended;
    std::deque<std::function<void()>> m_tasks;
    const int m_maxThreads;
    int m_threads = 0;
    int m_idle = 0;
    int m_idleMs = 30000;
    bool m_stopping = false;
};

// The processors this process may run on (its affinity mask, as Qt counts them): the pools and
// the capture slots are sized by it, so a program confined to a few processors starts no more
// tools than it can run.
int ProcessorsToUse();

// The message that ends work that failed with this exception ("Out of memory" for a failed
// allocation).
QString WorkFailureText(const std::exception &e);
