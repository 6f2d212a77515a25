#pragma once
// Placement of a window's help box by the main window's "説明表示" switch: ticked puts the box
// at its place in sight, clear moves it out of sight above the window, any other value leaves
// it where it is.
namespace helpbox {

inline constexpr int kHiddenTop = -4000;

inline int placedTop(int switchValue, int shownTop, int currentTop)
{
    if (switchValue == 1)
        return shownTop;
    if (switchValue == 0)
        return kHiddenTop;
    return currentTop;
}

} // namespace helpbox
