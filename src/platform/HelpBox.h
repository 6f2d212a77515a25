#pragma once
// Placement of a window's help box by the main window's "説明表示" switch: ticked puts the box
// at its place in sight, clear moves it out of sight above the window, any other state leaves
// it where it is.
#include "AppState.h"

namespace helpbox {

inline constexpr int kHiddenTop = -4000;

inline int placedTop(HelpSwitch value, int shownTop, int currentTop)
{
    switch (value) {
    case HelpSwitch::On: return shownTop;
    case HelpSwitch::Off: return kHiddenTop;
    default: return currentTop;
    }
}

} // namespace helpbox
