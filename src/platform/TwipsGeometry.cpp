#include "TwipsGeometry.h"

#include <QEvent>
#include <QTimer>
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

namespace {

// Pixels the frame adds around the inside; nothing while the window has no frame (yet).
QSize frameExtra(const QWidget* window)
{
    return window->frameGeometry().size() - window->size();
}

bool hasFrame(const QWidget* window)
{
    const QSize extra = frameExtra(window);
    return extra.width() > 0 || extra.height() > 0;
}

// Runs a step once the window manager has put its frame around a shown window. The frame is
// told to the program some time after the window appears, without an event of its own, so the
// window is looked at every 50 ms for a few seconds after it is shown.
class FrameWatch : public QObject {
public:
    FrameWatch(QWidget* window, std::function<void()> then)
        : QObject(window)
        , m_window(window)
        , m_then(std::move(then))
    {
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, &FrameWatch::look);
        window->installEventFilter(this);
        if (window->isVisible())
            m_timer.start();
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !m_timer.isActive()) {
            m_tries = 0;
            m_timer.start();
        }
        return false;
    }

private:
    void look()
    {
        if (m_window->isVisible() && hasFrame(m_window)) {
            m_timer.stop();
            deleteLater();
            m_window->removeEventFilter(this);
            m_then();
        } else if (++m_tries > 60) {
            m_timer.stop(); // no frame (no window manager): tried again at the next show
        }
    }

    QWidget* m_window;
    std::function<void()> m_then;
    QTimer m_timer;
    int m_tries = 0;
};

} // namespace

void setOuterSize(QWidget* window, int width, int height)
{
    const QSize extra = frameExtra(window);
    if (hasFrame(window) && window->isVisible()) {
        setClientSize(window, width - twips::fromPixels(extra.width()), height - twips::fromPixels(extra.height()));
        return;
    }
    // No frame yet: the inside gets the size for now, the frame it once it is there (unless
    // the window was given another size or state meanwhile).
    setClientSize(window, width, height);
    const QSize inside = window->size();
    whenFramed(window, [window, width, height, inside] {
        if (window->size() == inside && !(window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
            setOuterSize(window, width, height);
    });
}

void whenFramed(QWidget* window, std::function<void()> then)
{
    if (window->isVisible() && hasFrame(window)) {
        then();
        return;
    }
    new FrameWatch(window, std::move(then));
}

twips::Rect outerSize(const QWidget* window)
{
    // Without a frame (yet) the outer size is the inside's, as given to setOuterSize.
    const QSize extra = frameExtra(window);
    const twips::Rect inside = clientSize(window);
    return {0, 0, inside.width + twips::fromPixels(extra.width()), inside.height + twips::fromPixels(extra.height())};
}

} // namespace twipsgeometry
