#include "ControlMover.h"

#include "Twips.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QRubberBand>
#include <QWidget>

namespace {

// Twips from a mouse position in pixels, kept fractional as the mouse reports it.
double toTwips(double pixels)
{
    return pixels * twips::kPerPixel96;
}

} // namespace

ControlMover::ControlMover(QWidget* window, Drop drop)
    : QObject(window)
    , m_window(window)
    , m_drop(std::move(drop))
    , m_outline(new QRubberBand(QRubberBand::Rectangle, window))
{
    m_outline->setObjectName(QStringLiteral("DragOutline"));
}

void ControlMover::add(QWidget* control, Qt::MouseButtons buttons, Start start, Landing landing)
{
    m_rules.insert(control, {buttons, start, landing});
    control->installEventFilter(this);
}

bool ControlMover::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove
        && type != QEvent::MouseButtonRelease)
        return false;
    const auto rule = m_rules.constFind(watched);
    if (rule == m_rules.constEnd())
        return false;
    auto* control = static_cast<QWidget*>(watched);
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPointF pos = mouse->position();

    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (m_dragged || m_pressed) {
            if (mouse->buttons() & ~mouse->button())
                return true; // a second button during a drag changes nothing
            // The last drag never saw its release (the window lost the mouse): it is over.
            m_outline->hide();
            m_dragged = nullptr;
            m_pressed = nullptr;
        }
        if (!(mouse->button() & rule->buttons))
            return false;
        if (rule->start == Start::AtPress && control->childAt(pos.toPoint()))
            return false; // on a control inside: that control's own business
        m_gripX = float(toTwips(pos.x()));
        m_gripY = float(toTwips(pos.y()));
        if (rule->start == Start::AfterMove) {
            m_pressed = control;
            // A button shows itself pressed for a left click; other buttons only drag.
            return mouse->button() != Qt::LeftButton;
        }
        begin(control);
        return true;
    case QEvent::MouseMove:
        if (m_pressed == control && !m_dragged) {
            const QPointF start(m_gripX / twips::kPerPixel96, m_gripY / twips::kPerPixel96);
            if ((pos - start).manhattanLength() < QApplication::startDragDistance())
                return false;
            if (auto* button = qobject_cast<QAbstractButton*>(control))
                button->setDown(false);
            begin(control);
        }
        if (m_dragged != control)
            return false;
        m_outline->move(
            (control->mapTo(m_window, pos) - QPointF(m_gripX, m_gripY) / twips::kPerPixel96).toPoint());
        return true;
    case QEvent::MouseButtonRelease:
        if (m_pressed == control && !m_dragged) {
            m_pressed = nullptr;
            return mouse->button() != Qt::LeftButton; // a left click goes on as a click
        }
        if (m_dragged != control)
            return false;
        if (mouse->buttons() != Qt::NoButton)
            return true; // the drag ends with the last button let go
        end(control, control->mapTo(m_window, pos));
        return true;
    default:
        return false;
    }
}

void ControlMover::begin(QWidget* control)
{
    m_dragged = control;
    m_outline->setGeometry(QRect(control->parentWidget()->mapTo(m_window, control->pos()), control->size()));
    m_outline->raise();
    m_outline->show();
}

void ControlMover::end(QWidget* control, const QPointF& windowPoint)
{
    m_outline->hide();
    m_dragged = nullptr;
    m_pressed = nullptr;
    if (!m_window->rect().contains(windowPoint.toPoint()))
        return; // let go outside the window
    QWidget* surface = control->parentWidget();
    if (m_rules.value(control).landing == Landing::BareSurface && surfaceAt(windowPoint.toPoint(), control) != surface)
        return; // over another control nothing moves
    const QPointF at = surface == m_window ? windowPoint : surface->mapFrom(m_window, windowPoint);
    m_drop(control, toTwips(at.x()) - m_gripX, toTwips(at.y()) - m_gripY);
}

QWidget* ControlMover::surfaceAt(const QPoint& windowPoint, const QWidget* dragged) const
{
    // The deepest visible control under the point, looking through the dragged control (it is
    // still in its old place) and the outline.
    const QWidget* current = m_window;
    QPoint p = windowPoint;
    for (;;) {
        const QWidget* hit = nullptr;
        const QObjectList& children = current->children();
        for (auto it = children.crbegin(); it != children.crend(); ++it) {
            auto* w = qobject_cast<const QWidget*>(*it);
            if (!w || w->isWindow() || w->isHidden() || w == dragged || w == m_outline)
                continue;
            if (w->geometry().contains(p)) {
                hit = w;
                break;
            }
        }
        if (!hit)
            return const_cast<QWidget*>(current);
        p -= hit->pos();
        current = hit;
    }
}
