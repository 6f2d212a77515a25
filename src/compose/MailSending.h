#pragma once
// One message handed to the mail component, as the compose and the reply window send it: the
// account is handed over for SMTP AUTH, every text goes across in Shift_JIS (CP932), and the
// blocking call runs while the windows keep painting but take no input.
#include "AppContext.h"

#include <QString>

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

// Keeps a message that could not be sent in the drafts store. Returns the line that the error
// box adds about it (success or failure of the keeping).
QString keepUnsent(AppContext& ctx, const QString& subject, const QString& to, const QString& body);

} // namespace sending
