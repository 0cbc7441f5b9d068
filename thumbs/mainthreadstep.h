#pragma once

#include <exception>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

// Runs f on the main thread and waits for it. Returns false, without running f, when the host
// is gone; an exception thrown by f is thrown again on the calling thread.
template <typename F> bool RunOnMainThread(const QPointer<QObject> &hostObject, F &&f)
{
    bool ran = false;
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            if (!hostObject)
                return;
            ran = true;
            try {
                f();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
    return ran;
}
