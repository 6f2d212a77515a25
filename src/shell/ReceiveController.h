#pragma once
// "メール受信" as the windows show it: runs one receive session with the windows painting
// meanwhile, shows its messages, keeps every window open until it is over, and then reports on
// the main window (progress line, new-mail status and count), fills the viewer's detail fields
// with the last message stored and opens or refreshes the viewer; a missing account opens the
// account dialog.
//
// A quiet run (the automatic check) takes no focus and shows no box: what the boxes would have
// said is handed back to the caller, a missing account does not open the account dialog, and the
// viewer is not opened (an open one is still brought up to date).
#include "AppContext.h"
#include "ReceiveSession.h"

#include <QStringList>

class ReceiveController {
public:
    enum class Mode { User, Quiet };
    struct Outcome {
        bool ran = false; // false: another run was going on, and this one did nothing
        ReceiveReport report;
        QStringList notices; // a quiet run's messages for the user, in the order they came
    };

    explicit ReceiveController(AppContext& context);

    // Runs to its end; a second run while one is going on does nothing.
    Outcome run(Mode mode = Mode::User);

    // True while a run is going on.
    static bool running();

private:
    void show(const ReceiveReport& report, Mode mode, QStringList& notices);
    AppContext& m_ctx;
};
