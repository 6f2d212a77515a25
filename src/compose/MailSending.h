#pragma once
// One message handed to the mail component, as the compose and the reply window send it: the
// account is handed over for SMTP AUTH, every text goes across in Shift_JIS (CP932), and the
// blocking call runs while the windows keep painting but take no input.
#include "AppContext.h"

#include <QString>
#include <QStringList>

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

Outcome send(AppContext& ctx, const Outgoing& mail);

// Keeps a message that could not be sent in the drafts store, whole: its whole text and its
// attachment paths. Returns the line that the error box adds about it (success or failure of
// the keeping); kept tells which.
QString keepUnsent(AppContext& ctx, const Outgoing& mail, bool* kept = nullptr);

} // namespace sending
