#pragma once
// Sending from the message windows (the compose and the reply window share it): the account is
// handed over for SMTP AUTH, every text goes across in Shift_JIS (CP932), and the blocking call
// runs while the windows keep painting but take no input. A message that could not be sent is
// never lost: it is kept in the drafts store and the "送信エラー" box says so.
#include "AppContext.h"
#include "BusyGuard.h"

#include <QString>

class QWidget;

namespace sending {

struct Outgoing {
    QString server;
    QString to;
    QString from;
    QString subject;
    QString body;         // lines end in CR LF on the wire, whatever the editor gave
    QString attachments;  // full paths joined by ","
};

struct Outcome {
    int result = 0;     // the component's result, taken as a 16-bit signed value
    QString errorText;  // the component's text of the failure, when result < 0
    bool failed() const { return result < 0; }
};

// One message handed to the mail component, nothing shown.
Outcome send(AppContext& ctx, const Outgoing& mail);

// One press of a window's send button, for one message or for the same message to many. It
// holds the busy guard for its whole life, so no window closes until every message is sent
// and every error box answered. Each failure is shown in the "送信エラー" box over the window
// with the component's text; the first message of the run that fails is kept as a draft, and
// the box tells whether keeping it worked.
class SendRun {
public:
    SendRun(AppContext& ctx, QWidget* window);

    // Sends one message; true when the server took it.
    bool send(const Outgoing& mail);
    // A message that could not even be tried (reason says why): reported and kept the same way.
    void reportUnsent(const QString& reason, const Outgoing& mail);

    // Whether any message of the run failed.
    bool anyFailed() const { return m_failed; }

private:
    void report(const QString& reason, const Outgoing& mail);

    const BusyGuard m_busy;
    AppContext& m_ctx;
    QWidget* m_window;
    bool m_failed = false;
    bool m_keepingTried = false;
};

} // namespace sending
