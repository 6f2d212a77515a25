#pragma once
// The input-method pad: a small window beside a text window with a hand-writing area (the
// strokes are recognised as the user writes), a row of candidate characters, and a tab of
// common symbols. A click on a candidate or a symbol inserts it at the caret of the control
// that last had the focus in the window that opened the pad. The pad never takes the focus
// itself, so the caret stays where the user left it.
#include "ImePadRecognizer.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QTabWidget;

class ImePad : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCandidates = 10;

    // The pad for this window: made on first use, shown, and pointed at the window.
    static ImePad* showFor(QWidget* owner);
    // The pad when it exists.
    static ImePad* instance();

    explicit ImePad(QWidget* parent = nullptr);
    ~ImePad() override;

    void setOwner(QWidget* owner);
    QWidget* owner() const { return m_owner; }
    // Where a chosen character goes: the control of the owner that last had the focus.
    QWidget* target() const { return m_target; }

    // Strokes in the hand-writing area's pixel coordinates; each finished stroke is recognised.
    void addStroke(const QList<QPointF>& stroke);
    void clearStrokes();
    void undoStroke();
    const QList<QList<QPointF>>& strokes() const { return m_strokes; }
    QStringList candidates() const { return m_candidateTexts; }

    // Puts the text at the caret of the target (replacing a selection).
    bool insertText(const QString& text);

    static const QStringList& symbols();

    QTabWidget* Tabs;
    QWidget* WritingArea;
    QList<QPushButton*> CandidateButtons;
    QList<QPushButton*> SymbolButtons;
    QPushButton *ClearButton, *UndoButton;
    QLabel* StatusLabel;

private:
    void onFocusChanged(QWidget* old, QWidget* now);
    void recognize();

    std::unique_ptr<ImePadRecognizer> m_recognizer;
    QPointer<QWidget> m_owner;
    QPointer<QWidget> m_target;
    QList<QList<QPointF>> m_strokes;
    QStringList m_candidateTexts;
};
