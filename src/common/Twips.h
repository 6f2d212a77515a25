#pragma once
// Positions and sizes are kept in twips, the unit of every designed place: 1440 twips to the
// inch, so 15 twips are one pixel at 96 dots per inch.
#include <cmath>

namespace twips {

inline constexpr int kPerPixel96 = 15;

// Whole pixels for a twips value at the given resolution (rounded to the nearest pixel).
inline int toPixels(int value, double dpi = 96.0)
{
    return static_cast<int>(std::lround(value * dpi / 1440.0));
}

inline int fromPixels(int pixels, double dpi = 96.0)
{
    return static_cast<int>(std::lround(pixels * 1440.0 / dpi));
}

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};

} // namespace twips
