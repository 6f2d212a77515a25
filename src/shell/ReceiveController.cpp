#include "ReceiveController.h"

#include "BlockingCall.h"
#include "LineEnds.h"
#include "MailRecordStore.h"
#include "ReceiveSession.h"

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

ReceiveController::Outcome ReceiveController::run(Mode mode)
{
    Outcome outcome;
    if (g_running)
        return outcome;
    g_running = true;
    outcome.ran = true;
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
    const BusyGuard busy;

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
    hooks.notify = [this, progressSoFar, mode, &outcome](const ReceiveNotice& notice) {
        progressSoFar();
        if (mode == Mode::Quiet) {
            outcome.notices.append(notice.text);
            return;
        }
        m_ctx.desktop.messageBox(m_ctx.windows.mainWindow(), notice.text, notice.title, msgbox::Buttons::Ok,
                                 notice.warning ? msgbox::Icon::Exclamation : msgbox::Icon::None);
    };
    hooks.stopRequested = [&state] { return state.stopAsked(); };
    // The last progress line shown, so that the end of the run can replace a line that would
    // otherwise go on saying the check is running.
    QString lastProgress;
    const QMetaObject::Connection watch = QObject::connect(
        &state, &AppState::progressReported, &state, [&lastProgress](const QString& text) { lastProgress = text; });
    // The account typed in the account dialog in this run is used, saved or not.
    std::optional<std::pair<QString, QString>> account;
    if (state.accountConfirmed)
        account.emplace(state.userId, state.password);
    ReceiveSession session(m_ctx.mail, {state.programDir, state.pop3Server, state.apop != 0, account},
                           std::move(hooks));
    outcome.report = session.run();
    const ReceiveReport& report = outcome.report;
    state.endStoppableWork();
    progressSoFar();
    QObject::disconnect(watch);
    if (lastProgress == QStringLiteral("メールのチェックをしています。")) {
        switch (report.stop) {
        case ReceiveReport::Stop::NotConnected:
        case ReceiveReport::Stop::LoginFailed:
        case ReceiveReport::Stop::JournalFailed:
            state.reportProgress(QStringLiteral("メールを受信できませんでした。"));
            break;
        case ReceiveReport::Stop::NoAccount:
            state.reportProgress(QStringLiteral("IDとパスワードを入力してから、もう一度「メール受信」を押して下さい。"));
            break;
        case ReceiveReport::Stop::ByUser:
            state.reportProgress(QStringLiteral("メールの受信を中止しました。"));
            break;
        default:
            state.reportProgress(QStringLiteral("新着メールはありませんでした。"));
            break;
        }
    }
    // The store's count on the main window follows the store, not only the viewer.
    if (report.stored > 0)
        state.setStoreCountText(QString::number(ReceivedMailStore(state.programDir).count()));
    show(report, mode, outcome.notices);
    return outcome;
}

void ReceiveController::show(const ReceiveReport& report, Mode mode, QStringList& notices)
{
    AppState& state = m_ctx.state;
    if (report.accountRead) {
        state.userId = report.userId;
        state.password = report.password;
    }
    if (report.stop == ReceiveReport::Stop::NoAccount && mode == Mode::Quiet) {
        notices.append(QStringLiteral("IDとパスワードが保存されていないため、新着メールを確認できませんでした。"
                                      "「初期設定」の「ID/PASS」で、IDとパスワードを保存して下さい。"));
    } else if (report.stop == ReceiveReport::Stop::NoAccount) {
        emit m_ctx.windows.requests().accountNeeded();
    }

    // The last message stored is the current one.
    WindowRequests::StoredMail shown;
    if (report.last) {
        state.currentRecordNumber = static_cast<qint16>(report.lastNumber);
        state.currentMailRecord = report.last->record;
        shown = {report.last->subject, report.last->sender, report.last->date, report.last->body};
    }

    // Status and count; then the viewer shows the last message stored and, when new mail came,
    // its list is brought up to date.
    const bool newMail = report.newMail();
    state.reportReceived(newMail ? QStringLiteral("新着メール有り。") : QStringLiteral("新着メール無し。"),
                         report.stored); // a count, never the login's failure
    emit m_ctx.windows.requests().mailReceived(shown, report.last.has_value(), newMail, mode == Mode::Quiet);
}
