#pragma once
// Runs one long call (a network transfer) on a worker thread while the user-interface thread
// keeps painting and its timers keep ticking. Mouse and keyboard input is held back and no
// window closes until the call returns: the caller is still inside a window's handler, and
// its fixed order of operations must not be interleaved with user actions or lose its windows.
// A close asked for meanwhile (the window manager's, or the one a SIGTERM asks for) is not
// dropped: it is asked for again once the call has returned.
// Worker threads come from Qt's pool and are reused from call to call.
//
// While a StopButton exists, one button is exempt: the user can still press it (and Esc presses
// it), so that a long run of calls can be asked to stop; all other input stays held.
#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <QSemaphore>
#include <QThreadPool>

#include <type_traits>

namespace blockingcall {

// Holds back every window's close while installed on the application, and asks for the held
// closes again when it is removed.
class CloseBlocker : public QObject {
public:
    ~CloseBlocker() override
    {
        for (const QPointer<QWidget>& w : m_held)
            if (w)
                QMetaObject::invokeMethod(w.data(), &QWidget::close, Qt::QueuedConnection);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A window's close reaches its platform window first, which passes it on to the widget:
        // it is held there.
        if (event->type() == QEvent::Close && watched->isWidgetType()) {
            if (!m_held.contains(static_cast<QWidget*>(watched)))
                m_held.append(static_cast<QWidget*>(watched));
            event->ignore();
            return true;
        }
        return false;
    }

private:
    QList<QPointer<QWidget>> m_held;
};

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
        blockingcall::CloseBlocker blocker;
        qApp->installEventFilter(&blocker);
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
        qApp->removeEventFilter(&blocker);
        // The blocker, going out of scope here, asks again for the closes it held back.
    } else {
        done.release();
    }
    done.acquire();
    return result;
}
