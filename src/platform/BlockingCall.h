#pragma once
// Runs one long call (a network transfer) on a worker thread while the user-interface thread
// keeps painting and its timers keep ticking. Mouse and keyboard input is held back until the
// call returns, so the caller's fixed order of operations cannot be interleaved with user
// actions. Worker threads come from Qt's pool and are reused from call to call.
#include <QEventLoop>
#include <QMetaObject>
#include <QSemaphore>
#include <QThreadPool>

#include <type_traits>

template <class F>
auto blockingCall(F&& f) -> std::invoke_result_t<F>
{
    using R = std::invoke_result_t<F>;
    R result{};
    QEventLoop loop;
    QSemaphore done;
    QThreadPool::globalInstance()->start([&] {
        result = f();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        done.release();
    });
    if (!done.tryAcquire())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    else
        done.release();
    done.acquire();
    return result;
}
