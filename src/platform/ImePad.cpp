/*
 * Keeps one pad window per process, made by showFor and deleted on close, that writes into the
 * editable control last focused in its owner window. Strokes drawn on WritingCanvas go to
 * addStroke, which stores them and runs recognize; recognize asks ImePadRecognizer for up to
 * kCandidates characters and puts them on the candidate buttons. A click on a candidate or symbol
 * calls insertText, which writes into m_target and then clears the strokes. setOwner and the
 * application-wide focusChanged signal keep m_target current, and no part of the pad takes the
 * focus.
 */
#include "ImePad.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Becomes null once the pad closes, because WA_DeleteOnClose deletes it, so the next showFor
// builds a fresh pad.
QPointer<ImePad> g_pad;

// Controls a character can be written into.
bool takesText(const QWidget* w)
{
    // Read-only editors and non-editable combo boxes are refused, and so is any other widget type;
    // both setOwner and onFocusChanged use this test.
    if (auto* line = qobject_cast<const QLineEdit*>(w))
        return !line->isReadOnly();
    if (auto* edit = qobject_cast<const QTextEdit*>(w))
        return !edit->isReadOnly();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(w))
        return !plain->isReadOnly();
    auto* combo = qobject_cast<const QComboBox*>(w);
    return combo && combo->isEditable();
}

// The square the user writes into with the mouse or a pen.
class WritingCanvas : public QWidget {
public:
    // The fixed 240 by 240 size is the area strokes are measured in; recognize passes this size so
    // the recogniser can scale points to its model.
    explicit WritingCanvas(ImePad* pad) : QWidget(pad), m_pad(pad)
    {
        setObjectName(QStringLiteral("WritingArea"));
        setFixedSize(240, 240);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_StaticContents);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() != Qt::LeftButton)
            return;
        // A left press starts a new stroke; an empty m_current means no stroke is under way, so
        // moves and releases without a left press are ignored.
        m_current = {e->position()};
        update();
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (m_current.isEmpty())
            return;
        m_current.append(e->position());
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (m_current.isEmpty() || e->button() != Qt::LeftButton)
            return;
        m_current.append(e->position());
        // m_current is cleared before addStroke, which recognises and repaints, so paintEvent
        // draws the finished stroke once, from the pad's list, and not again as the stroke in
        // progress.
        const QList<QPointF> stroke = m_current;
        m_current.clear();
        m_pad->addStroke(stroke);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), Qt::white);
        p.setPen(QPen(QColor(220, 220, 220), 1, Qt::DashLine));
        p.drawLine(width() / 2, 0, width() / 2, height());
        p.drawLine(0, height() / 2, width(), height() / 2);
        p.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        auto draw = [&p](const QList<QPointF>& s) {
            // A lone point, the press before any move, is drawn as a dot; an empty list draws
            // nothing.
            if (s.size() == 1)
                p.drawPoint(s.front());
            for (int i = 1; i < s.size(); ++i)
                p.drawLine(s[i - 1], s[i]);
        };
        for (const auto& s : m_pad->strokes())
            draw(s);
        draw(m_current);
    }

private:
    ImePad* m_pad;
    QList<QPointF> m_current;
};

QPushButton* padButton(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    // A button that never takes the focus leaves the caret in the owner's control, where
    // insertText writes.
    b->setFocusPolicy(Qt::NoFocus);
    b->setMinimumSize(32, 32);
    QFont f = b->font();
    f.setPointSize(14);
    b->setFont(f);
    return b;
}

} // namespace

const QStringList& ImePad::symbols()
{
    static const QStringList list = [] {
        const QString all = QStringLiteral(
            "、。，．・：；？！゛゜´｀¨＾￣＿ヽヾゝゞ〃々〆〇ー―‐／＼～∥｜…‥‘’“”（）〔〕［］｛｝〈〉《》「」『』【】"
            "＋－±×÷＝≠＜＞≦≧∞∴♂♀°′″℃￥＄￠￡％＃＆＊＠§☆★○●◎◇◆□■△▲▽▼※〒→←↑↓〓"
            "①②③④⑤⑥⑦⑧⑨⑩⑪⑫⑬⑭⑮⑯⑰⑱⑲⑳ⅠⅡⅢⅣⅤⅥⅦⅧⅨⅩ㍉㌔㌢㍍㌘㌧㌃㌶㍑㍗㌍㌦㌣㌫㍊㌻㎜㎝㎞㎎㎏㏄㎡"
            "㍻〝〟№㏍℡㊤㊥㊦㊧㊨㈱㈲㈹㍾㍽㍼♪♭♯†‡¶");
        QStringList out;
        // One string per UTF-16 code unit of the list, built once on the first call.
        for (const QChar c : all)
            out.append(QString(c));
        return out;
    }();
    return list;
}

ImePad* ImePad::showFor(QWidget* owner)
{
    if (!g_pad)
        g_pad = new ImePad;
    g_pad->setOwner(owner);
    g_pad->show();
    g_pad->raise();
    return g_pad;
}

ImePad* ImePad::instance()
{
    return g_pad;
}

