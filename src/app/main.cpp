// The program: finds its folder, sets up fonts and windows, and runs the main window.
#include "AppContext.h"
#include "BackForm.h"
#include "FriendForm.h"
#include "IdPassForm.h"
#include "MainForm.h"
#include "OptionForm.h"
#include "ProgramPaths.h"
#include "QtDesktop.h"
#include "SetForm.h"
#include "TyakuForm.h"
#include "WriteForm.h"

#include <QApplication>
#include <QFont>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onTerminate(int)
{
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_signalPipe[1], &c, 1);
}

// The desktop asks a program to end with SIGTERM (at log-out, for example); the main window is
// then closed the ordinary way, so the settings and the layout are written back.
void closeOnTerminate(MainForm* mainForm)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, mainForm);
    QObject::connect(notifier, &QSocketNotifier::activated, mainForm, [mainForm, notifier] {
        char c;
        [[maybe_unused]] auto n = ::read(g_signalPipe[0], &c, 1);
        notifier->setEnabled(false);
        mainForm->close();
    });
    struct sigaction sa {};
    sa.sa_handler = onTerminate;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
}

void setUpFonts()
{
    // The windows were designed in the Japanese system fonts; the IPA fonts stand in for them.
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
    QFont::insertSubstitution(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic"));
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐ明朝"), QStringLiteral("IPAPMincho"));
    QFont::insertSubstitution(QStringLiteral("ＭＳ 明朝"), QStringLiteral("IPAMincho"));
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPointSize(9);
    QApplication::setFont(font);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("koseimail"));
    QApplication::setApplicationDisplayName(Desktop::applicationTitle());
    setUpFonts();

    AppState state;
    state.programDir = paths::programFolder(QApplication::applicationDirPath());
    QtDesktop desktop;
    ComponentMailService mail;
    WindowRegistry windows;
    AppContext context{state, desktop, mail, windows, [] { QApplication::quit(); }};

    windows.add<SetForm>([&context] { return new SetForm(context); });
    windows.add<IdPassForm>([&context] { return new IdPassForm(context); });
    windows.add<OptionForm>([&context] { return new OptionForm(context); });
    windows.add<TyakuForm>([&context] { return new TyakuForm(context); });
    windows.add<WriteForm>([&context] { return new WriteForm(context); });
    windows.add<BackForm>([&context] { return new BackForm(context); });
    windows.add<FriendForm>([&context] { return new FriendForm(context); });

    MainForm mainForm(context);
    windows.adopt(&mainForm);
    closeOnTerminate(&mainForm);
    mainForm.Form_Load();
    mainForm.show();
    return app.exec();
}
