#pragma once
// Places controls by their designed twips rectangles. The rectangle is kept on the widget, so
// layout rules work (and are tested) in exact twips while Qt gets pixels.
#include "Twips.h"

#include <functional>

class QWidget;

namespace twipsgeometry {

void place(QWidget* w, int left, int top, int width, int height);
void move(QWidget* w, int left, int top);
void resize(QWidget* w, int width, int height);
// The rectangle last set; for a widget never placed, its pixel geometry in twips.
twips::Rect rect(const QWidget* w);

// The client size of a top-level window.
void setClientSize(QWidget* window, int width, int height);
twips::Rect clientSize(const QWidget* window);

// The outer size of a top-level window: its frame (title bar and borders) included. Before
// the window manager has put a frame around the window the frame is not known: the size is
// then applied to the inside, and made the outer size once the frame is known.
void setOuterSize(QWidget* window, int width, int height);
twips::Rect outerSize(const QWidget* window);

// Runs `then` once, as soon as the window is shown with the window manager's frame around it
// (at once when it already is). A window laid out by its outer size lays itself out again
// then, since the frame arrives after the window is first shown.
void whenFramed(QWidget* window, std::function<void()> then);

} // namespace twipsgeometry
