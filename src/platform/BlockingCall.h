#pragma once
// Runs one long call (a network transfer) on a worker thread while the user-interface thread
// keeps painting and its timers keep ticking. Mouse and keyboard input is held back and no
// window closes until the call returns: the caller is still inside a window's handler, and
// its fixed order of operations must not be interleaved with user actions or lose its windows.
// A close asked for meanwhile (the window manager's, or the one a SIGTERM asks for) is not
// dropped: the call holds the busy guard, and the close is asked for again once the last
// guard has ended.
// Worker threads come from Qt's pool and are reused from call to call.
#include "BusyGuard.h"

#include <QApplication>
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
    if (!done.tryAcquire()) {
        const BusyGuard busy;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        QApplication::restoreOverrideCursor();
    } else {
        done.release();
    }
    done.acquire();
    return result;
}
