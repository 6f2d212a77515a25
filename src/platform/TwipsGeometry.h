#pragma once
// Places controls by their designed twips rectangles. The rectangle is kept on the widget, so
// layout rules work (and are tested) in exact twips while Qt gets pixels.
#include "Twips.h"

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

} // namespace twipsgeometry
