#pragma once
// Collects every message waiting on the POP3 server: each is fetched, its attachments are
// expanded into the attachment folder, it is appended to the received-mail store, and only
// then is it removed from the server. Reports on the main window: progress line, status text,
// count of new messages; opens the viewer after new mail when asked to.
#include "AppContext.h"

class ReceiveProcedure {
public:
    explicit ReceiveProcedure(AppContext& context);

    // Runs to its end; a second run while one is going on does nothing.
    void run();

    // True while a run is going on (a second run meanwhile does nothing).
    static bool running();

    // The texts this procedure writes.
    static QString attachmentLine();

private:
    AppContext& m_ctx;
};
