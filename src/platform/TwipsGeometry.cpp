#include "TwipsGeometry.h"

#include <QVariant>
#include <QWidget>

namespace twipsgeometry {
namespace {

const char* const kLeft = "twipsLeft";
const char* const kTop = "twipsTop";
const char* const kWidth = "twipsWidth";
const char* const kHeight = "twipsHeight";

void store(QWidget* w, const twips::Rect& r)
{
    w->setProperty(kLeft, r.left);
    w->setProperty(kTop, r.top);
    w->setProperty(kWidth, r.width);
    w->setProperty(kHeight, r.height);
}

// Each stored value holds as long as the pixel value it was applied as is still in place; a
// value the user changed since (by dragging or resizing) is taken from the pixels.
int current(const QWidget* w, const char* name, int pixels)
{
    const QVariant stored = w->property(name);
    if (stored.isValid() && twips::toPixels(stored.toInt()) == pixels)
        return stored.toInt();
    return twips::fromPixels(pixels);
}

} // namespace

twips::Rect rect(const QWidget* w)
{
    const QRect g = w->geometry();
    return {current(w, kLeft, g.x()), current(w, kTop, g.y()), current(w, kWidth, g.width()),
            current(w, kHeight, g.height())};
}

void place(QWidget* w, int left, int top, int width, int height)
{
    store(w, {left, top, width, height});
    w->setGeometry(twips::toPixels(left), twips::toPixels(top), twips::toPixels(width), twips::toPixels(height));
}

void move(QWidget* w, int left, int top)
{
    const twips::Rect r = rect(w);
    place(w, left, top, r.width, r.height);
}

void resize(QWidget* w, int width, int height)
{
    const twips::Rect r = rect(w);
    place(w, r.left, r.top, width, height);
}

void setClientSize(QWidget* window, int width, int height)
{
    window->setProperty(kWidth, width);
    window->setProperty(kHeight, height);
    window->resize(twips::toPixels(width), twips::toPixels(height));
}

twips::Rect clientSize(const QWidget* window)
{
    return {0, 0, current(window, kWidth, window->width()), current(window, kHeight, window->height())};
}

} // namespace twipsgeometry