// WindowDoesNotAcceptFocus together with WA_ShowWithoutActivating keeps showing or clicking the
// pad from taking activation from the owner window.
ImePad::ImePad(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    , m_recognizer(std::make_unique<ImePadRecognizer>())
{
    setObjectName(QStringLiteral("ImePad"));
    setWindowTitle(QStringLiteral("IMEパッド"));
    setAttribute(Qt::WA_DeleteOnClose, true);
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    setFocusPolicy(Qt::NoFocus);

    Tabs = new QTabWidget(this);
    Tabs->setFocusPolicy(Qt::NoFocus);

    auto* writing = new QWidget;
    auto* wl = new QVBoxLayout(writing);
    auto* top = new QHBoxLayout;
    WritingArea = new WritingCanvas(this);
    top->addWidget(WritingArea);
    auto* side = new QVBoxLayout;
    ClearButton = padButton(QStringLiteral("消去"), writing);
    UndoButton = padButton(QStringLiteral("戻す"), writing);
    // padButton set a 14-point font for the glyph buttons; these two word buttons go back to the
    // pad's own font.
    ClearButton->setFont(font());
    UndoButton->setFont(font());
    side->addWidget(ClearButton);
    side->addWidget(UndoButton);
    side->addStretch();
    top->addLayout(side);
    wl->addLayout(top);
    auto* row = new QHBoxLayout;
    for (int i = 0; i < kCandidates; ++i) {
        QPushButton* b = padButton(QString(), writing);
        b->setObjectName(QStringLiteral("Candidate%1").arg(i));
        // Stays disabled until recognize gives this button a character; the click inserts whatever
        // text the button shows at that moment.
        b->setEnabled(false);
        connect(b, &QPushButton::clicked, this, [this, b] { insertText(b->text()); });
        CandidateButtons.append(b);
        row->addWidget(b);
    }
    wl->addLayout(row);
    StatusLabel = new QLabel(writing);
    StatusLabel->setWordWrap(true);
    // When the model did not load, the error stays shown and recognize returns nothing, so every
    // candidate stays disabled.
    StatusLabel->setText(m_recognizer->isReady() ? QStringLiteral("枠の中に一文字書くと、候補が下に並びます。")
                                                 : m_recognizer->errorText());
    wl->addWidget(StatusLabel);
    Tabs->addTab(writing, QStringLiteral("手書き"));

    auto* symbolPage = new QWidget;
    auto* grid = new QGridLayout(symbolPage);
    grid->setSpacing(2);
    // Symbols fill the grid row by row, for example symbol 20 lands in row 1, column 4.
    const int columns = 16;
    for (int i = 0; i < symbols().size(); ++i) {
        QPushButton* b = padButton(symbols()[i], symbolPage);
        connect(b, &QPushButton::clicked, this, [this, b] { insertText(b->text()); });
        SymbolButtons.append(b);
        grid->addWidget(b, i / columns, i % columns);
    }
    Tabs->addTab(symbolPage, QStringLiteral("記号"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Tabs);

    connect(ClearButton, &QPushButton::clicked, this, &ImePad::clearStrokes);
    connect(UndoButton, &QPushButton::clicked, this, &ImePad::undoStroke);
    connect(qApp, &QApplication::focusChanged, this, &ImePad::onFocusChanged);
}

ImePad::~ImePad() = default;

// The owner is always the top-level window; changing it drops the old destroyed connection and
// forgets the old target, while a null owner leaves both null.
void ImePad::setOwner(QWidget* owner)
{
    QWidget* window = owner ? owner->window() : nullptr;
    if (window != m_owner) {
        if (m_owner)
            disconnect(m_owner, nullptr, this, nullptr);
        m_owner = window;
        m_target = nullptr;
        // The pad writes for one window; it goes when that window goes.
        if (m_owner)
            connect(m_owner, &QObject::destroyed, this, &QWidget::close);
    }
    // If the owner's focused control cannot take text, the earlier target of the same window is
    // kept.
    if (m_owner && m_owner->focusWidget() && takesText(m_owner->focusWidget()))
        m_target = m_owner->focusWidget();
}

// Only editable controls in the owner window become the target, so focus moving to another window
// leaves the target alone.
void ImePad::onFocusChanged(QWidget*, QWidget* now)
{
    // A button that takes the focus for a moment is not where the user writes.
    if (now && m_owner && now->window() == m_owner && takesText(now))
        m_target = now;
}

void ImePad::addStroke(const QList<QPointF>& stroke)
{
    if (stroke.isEmpty())
        return;
    m_strokes.append(stroke);
    recognize();
}

void ImePad::clearStrokes()
{
    m_strokes.clear();
    recognize();
}

// Recognises even with nothing to undo, which refreshes the candidates, here to none.
void ImePad::undoStroke()
{
    if (!m_strokes.isEmpty())
        m_strokes.removeLast();
    recognize();
}

void ImePad::recognize()
{
    m_candidateTexts = m_recognizer->recognize(m_strokes, WritingArea->size(), kCandidates);
    for (int i = 0; i < CandidateButtons.size(); ++i) {
        // With fewer results than buttons the rest are blanked and disabled, for example three
        // results enable buttons 0 to 2 and empty buttons 3 to 9.
        const QString t = i < m_candidateTexts.size() ? m_candidateTexts[i] : QString();
        CandidateButtons[i]->setText(t);
        CandidateButtons[i]->setEnabled(!t.isEmpty());
    }
    WritingArea->update();
}

// Returns false when the target is gone, the text is empty, the editor is read-only or the control
// is of no handled type; an editable combo box receives the text through its line edit.
bool ImePad::insertText(const QString& text)
{
    QWidget* t = m_target;
    if (!t || text.isEmpty())
        return false;
    bool done = true;
    if (auto* line = qobject_cast<QLineEdit*>(t)) {
        if (line->isReadOnly())
            return false;
        line->insert(text);
    } else if (auto* edit = qobject_cast<QTextEdit*>(t)) {
        if (edit->isReadOnly())
            return false;
        edit->insertPlainText(text);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(t)) {
        if (plain->isReadOnly())
            return false;
        plain->insertPlainText(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(t); combo && combo->lineEdit()) {
        combo->lineEdit()->insert(text);
    } else {
        done = false;
    }
    // A character written is a character used: the area is ready for the next one.
    if (done && !m_strokes.isEmpty())
        clearStrokes();
    // A symbol inserted also clears any strokes still in the writing area.
    return done;
}
