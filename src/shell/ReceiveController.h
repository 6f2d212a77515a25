#pragma once
// "メール受信" as the windows show it: runs one receive session with the windows painting
// meanwhile, shows its messages, keeps every window open until it is over, and then reports on
// the main window (progress line, new-mail status and count), fills the viewer's detail fields
// with the last message stored and opens or refreshes the viewer; a missing account opens the
// account dialog.
#include "AppContext.h"

struct ReceiveReport;

class ReceiveController {
public:
    explicit ReceiveController(AppContext& context);

    // Runs to its end; a second run while one is going on does nothing.
    void run();

    // True while a run is going on.
    static bool running();

private:
    void show(const ReceiveReport& report);
    AppContext& m_ctx;
};
