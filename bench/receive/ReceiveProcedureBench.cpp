// Runs the program's whole receive procedure once, as "メール受信" does, off-screen.
//   receive_procedure_bench PROGRAM_DIR SERVER USER PASSWORD
// Prints the number of messages stored; exit 1 when the receive reported a failure. On stderr:
// the peak memory of the process and the longest time the interface thread went without
// handling its timer during the receive (how long the windows could not paint).
#include "AppContext.h"
#include "IdPassForm.h"
#include "MainForm.h"
#include "ProfileFile.h"
#include "QtDesktop.h"
#include "ReceiveProcedure.h"
#include "SettingsPaths.h"
#include "TyakuForm.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

// Message boxes would wait for a person: a benchmark run counts them as failures instead.
class CountingDesktop : public QtDesktop {
public:
    int boxes = 0;
    msgbox::Answer messageBox(QWidget*, const QString& text, const QString&, msgbox::Buttons, msgbox::Icon) override
    {
        ++boxes;
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return msgbox::Answer::Ok;
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s PROGRAM_DIR SERVER USER PASSWORD\n", argv[0]);
        return 2;
    }
    AppState state;
    state.programDir = QString::fromLocal8Bit(argv[1]);
    state.pop3Server = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(state.programDir + QStringLiteral("/★MailData"));
    const QString account = settingspaths::idPassFile(state.programDir);
    WritePrivateProfileString(settingspaths::kSection, QStringLiteral("NAME"), QString::fromLocal8Bit(argv[3]), account, true);
    WritePrivateProfileString(settingspaths::kSection, QStringLiteral("NAME2"), QString::fromLocal8Bit(argv[4]), account, true);

    CountingDesktop desktop;
    ComponentMailService mail;
    WindowRegistry windows;
    AppContext ctx{state, desktop, mail, windows, [] {}};
    windows.add<TyakuForm>([&ctx] { return new TyakuForm(ctx); });
    windows.add<IdPassForm>([&ctx] { return new IdPassForm(ctx); });
    MainForm main(ctx);
    windows.adopt(&main);
    main.Form_Load();
    // A 10 ms timer on the interface thread: the longest gap between its ticks is the longest
    // time the windows could not repaint.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.restart());
    });
    sinceTick.start();
    tick.start();
    ReceiveProcedure(ctx).run();
    longestGap = std::max(longestGap, sinceTick.elapsed());
    tick.stop();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::fprintf(stderr, "peak memory %ld KiB, longest pause of the interface thread %lld ms\n", usage.ru_maxrss,
                 static_cast<long long>(longestGap));
    std::printf("%s\n", main.Text6->text().toLocal8Bit().constData());
    windows.unloadAll(&main);
    mail.end();
    return desktop.boxes == 0 ? 0 : 1;
}
