// Runs the program's whole receive once, as "メール受信" does, without any window.
//   receive_procedure_bench PROGRAM_DIR SERVER USER PASSWORD
// Prints the number of messages stored (the failure of the login when it failed); exit 1 when
// the receive had anything to tell the user. On stderr: the peak memory of the process and the
// longest time the calling thread went without handling its timer during the receive (how
// long the windows could not paint, were there windows): the long steps run on a worker thread
// as they do under the windows.
#include "MailService.h"
#include "ProfileFile.h"
#include "ReceiveSession.h"
#include "SettingsPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

// The step on a pooled worker thread while this thread goes on handling its events.
void offThread(const std::function<void()>& step)
{
    QEventLoop loop;
    QSemaphore done;
    QThreadPool::globalInstance()->start([&] {
        step();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        done.release();
    });
    if (!done.tryAcquire())
        loop.exec();
    else
        done.release();
    done.acquire();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s PROGRAM_DIR SERVER USER PASSWORD\n", argv[0]);
        return 2;
    }
    const QString programDir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(programDir + QStringLiteral("/★MailData"));
    const QString account = settingspaths::idPassFile(programDir);
    WritePrivateProfileString(settingspaths::kSection, QStringLiteral("NAME"), QString::fromLocal8Bit(argv[3]), account, true);
    WritePrivateProfileString(settingspaths::kSection, QStringLiteral("NAME2"), QString::fromLocal8Bit(argv[4]), account, true);

    ComponentMailService mail;
    mail.initialize();
    mail.setOption(1, 8192);

    int notices = 0;
    ReceiveSession::Hooks hooks;
    hooks.runLong = offThread;
    // Message boxes would wait for a person: a benchmark run counts them as failures instead.
    hooks.notify = [&notices](const ReceiveNotice& notice) {
        ++notices;
        std::fprintf(stderr, "%s\n", notice.text.toLocal8Bit().constData());
    };
    ReceiveSession session(mail, {programDir, QString::fromLocal8Bit(argv[2]), false}, hooks);

    // A 10 ms timer on this thread: the longest gap between its ticks is the longest time the
    // windows could not repaint.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    sinceTick.start();
    tick.start();
    const ReceiveReport report = session.run();
    longestGap = std::max(longestGap, sinceTick.elapsed());
    tick.stop();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::fprintf(stderr, "peak memory %ld KiB, longest pause of the interface thread %lld ms\n", usage.ru_maxrss,
                 static_cast<long long>(longestGap));
    std::printf("%d\n", report.waiting < 0 ? report.waiting : report.stored);
    mail.end();
    return notices == 0 ? 0 : 1;
}
