// The program: finds its folder, sets up fonts and windows, and runs the main window.
#include "AppContext.h"
#include "BackForm.h"
#include "FriendForm.h"
#include "IdPassForm.h"
#include "KaoRouting.h"
#include "MainForm.h"
#include "OptionForm.h"
#include "ProgramPaths.h"
#include "QtDesktop.h"
#include "SetForm.h"
#include "TerminationSignal.h"
#include "TyakuForm.h"
#include "WriteForm.h"

#include <QApplication>
#include <QFont>

#include <csignal>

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

    AppState state;
    state.programDir = paths::programFolder(QApplication::applicationDirPath());
    WindowRegistry windows;
    QtDesktop desktop(&windows);
    ComponentMailService mail;
    AppContext context{state, desktop, mail, windows, [] { QApplication::quit(); }};

    windows.add<SetForm>([&context] { return new SetForm(context); });
    windows.add<IdPassForm>([&context] { return new IdPassForm(context); });
    windows.add<OptionForm>([&context] { return new OptionForm(context); });
    windows.add<TyakuForm>([&context] { return new TyakuForm(context); });
    windows.add<WriteForm>([&context] { return new WriteForm(context); });
    windows.add<BackForm>([&context] { return new BackForm(context); });
    windows.add<FriendForm>([&context] { return new FriendForm(context); });
    facechars::registerPicker<WriteForm, BackForm>(context);

    MainForm mainForm(context);
    windows.adopt(&mainForm);
    terminationsignal::closeOnSignal(&mainForm);
    ::sigprocmask(SIG_UNBLOCK, &endRequests, nullptr);
    mainForm.Form_Load();
    mainForm.show();
    return app.exec();
}
