#include "HoverHelp.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QWidget>

HoverHelp::HoverHelp(QObject* parent, Show show)
    : QObject(parent)
    , m_show(std::move(show))
{
}

void HoverHelp::add(std::initializer_list<std::pair<QWidget*, QString>> texts)
{
    for (const auto& [control, text] : texts) {
        m_texts.insert(control, text);
        control->setMouseTracking(true);
        control->installEventFilter(this);
    }
}

const QString* HoverHelp::textOf(const QObject* control) const
{
    const auto it = m_texts.constFind(control);
    return it == m_texts.constEnd() ? nullptr : &it.value();
}

void HoverHelp::showInBox(QPlainTextEdit* box, const QString& text)
{
    if (box->toPlainText() != text)
        box->setPlainText(text);
    box->show();
    box->raise();
}

bool HoverHelp::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Enter && event->type() != QEvent::MouseMove)
        return false;
    const QString* text = textOf(watched);
    if (!text)
        return false;
    // A move over a control inside (a check box in a frame) belongs to that control: the
    // frame's own text is for its bare area only.
    if (event->type() == QEvent::MouseMove
        && static_cast<QWidget*>(watched)->childAt(static_cast<QMouseEvent*>(event)->position().toPoint()))
        return false;
    m_show(*text);
    return false;
}
