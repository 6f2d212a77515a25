/*
 * Header for tree lists that can draw its sections itself: filled boxes with a raised edge,
 * flattened while the mouse holds a section, and a white caption clipped to the section. install
 * puts this header on a list, or reuses it, and turns custom drawing on; remove turns it off, and
 * painting then falls back to the base header.
 */
#include "ListHeaderView.h"

#include "ShiftJis.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTreeView>

const QColor ListHeaderView::kFill(58, 119, 165);

ListHeaderView::ListHeaderView(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

ListHeaderView* ListHeaderView::install(QTreeView* list)
{
    // When the list already has this header it is reused as it is; otherwise a new one replaces
    // the old, keeping its section widths and stretch setting.
    auto* header = qobject_cast<ListHeaderView*>(list->header());
    if (!header) {
        QHeaderView* old = list->header();
        QList<int> sizes;
        for (int i = 0; i < old->count(); ++i)
            sizes.append(old->sectionSize(i));
        header = new ListHeaderView(list);
        header->setStretchLastSection(old->stretchLastSection());
        list->setHeader(header);
        // Widths are copied only for sections present in both, so a header with fewer sections
        // takes only the first ones.
        for (int i = 0; i < sizes.size() && i < header->count(); ++i)
            header->resizeSection(i, sizes[i]);
    }
    header->setCustomDrawn(true);
    return header;
}

void ListHeaderView::remove(QTreeView* list)
{
    if (auto* header = qobject_cast<ListHeaderView*>(list->header()))
        header->setCustomDrawn(false);
}

void ListHeaderView::setCustomDrawn(bool on)
{
    m_customDrawn = on;
    viewport()->update();
}

QString ListHeaderView::itemText(const QString& caption)
{
    // The caption goes through Shift JIS and is cut by sjis::cutToWidth to 254 before being shown.
    return sjis::toUnicode(sjis::cutToWidth(sjis::fromUnicode(TrimNull(caption)), 254));
}

void ListHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (!m_customDrawn) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    painter->save();
    painter->fillRect(rect, kFill);

    // The edge: right side one pixel in; a soft raised outer edge (light top and left, dark
    // bottom and right), or flat while the item is held down.
    QRect edge = rect.adjusted(0, 0, -1, 0);
    const bool pressed = logicalIndex == m_pressed;
    const QColor light = pressed ? kFill.darker(150) : kFill.lighter(160);
    const QColor dark = kFill.darker(pressed ? 150 : 200);
    painter->setPen(light);
    painter->drawLine(edge.topLeft(), edge.topRight());
    painter->drawLine(edge.topLeft(), edge.bottomLeft());
    painter->setPen(dark);
    painter->drawLine(edge.bottomLeft(), edge.bottomRight());
    painter->drawLine(edge.topRight(), edge.bottomRight());

    // The caption: white, one line, vertically centred, five pixels in, clipped at the edge.
    const QRect textRect = edge.adjusted(5, 0, 0, 0);
    painter->setClipRect(textRect);
    painter->setPen(Qt::white);
    painter->setFont(font());
    // With no model the section is drawn with an empty caption.
    const QString caption = itemText(model() ? model()->headerData(logicalIndex, orientation()).toString() : QString());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
    painter->restore();
}

void ListHeaderView::mousePressEvent(QMouseEvent* event)
{
    // logicalIndexAt gives -1 off every section, so then no section is drawn held down.
    m_pressed = logicalIndexAt(event->position().toPoint());
    viewport()->update();
    // The base handler still runs, so section clicks behave as in the standard header.
    QHeaderView::mousePressEvent(event);
}

void ListHeaderView::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressed = -1;
    viewport()->update();
    QHeaderView::mouseReleaseEvent(event);
}
