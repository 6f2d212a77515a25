#pragma once
// New mail that comes by itself: the automatic check every N minutes (as the settings window
// sets it), the desktop notification of what it brought, the tray icon with the count of new
// messages, and the messages of a check that went wrong, kept until the user comes back.
//
// A check runs "メール受信" quietly (ReceiveController, quiet mode): no focus taken, no box. It
// never starts while a receive, a send or a box of any window is going on; it then tries again
// shortly. Every receive, the user's or the timer's, starts the wait afresh.
//
// The messages of a quiet run are shown in one box when the main window is next activated (at
// once when it is the active window already); one already shown is not shown again until a
// check goes well, so a server that stays away is said once, not at every check.
#include "AppContext.h"
#include "AutoCheckFile.h"
#include "ReceiveController.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <memory>

class DesktopNotifier;
class NewMailTray;
class QWidget;

class AutoReceive : public QObject {
    Q_OBJECT
public:
    // Wait before trying again when the program was busy at the time of a check.
    static constexpr int kRetryMs = 15 * 1000;
    // A check waits until the user has not typed for this long: while it runs, the windows take
    // no input, and keys pressed meanwhile would be lost.
    static constexpr int kTypingPauseMs = 10 * 1000;

    AutoReceive(AppContext& context, QWidget* mainWindow);
    ~AutoReceive() override;

    // The timer of the checks (the main window's Timer3, whose tick calls check()).
    QTimer* timer() { return &m_timer; }
    // The timer's tick: a quiet receive, unless the program is busy.
    void check();
    // After every receive, the user's own (quiet false) or the timer's.
    void received(const ReceiveController::Outcome& outcome, bool quiet);
    // The user looked at the received mail: nothing is new any more.
    void seen();
    // No receive, send or box is going on, and the user is not typing: a check may start.
    bool mayStart() const;

    int unseen() const { return m_unseen; }
    QStringList keptNotices() const { return m_kept; }
    // The notifier, once a notification was asked for (tests listen to it).
    DesktopNotifier* notifier() const { return m_notifier.get(); }
    NewMailTray* tray() const { return m_tray.get(); }

signals:
    // The user clicked the notification or the tray icon: the received mail is to be shown.
    void openRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(const AutoCheckSetting& setting);
    void notifyNewMail(const ReceiveReport& report);
    void showKeptSoon();
    void showKept();

    AppContext& m_ctx;
    QPointer<QWidget> m_main;
    QTimer m_timer;
    QStringList m_kept;
    QStringList m_toldAlready;
    QElapsedTimer m_sinceTyping; // since the last key the user pressed in any window
    bool m_showPending = false;
    int m_unseen = 0;
    std::unique_ptr<DesktopNotifier> m_notifier;
    std::unique_ptr<NewMailTray> m_tray;
};
