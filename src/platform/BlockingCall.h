#pragma once
// Runs one long call (a network transfer) on a worker thread while the user-interface thread
// keeps painting and its timers keep ticking. Mouse and keyboard input is held back and no
// window may close until the call returns: the caller is still inside a window's handler, and
// its fixed order of operations must not be interleaved with user actions or lose its windows.
// Worker threads come from Qt's pool and are reused from call to call.
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMetaObject>
#include <QSemaphore>
#include <QThreadPool>

#include <type_traits>

namespace blockingcall {

// Refuses every window's close while installed on the application.
class CloseBlocker : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        return false;
    }
};

} // namespace blockingcall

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
        blockingcall::CloseBlocker blocker;
        qApp->installEventFilter(&blocker);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        QApplication::restoreOverrideCursor();
        qApp->removeEventFilter(&blocker);
    } else {
        done.release();
    }
    done.acquire();
    return result;
}
