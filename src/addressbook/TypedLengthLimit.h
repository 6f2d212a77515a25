#pragma once
// A text box whose typed input stops at a number of characters, while text set by the program
// (a prefill, a paste button, a name card) is kept whole: a validator refuses an edit that
// would make the text longer than the limit (a shortening edit of a longer text is allowed),
// and QLineEdit::setText does not consult it.
#include <QLineEdit>
#include <QValidator>

class TypedLengthLimit : public QValidator {
public:
    TypedLengthLimit(int limit, QLineEdit* edit) : QValidator(edit), m_limit(limit), m_before(edit->text())
    {
        // The text before an edit: the box already holds the edited text while it is validated.
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& t) { m_before = t; });
    }
    State validate(QString& input, int&) const override
    {
        return input.size() <= m_limit || input.size() <= m_before.size() ? Acceptable : Invalid;
    }
    static void install(QLineEdit* edit, int limit) { edit->setValidator(new TypedLengthLimit(limit, edit)); }

private:
    int m_limit;
    QString m_before;
};
