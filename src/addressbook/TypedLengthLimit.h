#pragma once
// A text box whose typed input stops at a number of characters, while text set by the program
// (a prefill, a paste button, a name card) is kept whole: a validator refuses an edit that
// would make the text longer than the limit (a shortening edit of a longer text is allowed),
// and QLineEdit::setText does not consult it. A paste (Ctrl+V, Shift+Insert, or a paste button
// of the window through insertFitting) keeps as much of the pasted text as fits, cut before a
// character that would not fit whole, instead of being refused as a whole.
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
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
    State validate(QString& input, int&) const override
    {
        return input.size() <= m_limit || input.size() <= m_before.size() ? Acceptable : Invalid;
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
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
            auto* edit = static_cast<QLineEdit*>(watched);
            if (!edit->isReadOnly())
                insertFitting(edit, QGuiApplication::clipboard()->text());
            return true;
        }
        return QValidator::eventFilter(watched, event);
    }

private:
    int m_limit;
    QString m_before;
};
