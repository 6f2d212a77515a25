#include "ReplySubject.h"

QString replySubject(const QString& received)
{
    QString oneLine;
    oneLine.reserve(received.size());
    for (qsizetype i = 0; i < received.size(); ++i) {
        const QChar c = received.at(i);
        if (c == u'\r' || c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            if (c == u'\r' && i + 1 < received.size() && received.at(i + 1) == u'\n')
                ++i;
            oneLine += u' ';
        } else if (c == u'\t' || (c.unicode() >= 0x20 && c.unicode() != 0x7F)) {
            oneLine += c;
        }
    }
    return QStringLiteral("Re:  ") + oneLine.trimmed();
}
