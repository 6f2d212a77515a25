#pragma once
// While work runs inside a window's handler (a receive, a send, a blocking network call, a
// message box that runs an event loop), no window may close: the handler still reads and
// writes its controls, and its fixed order of operations must not lose a window half-way.
// A guard marks the program busy for its lifetime (guards nest). A close of any window asked
// for meanwhile (the user's, the window manager's, the one a SIGTERM asks for) is held back
// and asked for again, once, when the last guard ends; nothing is dropped. Dialogs (message
// boxes, file dialogs) are the work itself and close as usual.
//
// The held closes belong to the application object, so there is one such state per process,
// as there is one event loop.
class BusyGuard {
public:
    BusyGuard();
    ~BusyGuard();
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

    // True while any guard lives.
    static bool active();
};
