#pragma once
// What every window is given: the program-wide values, the desktop services, the mail
// component, the other windows, and the way to end the program.
#include "AppState.h"
#include "Desktop.h"
#include "MailService.h"
#include "WindowRegistry.h"

#include <functional>

struct AppContext {
    AppState& state;
    Desktop& desktop;
    MailService& mail;
    WindowRegistry& windows;
    std::function<void()> endProcess;
};
