// Measures the main window with and without its background page and music.
//   shell_bench startup PROGRAM_DIR
//     prints the milliseconds from the start of main() to the main window's first paint,
//     then ends (the page chosen in PROGRAM_DIR's FLASH.ini, if any, is asked for at start-up
//     as usual).
//   shell_bench cpu PROGRAM_DIR idle|music|page|busy SECONDS
//     opens the main window; "music" plays tune 1, "page" shows page 1, "busy" both. After three seconds of
//     settling it prints the CPU seconds the program and its helper processes (the browser
//     engine's) used over SECONDS.
#include "AppContext.h"
#include "MainForm.h"
#include "PageView.h"
#include "QtDesktop.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRadioButton>
#include <QTimer>

#include <cstdio>
#include <map>
#include <unistd.h>

namespace {

// User and system CPU seconds of this process and every process descending from it.
double cpuOfFamily()
{
    std::map<int, int> parent;
    std::map<int, double> cpu;
    const double tick = double(::sysconf(_SC_CLK_TCK));
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const int pid = entry.toInt(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // Fields after the command name, which is in parentheses and may hold blanks.
        const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (f.size() < 13)
            continue;
        parent[pid] = f[1].toInt();
        cpu[pid] = (f[11].toDouble() + f[12].toDouble()) / tick;
    }
    double total = 0;
    for (const auto& [pid, seconds] : cpu) {
        for (int p = pid; p > 1; p = parent.count(p) ? parent[p] : 0) {
            if (p == ::getpid()) {
                total += seconds;
                break;
            }
        }
    }
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s startup|cpu PROGRAM_DIR [idle|busy SECONDS]\n", argv[0]);
        return 2;
    }
    const QByteArray mode = argv[1];
    PageView::addModuleFolder(QStringLiteral(KOSEI_APP_DIR));
    AppState state;
    state.programDir = QString::fromLocal8Bit(argv[2]);
    QDir::setCurrent(state.programDir);
    QtDesktop desktop;
    ComponentMailService mail;
    WindowRegistry windows;
    AppContext context{state, desktop, mail, windows, [] {}};
    MainForm form(context);
    windows.adopt(&form);
    form.Form_Load();

    if (mode == "startup") {
        struct FirstPaint : QObject {
            QElapsedTimer* clock;
            explicit FirstPaint(QElapsedTimer* c) : clock(c) {}
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Paint) {
                    std::printf("%.1f\n", clock->nsecsElapsed() / 1e6);
                    std::fflush(stdout);
                    std::_Exit(0);
                }
                return false;
            }
        } watch(&sinceStart);
        form.installEventFilter(&watch);
        form.show();
        return app.exec();
    }

    const QByteArray load = argc > 3 ? QByteArray(argv[3]) : QByteArray("idle");
    const int seconds = argc > 4 ? std::atoi(argv[4]) : 10;
    form.show();
    if (load == "music" || load == "busy") {
        form.Option6->setChecked(true);
        form.Command2_Click();
    }
    if (load == "page" || load == "busy") {
        form.Option1->setChecked(true);
        form.Command8_Click();
    }
    double before = 0;
    QTimer::singleShot(3000, [&] {
        before = cpuOfFamily();
        QTimer::singleShot(seconds * 1000, [&] {
            const double used = cpuOfFamily() - before;
            std::printf("%.3f\n", used);
            std::fflush(stdout);
            std::_Exit(0);
        });
    });
    return app.exec();
}
