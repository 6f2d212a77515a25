#include "AutoReceive.h"

#include "BusyGuard.h"
#include "DesktopNotifier.h"
#include "MailRecordStore.h"
#include "NewMailNotice.h"
#include "NewMailTray.h"
#include "ShiftJis.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

AutoReceive::AutoReceive(AppContext& context, QWidget* mainWindow)
    : m_ctx(context)
    , m_main(mainWindow)
{
    m_timer.setObjectName(QStringLiteral("Timer3"));
    m_timer.setSingleShot(true);
    connect(&m_ctx.state, &AppState::autoCheckChanged, this, &AutoReceive::follow);
    if (m_main)
        m_main->installEventFilter(this);
    // Keys typed into any window of the program.
    qApp->installEventFilter(this);
    // The received mail shown in the viewer, however it was asked for: nothing is new any more.
    connect(&m_ctx.windows.requests(), &WindowRequests::receivedMailRequested, this, &AutoReceive::seen);
    m_tray = NewMailTray::createIfAvailable();
    if (m_tray)
        connect(m_tray.get(), &NewMailTray::opened, this, &AutoReceive::openRequested);
    follow(m_ctx.state.autoCheck());
}

AutoReceive::~AutoReceive() = default;

void AutoReceive::follow(const AutoCheckSetting& setting)
{
    if (setting.on)
        m_timer.start(setting.minutes * 60 * 1000);
    else
        m_timer.stop();
}

bool AutoReceive::mayStart() const
{
    return !ReceiveController::running() && !BusyGuard::active() && !QApplication::activeModalWidget() &&
           !QApplication::activePopupWidget() &&
           !(m_sinceTyping.isValid() && m_sinceTyping.elapsed() < kTypingPauseMs);
}

void AutoReceive::check()
{
    if (!m_ctx.state.autoCheck().on)
        return;
    if (!mayStart()) {
        m_timer.start(kRetryMs);
        return;
    }
    const ReceiveController::Outcome outcome = ReceiveController(m_ctx).run(ReceiveController::Mode::Quiet);
    if (!outcome.ran) {
        m_timer.start(kRetryMs);
        return;
    }
    received(outcome, true);
}

void AutoReceive::received(const ReceiveController::Outcome& outcome, bool quiet)
{
    if (!outcome.ran)
        return;
    // The next check comes a whole wait after this receive, whoever started it.
    follow(m_ctx.state.autoCheck());

    const ReceiveReport& report = outcome.report;
    if (report.stored > 0) {
        m_unseen += report.stored;
        if (m_tray)
            m_tray->setCount(m_unseen);
        if (quiet)
            notifyNewMail(report);
    }
    if (!quiet) {
        // The viewer opened by itself with the new mail: the user sees it there.
        if (report.newMail() && m_ctx.state.autoOpenViewer())
            seen();
        return;
    }
    const bool wentWell = outcome.notices.isEmpty() &&
                          (report.stop == ReceiveReport::Stop::None || report.stop == ReceiveReport::Stop::NoServer);
    if (wentWell) {
        m_toldAlready.clear();
        return;
    }
    for (const QString& notice : outcome.notices) {
        if (!m_kept.contains(notice) && !m_toldAlready.contains(notice))
            m_kept.append(notice);
    }
    if (!m_kept.isEmpty() && m_main && m_main->isActiveWindow())
        showKeptSoon();
}

void AutoReceive::notifyNewMail(const ReceiveReport& report)
{
    // The first message this run stored: the records it appended end at lastNumber.
    QString sender;
    QString subject;
    MailRecord first;
    if (ReceivedMailStore(m_ctx.state.programDir).read(report.lastNumber - report.stored + 1, first) ==
        records::ReadResult::Ok) {
        sender = TrimSpaces(first.from());
        subject = TrimSpaces(first.subject());
    }
    if (!m_notifier) {
        m_notifier = std::make_unique<DesktopNotifier>();
        connect(m_notifier.get(), &DesktopNotifier::activated, this, &AutoReceive::openRequested);
    }
    const NewMailNotice notice = NewMailNotice::make(report.stored, sender, subject);
    m_notifier->show(notice.summary, notice.body);
}

void AutoReceive::seen()
{
    m_unseen = 0;
    if (m_tray)
        m_tray->setCount(0);
    if (m_notifier)
        m_notifier->withdraw();
}

bool AutoReceive::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::InputMethod) {
        m_sinceTyping.start();
        return false;
    }
    if (watched == m_main && event->type() == QEvent::WindowActivate && !m_kept.isEmpty())
        showKeptSoon();
    return false;
}

// The box is shown from the event loop, not from inside the activation that asked for it.
void AutoReceive::showKeptSoon()
{
    if (m_showPending)
        return;
    m_showPending = true;
    QTimer::singleShot(0, this, &AutoReceive::showKept);
}

void AutoReceive::showKept()
{
    m_showPending = false;
    if (m_kept.isEmpty() || !m_main)
        return;
    if (!mayStart()) {
        // Something else is going on (a receive, a box): said once that is over.
        QTimer::singleShot(kRetryMs / 15, this, &AutoReceive::showKeptSoon);
        return;
    }
    const QStringList kept = std::exchange(m_kept, {});
    m_toldAlready.append(kept);
    m_ctx.desktop.messageBox(m_main,
                             QStringLiteral("新着メールを自動で確認したときに、次のお知らせがありました。\n\n%1")
                                 .arg(kept.join(QStringLiteral("\n\n"))),
                             QStringLiteral("新着メールの自動確認"), msgbox::Buttons::Ok, msgbox::Icon::Exclamation);
}
