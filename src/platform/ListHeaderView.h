#pragma once
// Column headers drawn in the program's own colours: every item a flat blue field (red 58,
// green 119, blue 165) with a soft raised edge, flat while the item is held down, and its
// caption in white on one line, indented by five pixels and clipped at the item's edge.
// Every other behaviour of the header (sizing, clicking, sorting) is the usual one.
#include <QHeaderView>

class QTreeView;

class ListHeaderView : public QHeaderView {
    Q_OBJECT
public:
    static const QColor kFill;

    explicit ListHeaderView(QWidget* parent = nullptr);

    // Puts the program's header on the list (keeping its column sizes) and switches the
    // drawing on; remove() switches it back to the usual drawing.
    static ListHeaderView* install(QTreeView* list);
    static void remove(QTreeView* list);

    bool customDrawn() const { return m_customDrawn; }
    void setCustomDrawn(bool on);

    // A caption as drawn: cut to what a 255-byte item buffer holds in Shift_JIS.
    static QString itemText(const QString& caption);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_customDrawn = true;
    int m_pressed = -1;
};
