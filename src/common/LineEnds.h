#pragma once
// Stored and transmitted text ends its lines in CR LF; the text controls work with LF.
#include <QString>

namespace lineends {

// Every line end as LF: CR LF, a lone CR, and the paragraph separator the text controls use.
inline QString toDisplay(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QChar(0x2029), u'\n');
    return text;
}

inline QString toStored(const QString& text)
{
    QString t = toDisplay(text);
    t.replace(u'\n', QStringLiteral("\r\n"));
    return t;
}

} // namespace lineends
