#pragma once
// Making the controls of a window: named as the window knows them and placed in twips.
#include "AppContext.h"
#include "TwipsGeometry.h"

#include <QLineEdit>
#include <QString>

namespace windowcontrols {

template <class T>
T* control(QWidget* parent, const char* name, const QString& text, int l, int t, int w, int h)
{
    auto* c = new T(text, parent);
    c->setObjectName(QString::fromLatin1(name));
    twipsgeometry::place(c, l, t, w, h);
    return c;
}

inline QLineEdit* textBox(QWidget* parent, const char* name, int l, int t, int w, int h)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    twipsgeometry::place(e, l, t, w, h);
    return e;
}

// Shows a window, or brings it to the front with the focus when it is already open behind
// others.
inline void showInFront(QWidget* window)
{
    window->show();
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
}

} // namespace windowcontrols
