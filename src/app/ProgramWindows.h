#pragma once
// The one place that knows every window of the program: it registers each window with the
// registry and answers the requests the windows make of one another by creating (or finding)
// the window that answers. The program's start and the tests' fixture use it alike.
#include "AppContext.h"

namespace programwindows {

// Registers every window but the main window, and connects the window requests.
void registerWindows(AppContext& ctx);

} // namespace programwindows
