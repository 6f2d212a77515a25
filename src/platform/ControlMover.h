#pragma once
// Moving controls with the mouse. A press on a movable control picks it up, an outline of it
// follows the mouse, and letting the last button go puts the control down where the outline
// is, when the place allows it. Mouse events reach the pressed control while the button is
// held, so one filter on each movable control sees the whole drag.
#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>

class QRubberBand;
class QWidget;

class ControlMover : public QObject {
public:
    // When a press becomes a drag: at once, or once the mouse has moved a few pixels (so that
    // a plain click on a button still clicks it).
    enum class Start { AtPress, AfterMove };
    // Where a control may be put down: only over the bare surface it lies on (not over another
    // control), or anywhere over the window.
    enum class Landing { BareSurface, Anywhere };
    // The control put down: its new top-left corner in twips, in its parent's coordinates
    // (fractional, as the mouse reports it).
    using Drop = std::function<void(QWidget* control, double left, double top)>;

    ControlMover(QWidget* window, Drop drop);

    // Makes a control movable with the given mouse buttons. A press over a control inside it
    // stays that control's own (a button in a frame is clicked, not the frame moved).
    void add(QWidget* control, Qt::MouseButtons buttons, Start start, Landing landing);

    // The outline that follows the mouse (named "DragOutline").
    QRubberBand* outline() const { return m_outline; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Rule {
        Qt::MouseButtons buttons;
        Start start;
        Landing landing;
    };
    void begin(QWidget* control);
    void end(QWidget* control, const QPointF& windowPoint);
    QWidget* surfaceAt(const QPoint& windowPoint, const QWidget* dragged) const;

    QWidget* m_window;
    Drop m_drop;
    QRubberBand* m_outline;
    QHash<const QObject*, Rule> m_rules;
    // The mouse position inside the pressed control when the drag began (twips), the control
    // pressed but not yet moving, and the control being dragged.
    float m_gripX = 0;
    float m_gripY = 0;
    QPointer<QWidget> m_pressed;
    QPointer<QWidget> m_dragged;
};
