#pragma once
// Mouse-over help: a text for each control, shown when the mouse comes over the control (and
// not over a control inside it, which has its own text or none). Each window says where the
// text goes: its help box, or its description line.
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <initializer_list>
#include <utility>

class QPlainTextEdit;
class QWidget;

class HoverHelp : public QObject {
public:
    using Show = std::function<void(const QString&)>;

    HoverHelp(QObject* parent, Show show);

    // The controls and their texts; each control reports the mouse moving over it from now on.
    void add(std::initializer_list<std::pair<QWidget*, QString>> texts);
    // The text of a control, or null when it has none.
    const QString* textOf(const QObject* control) const;

    // Shows a text in a window's help box: the box comes into sight above the other controls, at
    // the place its window gave it (out of sight when descriptions are switched off).
    static void showInBox(QPlainTextEdit* box, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Show m_show;
    QHash<const QObject*, QString> m_texts;
};
