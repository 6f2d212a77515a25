/*
 * Colours controls through the palette or, for setFlat, a style sheet; setButton and setFlat also
 * store the colour in a dynamic property that given() reads back.
 */
#include "Colours.h"

#include <QPalette>
#include <QVariant>
#include <QWidget>

namespace colours {

namespace {

const char kGiven[] = "givenColour";

void paint(QWidget* w, std::initializer_list<QPalette::ColorRole> roles, const QColor& colour)
{
    QPalette p = w->palette();
    for (QPalette::ColorRole role : roles)
        p.setColor(role, colour);
    w->setPalette(p);
    // The widget then fills its background from the palette, so the new colour shows.
    w->setAutoFillBackground(true);
}

} // namespace

void setField(QWidget* w, const QColor& colour)
{
    paint(w, {QPalette::Base, QPalette::Window}, colour);
}

void setButton(QWidget* w, const QColor& colour)
{
    w->setProperty(kGiven, colour);
    paint(w, {QPalette::Button}, colour);
}

void setFlat(QWidget* w, const QColor& colour)
{
    w->setProperty(kGiven, colour);
    w->setStyleSheet(QStringLiteral("background-color: %1;").arg(colour.name()));
}

QColor given(const QWidget* w)
{
    return w->property(kGiven).value<QColor>();
}

} // namespace colours
