#pragma once
// Where a window opens: wholly on the screen of the window it was opened from, near that
// window, or where the user left it when they moved it earlier in this run (kept on screen).
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>

class QWidget;

namespace windowplacement {

// The top-left corner (of the frame) for a window of frame size `frame` opened from a window
// whose frame is `opener`: a window smaller than its opener stands over the opener's middle,
// a larger one a little below and right of the opener's corner; either way inside `screen`.
QPoint nearOpener(const QRect& opener, const QSize& frame, const QRect& screen);

// The top-left corner nearest to `wanted` at which the whole frame lies inside `screen` (its
// top-left corner when the frame is larger than the screen).
QPoint keptOnScreen(const QPoint& wanted, const QSize& frame, const QRect& screen);

// Places `window` as above each time it is shown. The opener is the active window at that
// moment, else the one `fallbackOpener` gives (the main window). A window larger than the
// screen is made to fit it.
void manage(QWidget* window, std::function<QWidget*()> fallbackOpener);

// Moves a shown window that has grown beyond its screen's edge back wholly onto the screen.
void keepOnScreen(QWidget* window);

// Forgets the places the user left windows at (for tests, which start each case afresh).
void forgetMovedWindows();

} // namespace windowplacement
