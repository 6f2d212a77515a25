#include "ReceiveController.h"

#include "BlockingCall.h"
#include "IdPassForm.h"
#include "LineEnds.h"
#include "ReceiveSession.h"
#include "TyakuForm.h"
#include "ViewerLoading.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QThread>

namespace {

bool g_running = false;

} // namespace

ReceiveController::ReceiveController(AppContext& context)
    : m_ctx(context)
{
}

bool ReceiveController::running()
{
    return g_running;
}

void ReceiveController::run()
{
    if (g_running)
        return;
    g_running = true;
    // The user may stop the receive meanwhile (the main window's "中止", or Esc).
    m_ctx.state.beginStoppableWork();
    struct Done {
        AppState& state;
        ~Done()
        {
            state.endStoppableWork();
            g_running = false;
        }
    } done{m_ctx.state};

    // No window closes until the whole receive, its message boxes included, is over: a close
    // asked for meanwhile (the main window's, at log-out) is carried out afterwards.
    WindowRegistry::Busy busy(m_ctx.windows);

    AppState& state = m_ctx.state;
    // Progress lines sent from the worker thread are still on their way; they are shown before
    // anything said later on the interface thread.
    auto progressSoFar = [&state] { QCoreApplication::sendPostedEvents(&state, QEvent::MetaCall); };
    ReceiveSession::Hooks hooks;
    hooks.runLong = [](const std::function<void()>& step) {
        blockingCall([&step] {
            step();
            return true;
        });
    };
    hooks.progress = [&state, progressSoFar](const QString& text) {
        if (QThread::currentThread() != state.thread()) {
            QMetaObject::invokeMethod(&state, [&state, text] { state.reportProgress(text); }, Qt::QueuedConnection);
            return;
        }
        progressSoFar();
        state.reportProgress(text);
    };
    hooks.notify = [this, progressSoFar](const ReceiveNotice& notice) {
        progressSoFar();
        m_ctx.desktop.messageBox(m_ctx.windows.mainWindow(), notice.text, notice.title, msgbox::Buttons::Ok,
                                 notice.warning ? msgbox::Icon::Exclamation : msgbox::Icon::None);
    };
    hooks.stopRequested = [&state] { return state.stopAsked(); };
    ReceiveSession session(m_ctx.mail, {state.programDir, state.pop3Server, state.apop != 0}, std::move(hooks));
    const ReceiveReport report = session.run();
    state.endStoppableWork();
    progressSoFar();
    show(report);
}

void ReceiveController::show(const ReceiveReport& report)
{
    AppState& state = m_ctx.state;
    if (report.accountRead) {
        state.userId = report.userId;
        state.password = report.password;
    }
    if (report.stop == ReceiveReport::Stop::NoAccount) {
        if (IdPassForm* account = m_ctx.windows.get<IdPassForm>()) {
            account->IdText->setText(state.userId);
            account->PassText->setText(state.password);
            account->show();
        }
    }

    // The last message stored, in the viewer's detail fields and body pane.
    if (report.last) {
        state.currentRecordNumber = static_cast<qint16>(report.lastNumber);
        state.currentMailRecord = report.last->record;
        if (TyakuForm* viewer = m_ctx.windows.get<TyakuForm>()) {
            viewer->Text7->setText(report.last->subject);
            viewer->Text8->setText(report.last->sender);
            viewer->Text9->setText(report.last->date);
            viewer->rtfEd->setPlainText(lineends::toDisplay(report.last->body));
        }
    }

    // Status and count.
    const bool newMail = report.newMail();
    state.reportReceived(newMail ? QStringLiteral("新着メール有り。") : QStringLiteral("新着メール無し。"),
                         report.waiting < 0 ? report.waiting : report.stored);
    // The viewer, when asked for; an open viewer is brought up to date as well, so that its
    // list holds what the detail fields show.
    const TyakuForm* open = m_ctx.windows.existing<TyakuForm>();
    if (newMail && (state.autoOpenViewer() || (open && open->isVisible())))
        viewerloading::load(m_ctx);
}
