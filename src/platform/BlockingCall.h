#pragma once
// Runs one long call (a network transfer) on a worker thread while the user-interface thread
// keeps painting and its timers keep ticking. Mouse and keyboard input is held back and no
// window closes until the call returns: the caller is still inside a window's handler, and
// its fixed order of operations must not be interleaved with user actions or lose its windows.
// A close asked for meanwhile (the window manager's, or the one a SIGTERM asks for) is not
// dropped: the call holds the busy guard, and the close is asked for again once the last
// guard has ended.
// Worker threads come from Qt's pool and are reused from call to call.
//
// While a StopButton exists, one button is exempt: the user can still press it (and Esc presses
// it), so that a long run of calls can be asked to stop; all other input stays held.
#include "BusyGuard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPointer>
#include <QSemaphore>
#include <QThreadPool>

#include <type_traits>

namespace blockingcall {

// The one button the user may press while the calls run (see StopButton).
inline QPointer<QAbstractButton>& stopButton()
{
    static QPointer<QAbstractButton> button;
    return button;
}

// Holds back mouse and keyboard input, except the mouse on the stop button; Esc presses it.
class InputHolder : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: {
            QAbstractButton* stop = stopButton();
            return !(stop && watched == stop);
        }
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                QAbstractButton* stop = stopButton();
                if (stop && stop->isVisible() && stop->isEnabled() && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
                    stop->click();
            }
            return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TabletMove:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
        }
    }
};

// While it exists, `button` stays usable during the long calls (one at a time).
class StopButton {
public:
    explicit StopButton(QAbstractButton* button) { stopButton() = button; }
    ~StopButton() { stopButton() = nullptr; }
    StopButton(const StopButton&) = delete;
    StopButton& operator=(const StopButton&) = delete;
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
        const BusyGuard busy;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (blockingcall::stopButton()) {
            // Input is looked at (and dropped) as it comes, so that the stop button can be pressed.
            blockingcall::InputHolder holder;
            qApp->installEventFilter(&holder);
            loop.exec();
            qApp->removeEventFilter(&holder);
        } else {
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
        QApplication::restoreOverrideCursor();
    } else {
        done.release();
    }
    done.acquire();
    return result;
}
