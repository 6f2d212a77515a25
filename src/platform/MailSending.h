#pragma once
// Sending from the message windows (the compose and the reply window share it): the account is
// handed over for SMTP AUTH, every text goes across in Shift_JIS (CP932), and the blocking call
// runs while the windows keep painting but take no input. A message that could not be sent is
// never lost: it is kept in the drafts store and the "送信エラー" box says so.
#include "AppContext.h"
#include "BusyGuard.h"

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace sending {

struct Outgoing {
    QString server;
    QString to;
    QString from;
    QString subject;
    QString body;         // lines end in CR LF on the wire, whatever the editor gave
    QStringList attachments;  // full paths, each exactly as chosen
};

struct Outcome {
    int result = 0;     // the component's result, taken as a 16-bit signed value
    QString errorText;  // the component's text of the failure, when result < 0
    bool failed() const { return result < 0; }
};

// One message handed to the mail component, nothing shown.
Outcome send(AppContext& ctx, const Outgoing& mail);

// A run of messages to one server over one connection (the bulk send): the connection and the
// login are made once, at the first message, and each message then takes a round trip or two.
// Each message has the outcome it would have had alone. The session ends (QUIT) when the object
// goes.
class Session {
public:
    explicit Session(AppContext& ctx) : m_ctx(ctx) {}
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    Outcome send(const Outgoing& mail);

private:
    AppContext& m_ctx;
    int m_handle = 0;
};

// Keeps a message that could not be sent in the drafts store, whole: its whole text and its
// attachment paths. Returns the line that the error box adds about it (success or failure of
// the keeping); kept tells which.
QString keepUnsent(AppContext& ctx, const Outgoing& mail, bool* kept = nullptr);

// One press of a window's send button, for one message or for the same message to many. It
// holds the busy guard for its whole life, so no window closes until every message is sent
// and every error box answered. Each failure is shown in the "送信エラー" box over the window
// with the component's text; the first message of the run that fails is kept as a draft, and
// the box tells whether keeping it worked. A run for many messages (oneSession) sends them all
// over one connection to the server.
class SendRun {
public:
    SendRun(AppContext& ctx, QWidget* window, bool oneSession = false);

    // Sends one message; true when the server took it.
    bool send(const Outgoing& mail);
    // A message that could not even be tried (reason says why): reported and kept the same way.
    void reportUnsent(const QString& reason, const Outgoing& mail);

    // Whether any message of the run failed.
    bool anyFailed() const { return m_failed; }
    // Whether a failed message of the run was kept in the drafts store.
    bool keptAsDraft() const { return m_kept; }

private:
    void report(const QString& reason, const Outgoing& mail);

    const BusyGuard m_busy;
    AppContext& m_ctx;
    QWidget* m_window;
    bool m_failed = false;
    bool m_keepingTried = false;
    bool m_kept = false;
    std::optional<Session> m_session;
};

} // namespace sending
