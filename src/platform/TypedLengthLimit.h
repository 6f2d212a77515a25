#pragma once
// A text box whose typed input stops at a number of characters, while text set by the program
// (a prefill, a paste button, a name card) is kept whole: a validator refuses an edit that
// would make the text longer than the limit (a shortening edit of a longer text is allowed),
// and QLineEdit::setText does not consult it. A paste (Ctrl+V, Shift+Insert, or a paste button
// of the window through insertFitting, "Paste" of the box's context menu, or a middle click
// where the desktop has a selection to paste) keeps as much of
// the pasted text as fits, cut before a character that would not fit whole, instead of being
// refused as a whole.
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QValidator>

#include <algorithm>

class TypedLengthLimit : public QValidator {
public:
    TypedLengthLimit(int limit, QLineEdit* edit) : QValidator(edit), m_limit(limit), m_before(edit->text())
    {
        // The text before an edit: the box already holds the edited text while it is validated.
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& t) { m_before = t; });
        edit->installEventFilter(this);
    }
    State validate(QString& input, int& pos) const override
    {
        const qsizetype allowed = std::max<qsizetype>(m_limit, m_before.size());
        if (input.size() <= allowed)
            return Acceptable;
        if (!m_menuOpen)
            return Invalid;
        // A paste from the context menu: what was inserted ends at the cursor, and its tail is
        // what does not fit.
        qsizetype excess = input.size() - allowed;
        qsizetype cut = pos - excess;
        if (cut < 0)
            return Invalid;
        if (cut > 0 && input[cut - 1].isHighSurrogate()) {
            --cut;
            ++excess;
        }
        input.remove(cut, excess);
        pos = int(cut);
        return Acceptable;
    }
    static void install(QLineEdit* edit, int limit) { edit->setValidator(new TypedLengthLimit(limit, edit)); }

    // Inserts text at the cursor in place of the selection, as much of it as the box's limit
    // leaves room for. A box without a limit takes it whole.
    static void insertFitting(QLineEdit* edit, const QString& text)
    {
        const auto* limit = dynamic_cast<const TypedLengthLimit*>(edit->validator());
        if (!limit) {
            edit->insert(text);
            return;
        }
        const qsizetype kept = edit->text().size() - edit->selectedText().size();
        const qsizetype room = std::max<qsizetype>(limit->m_limit, edit->text().size()) - kept;
        QString fitting = text.left(std::max<qsizetype>(room, 0));
        if (!fitting.isEmpty() && fitting.back().isHighSurrogate())
            fitting.chop(1);
        edit->insert(fitting);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::MouseButtonRelease && type != QEvent::ContextMenu)
            return QValidator::eventFilter(watched, event);
        // Not a line edit (any more): a box that is being destroyed still sends its last events.
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (!edit)
            return QValidator::eventFilter(watched, event);
        if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
            if (!edit->isReadOnly())
                insertFitting(edit, QGuiApplication::clipboard()->text());
            return true;
        }
        if (type == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton) {
            // The X11 way of pasting: the text selected anywhere, put where the box was clicked.
            QClipboard* clipboard = QGuiApplication::clipboard();
            if (clipboard->supportsSelection() && !edit->isReadOnly()) {
                edit->deselect();
                edit->setCursorPosition(edit->cursorPositionAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
                insertFitting(edit, clipboard->text(QClipboard::Selection));
                return true;
            }
        }
        if (type == QEvent::ContextMenu) {
            // The box's own menu; while it exists, an edit too long for the box comes from its
            // "Paste" (nothing can be typed meanwhile) and keeps what fits.
            QMenu* menu = edit->createStandardContextMenu();
            menu->setAttribute(Qt::WA_DeleteOnClose);
            m_menuOpen = true;
            connect(menu, &QObject::destroyed, this, [this] { m_menuOpen = false; });
            menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
        return QValidator::eventFilter(watched, event);
    }

private:
    int m_limit;
    QString m_before;
    bool m_menuOpen = false;
};
