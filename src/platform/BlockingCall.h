#pragma once
// Runs one long call (a network transfer) on a worker thread while the user-interface thread
// keeps painting and its timers keep ticking. Mouse and keyboard input is held back until the
// call returns, so the caller's fixed order of operations cannot be interleaved with user
// actions.
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <functional>
#include <type_traits>

template <class F>
auto blockingCall(F&& f) -> std::invoke_result_t<F>
{
    using R = std::invoke_result_t<F>;
    R result{};
    QEventLoop loop;
    QThread* worker = QThread::create([&] { result = f(); });
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    if (!worker->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    delete worker;
    return result;
}
