#pragma once
// A window that may hold text the user wrote and has neither sent nor kept (the compose and the
// reply window). The main window asks each of them before the program ends.
class UnsentText {
public:
    virtual ~UnsentText() = default;

    // Before the program ends: with ask, the user is asked what to do with such text (keep it
    // as a draft, discard it, go back); without (the session ends) it is kept as a draft. False
    // when the user went back or it could not be kept: the program does not end then.
    virtual bool settleBeforeExit(bool ask) = 0;
};
