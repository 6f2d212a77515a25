/*
 * Places top-level windows each time they are shown, either near the window they were opened from
 * or where the user left them earlier in the run. A Placer, parented to and filtering its window,
 * handles only Show and Hide events that the program itself sends. On Show it picks an opener and
 * a screen, shrinks the window to the available area, moves it, and stamps the chosen point on the
 * window. On Hide it compares the window's position with that stamp and remembers a user's move by
 * object name in a table shared for the whole run, which forgetMovedWindows empties.
 */
#include "WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace windowplacement {
namespace {

// Where the user left each window (by its name), for the rest of the run.
QHash<QString, QPoint>& movedWindows()
{
    // Created on first use; keyed by objectName, so windows with the same name share one
    // remembered place.
    static QHash<QString, QPoint> places;
    return places;
}

const char* const kPlacedAt = "placedAt";

// What the window manager adds around a window's inside (title bar, borders); before a window
// was first shown, the frame of a shown window stands in for it.
QSize frameExtra(const QWidget* window, const QWidget* shown)
{
    // Until the window manager has framed the window, its frame size equals its inside size, so
    // the opener's extra is borrowed: an opener with an 810x630 frame around an 800x600 inside
    // gives 10x30.
    const QWidget* w = window->frameGeometry().size() != window->size() ? window : shown;
    if (!w)
        return {};
    return w->frameGeometry().size() - w->size();
}

class Placer : public QObject {
public:
    Placer(QWidget* window, std::function<QWidget*()> fallback)
        : QObject(window)
        , m_window(window)
        , m_fallback(std::move(fallback))
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Spontaneous events come from outside the application, so only the program's own show()
        // and hide() place or record the window.
        if (watched != m_window || event->spontaneous())
            return false;
        if (event->type() == QEvent::Show)
            place();
        else if (event->type() == QEvent::Hide)
            noteWhereLeft();
        return false;
    }

private:
    QWidget* opener() const
    {
        // The active window comes first and the fallback second; the window itself and any hidden
        // or minimized candidate are passed over.
        for (QWidget* candidate : {QApplication::activeWindow(), m_fallback ? m_fallback() : nullptr})
            if (candidate && candidate != m_window && candidate->isVisible() && !candidate->isMinimized())
                return candidate->window();
        return nullptr;
    }

    void place()
    {
        QWidget* from = opener();
        const auto remembered = movedWindows().constFind(m_window->objectName());
        const bool moved = remembered != movedWindows().constEnd();
        if (!from && !moved)
            return; // nothing to be near: the window manager decides
        // A remembered point that no screen covers any more gives null, and the opener's or the
        // window's own screen is used instead.
        QScreen* screen = moved ? QGuiApplication::screenAt(*remembered) : nullptr;
        if (!screen)
            screen = from ? from->screen() : m_window->screen();
        if (!screen)
            return;
        const QRect available = screen->availableGeometry();
        const QSize extra = frameExtra(m_window, from);
        // A window larger than the screen is made to fit it.
        const QSize inside = m_window->size().boundedTo(available.size() - extra);
        // The minimum size wins over the screen: with 1920x1040 available, a 10x30 extra and a
        // 2000x900 window, the inside becomes 1910x900 unless the minimum is wider.
        if (inside != m_window->size())
            m_window->resize(inside.expandedTo(m_window->minimumSize()));
        const QSize frame = m_window->size() + extra;
        const QPoint at = moved ? keptOnScreen(*remembered, frame, available)
                                : nearOpener(from->frameGeometry(), frame, available);
        m_window->move(at);
        // Stamped so that the next Hide can tell a user's move from this one.
        m_window->setProperty(kPlacedAt, at);
    }

    void noteWhereLeft()
    {
        const QVariant placed = m_window->property(kPlacedAt);
        const QPoint now = m_window->pos();
        // A window the user moved opens there again; a few pixels are the window manager's.
        if (!placed.isValid() || (now - placed.toPoint()).manhattanLength() > 4)
            movedWindows().insert(m_window->objectName(), now);
    }

    QWidget* m_window;
    std::function<QWidget*()> m_fallback;
};

} // namespace

QPoint keptOnScreen(const QPoint& wanted, const QSize& frame, const QRect& screen)
{
    // With a screen from 0 to 1919 and a 400-wide frame the bound is 1520, so a wanted x of 1700
    // becomes 1520; a frame wider than the screen drops the bound to the left edge.
    const int x = std::clamp(wanted.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - frame.width()));
    const int y = std::clamp(wanted.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - frame.height()));
    return {x, y};
}

QPoint nearOpener(const QRect& opener, const QSize& frame, const QRect& screen)
{
    QPoint wanted;
    // Both sides must be strictly smaller; a frame as wide as its opener goes to the corner plus
    // 40.
    if (frame.width() < opener.width() && frame.height() < opener.height())
        wanted = opener.center() - QPoint(frame.width() / 2, frame.height() / 2);
    else
        wanted = opener.topLeft() + QPoint(40, 40);
    return keptOnScreen(wanted, frame, screen);
}

void manage(QWidget* window, std::function<QWidget*()> fallbackOpener)
{
    // The Placer is a child of the window and is destroyed with it.
    window->installEventFilter(new Placer(window, std::move(fallbackOpener)));
}

void keepOnScreen(QWidget* window)
{
    if (!window->isVisible() || !window->screen())
        return;
    const QRect frame = window->frameGeometry();
    const QPoint at = keptOnScreen(frame.topLeft(), frame.size(), window->screen()->availableGeometry());
    if (at != frame.topLeft())
        window->move(at);
}

void forgetMovedWindows()
{
    movedWindows().clear();
}

} // namespace windowplacement
