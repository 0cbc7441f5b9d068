#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include "thumbs/exitpolicy.h"
#include "thumbs/taskpool.h"

// Work on a pool and its result on the main thread, written once for the thumbnail engine:
// the shape of QtConcurrent::run(pool, work).then(context, apply), on a TaskPool, which says
// when it has no thread for a task rather than keeping it for good.
//
// - `work` runs on a pool thread and returns its result; `apply(result)` then runs on the main
//   thread, unless `context` is gone by then.
// - Work that throws (no memory) hands its message to `fail` instead, on the main thread.
// - Work that finds no thread either fails with TaskPool::RefusalText (WhenNoThread::Fail), or
//   is done on the main thread, later (WhenNoThread::RunHere: the disk's work, since the index
//   must reach the disk).
// - The work counts as thumbnail work under way until its outcome has been taken in, so the
//   program's end and the tests know it is out.

enum class WhenNoThread { Fail, RunHere };

// Queues `call` to the main thread; it runs there unless `context` is gone by then. Work under
// way uses it for results it hands back before its end (a batch's pictures, one by one).
template <typename Call> void ApplyLater(const QPointer<QObject> &context, Call call)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [context, call = std::move(call)]() mutable {
            if (context)
                call();
        },
        Qt::QueuedConnection);
}

template <typename Work, typename Apply, typename Fail>
void RunThenApply(TaskPool *pool, QObject *context, Work work, Apply apply, Fail fail,
                  WhenNoThread noThread = WhenNoThread::Fail)
{
    struct Job
    {
        QPointer<QObject> context;
        std::optional<Work> work;
        Apply apply;
        Fail fail;
    };
    // Shared, not copied: the work may hold a large index.
    const auto job =
        std::make_shared<Job>(Job{context, std::move(work), std::move(apply), std::move(fail)});
    // Wherever the work runs, its outcome is taken in on the main thread by `hand`.
    const auto attempt = [job](auto hand) {
        try {
            auto result = (*job->work)();
            job->work.reset(); // what it held goes here, off the main thread
            hand([job, result = std::move(result)]() mutable {
                if (job->context)
                    job->apply(result);
            });
        } catch (const std::exception &e) {
            hand([job, error = WorkFailureText(e)] {
                if (job->context)
                    job->fail(error);
            });
        }
    };
    MarkThumbnailWorkStarted();
    const bool started = pool->Start([attempt] {
        attempt([](auto done) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [done = std::move(done)]() mutable {
                    done();
                    MarkThumbnailWorkEnded();
                },
                Qt::QueuedConnection);
        });
    });
    if (started)
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [job, attempt, noThread] {
            if (noThread == WhenNoThread::RunHere)
                attempt([](auto done) { done(); });
            else if (job->context)
                job->fail(TaskPool::RefusalText());
            MarkThumbnailWorkEnded();
        },
        Qt::QueuedConnection);
}
