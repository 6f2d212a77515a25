// The program: finds its folder, sets up fonts and windows, and runs the main window.
#include "AppContext.h"
#include "MainForm.h"
#include "ProgramLock.h"
#include "ProgramPaths.h"
#include "ProgramWindows.h"
#include "QtDesktop.h"
#include "QtTranslations.h"
#include "TerminationSignal.h"

#include <QApplication>
#include <QFont>

#include <csignal>
#include <sys/stat.h>

namespace {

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
    // Mail, addresses and settings are the user's alone: everything the program makes is
    // readable by the user only (files 0600, folders 0700).
    const mode_t userMask = ::umask(077);
    // A request to end (SIGTERM, SIGHUP) that comes while the program is still starting waits
    // until the main window can take it and close the ordinary way, saving what it saves.
    sigset_t endRequests;
    sigemptyset(&endRequests);
    sigaddset(&endRequests, SIGTERM);
    sigaddset(&endRequests, SIGHUP);
    ::sigprocmask(SIG_BLOCK, &endRequests, nullptr);
    QApplication app(argc, argv);
    // No display name: the platform would add it to every caption, and the captions are shown
    // exactly as designed (message boxes name the program themselves).
    QApplication::setApplicationName(QStringLiteral("koseimail"));
    setUpFonts();
    qttranslations::installJapanese(app);

    AppState state;
    state.programDir = paths::programFolder(QApplication::applicationDirPath());
    WindowRegistry windows;
    QtDesktop desktop;
    desktop.setUserFileMask(userMask);
    // One program folder, one running program: a second start brings the first one forward.
    ProgramLock lock(state.programDir);
    if (!lock.acquire(desktop))
        return 0;
    ComponentMailService mail;
    AppContext context{state, desktop, mail, windows, [] { QApplication::quit(); }};

    programwindows::registerWindows(context);

    MainForm mainForm(context);
    windows.adopt(&mainForm);
    lock.setMainWindow(&mainForm);
    terminationsignal::closeOnSignal(&mainForm, [&state] { state.sessionEnding = true; });
    ::sigprocmask(SIG_UNBLOCK, &endRequests, nullptr);
    mainForm.Form_Load();
    mainForm.show();
    return app.exec();
}
