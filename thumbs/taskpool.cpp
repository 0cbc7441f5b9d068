#include "thumbs/taskpool.h"

#include <chrono>
#include <exception>
#include <new>
#include <system_error>
#include <thread>

#include <QThread>
#include <QtGlobal>

#include "core/apperror.h"

TaskPool::TaskPool(int maxThreads) : m_maxThreads(std::max(1, maxThreads)) {}

TaskPool::~TaskPool()
{
    std::unique_lock lock(m_mutex);
    m_stopping = true;
    m_wake.notify_all();
    m_ended.wait(lock, [this] { return m_threads == 0; });
}

QString TaskPool::RefusalText()
{
    return QStringLiteral("Cannot start a thread: the system has no memory or threads to spare");
}

void TaskPool::SetIdleMs(int milliseconds)
{
    std::lock_guard lock(m_mutex);
    m_idleMs = milliseconds;
}

bool TaskPool::Start(std::function<void()> task)
{
    std::unique_lock lock(m_mutex);
    try {
        m_tasks.push_back(std::move(task));
    } catch (const std::bad_alloc &) {
        return false;
    }
    if (m_idle >= int(m_tasks.size()) || m_threads >= m_maxThreads) {
        m_wake.notify_one();
        return true;
    }
    try {
        std::thread(&TaskPool::work, this).detach();
        ++m_threads;
        return true;
    } catch (const std::exception &) {
        // std::system_error (no thread) or std::bad_alloc (no room for its state).
        if (m_threads > 0)
            return true; // a running thread takes it in turn
        m_tasks.pop_back();
        return false;
    }
}

void TaskPool::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idle;
        const bool woken = m_wake.wait_for(lock, std::chrono::milliseconds(m_idleMs),
                                           [this] { return m_stopping || !m_tasks.empty(); });
        --m_idle;
        if (!woken || m_tasks.empty())
            break; // idle too long, or the pool ends
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        lock.unlock();
        try {
            task();
        } catch (const std::exception &e) {
            // The engine's tasks catch their own failures and report them; one that got here
            // ends itself only.
            qWarning("A thumbnail task failed: %s", e.what());
        } catch (...) {
            qWarning("A thumbnail task failed");
        }
        task = nullptr; // its captures go before the lock is taken again
        lock.lock();
    }
    --m_threads;
    m_ended.notify_all();
}

QString WorkFailureText(const std::exception &e)
{
    if (dynamic_cast<const std::bad_alloc *>(&e))
        return QStringLiteral("Out of memory");
    return ExceptionText(e);
}

int ProcessorsToUse()
{
    return std::max(1, QThread::idealThreadCount());
}
