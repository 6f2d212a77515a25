#pragma once
// The colours of controls, set one way in every window: the field of a text box or a list, the
// face of a button (as the style draws it, or flat), and the colour a button was last given.
#include <QColor>

class QWidget;

namespace colours {

// The field of a text box or a list, and the surface around it.
void setField(QWidget* w, const QColor& colour);
// The face of a button as the style draws it (shaded).
void setButton(QWidget* w, const QColor& colour);
// The face of a button (or any control) in one flat colour.
void setFlat(QWidget* w, const QColor& colour);
// The colour setButton or setFlat gave the control last; invalid when it was never given one.
QColor given(const QWidget* w);

} // namespace colours
