#pragma once
// The desktop asks a program to end with SIGTERM (at log-out, for example) or SIGHUP. The
// signal is turned into an ordinary close of the given window, delivered by the event loop, so
// the window's closing steps run as when the user closes it. A close that arrives while a
// receive or a send runs waits for it (see WindowRegistry); the handling stays armed for the
// whole run, so a later signal is honoured too.
#include <functional>

class QWidget;

namespace terminationsignal {

// Installs the handlers; false when they could not be installed. beforeClose runs first on
// each signal (the program learns that nobody may be there to answer questions).
bool closeOnSignal(QWidget* window, std::function<void()> beforeClose = {});

} // namespace terminationsignal
