// Measures the main window with and without its background page and music.
//   shell_bench [--gl-at-start] startup PROGRAM_DIR
//     prints the milliseconds from the start of main() to the main window's first paint,
//     then ends (the page chosen in PROGRAM_DIR's FLASH.ini, if any, is asked for at start-up
//     as usual).
//   shell_bench [--gl-at-start] memory PROGRAM_DIR
//     opens the main window as the program does and lets it rest: 5 s after it is shown, or 5 s
//     after the page chosen in FLASH.ini has loaded. Prints the program's resident memory (kB),
//     the proportional memory of the program and the browser engine's helper processes
//     together (kB), and 1 or 0: whether a graphics (OpenGL) driver is loaded in the program.
//   --gl-at-start starts the way the program started before it made the drawing context for
//   pages only when one is shown: Qt::AA_ShareOpenGLContexts set before the application
//   object, which makes the context (and loads the driver) at once. The figures of both ways
//   come from one binary, side by side.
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

// This process and every process descending from it (the browser engine's helpers).
QList<int> family()
{
    std::map<int, int> parent;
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
        if (f.size() > 1)
            parent[pid] = f[1].toInt();
    }
    QList<int> members;
    for (const auto& entry : parent) {
        for (int p = entry.first; p > 1; p = parent.count(p) ? parent[p] : 0) {
            if (p == ::getpid()) {
                members.append(entry.first);
                break;
            }
        }
    }
    return members;
}

// User and system CPU seconds of this process and its helpers.
double cpuOfFamily()
{
    const double tick = double(::sysconf(_SC_CLK_TCK));
    double total = 0;
    for (int pid : family()) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (f.size() >= 13)
            total += (f[11].toDouble() + f[12].toDouble()) / tick;
    }
    return total;
}

// A "Name:   value kB" line of a /proc file, in kB.
long kilobytes(const QString& file, const QByteArray& name)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').first().toLong();
    return 0;
}

// Proportional memory of this process and its helpers: shared libraries are counted once
// across them, not once in each.
long pssOfFamily()
{
    long total = 0;
    for (int pid : family())
        total += kilobytes(QStringLiteral("/proc/%1/smaps_rollup").arg(pid), "Pss");
    return total;
}

bool graphicsDriverLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = maps.readAll();
    for (const char* library : {"libGLX_mesa", "libEGL_mesa", "_dri.so", "libgallium", "libLLVM"})
        if (text.contains(library))
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    if (argc > 1 && QByteArray(argv[1]) == "--gl-at-start") {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        --argc;
        ++argv;
    }
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s [--gl-at-start] startup|memory|cpu PROGRAM_DIR [idle|music|page|busy SECONDS]\n",
                     argv[0]);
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

    if (mode == "memory") {
        auto report = [] {
            std::printf("%ld %ld %d\n", kilobytes(QStringLiteral("/proc/self/status"), "VmRSS"), pssOfFamily(),
                        graphicsDriverLoaded() ? 1 : 0);
            std::fflush(stdout);
            std::_Exit(0);
        };
        if (form.pageView()->url().isValid()) {
            QObject::connect(form.pageView(), &PageView::loadFinished, [&] { QTimer::singleShot(5000, report); });
            QTimer::singleShot(60000, [] { std::_Exit(1); }); // the page never came
        } else {
            QTimer::singleShot(5000, report);
        }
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
