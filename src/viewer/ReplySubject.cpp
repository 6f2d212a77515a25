#include "ReplySubject.h"

#include <QRegularExpression>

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
    oneLine = oneLine.trimmed();
    // A reply to a reply keeps its one "Re:" (in whatever case the other side wrote it), so
    // the subject does not grow by another prefix at every round.
    static const QRegularExpression alreadyReply(QStringLiteral("^\\s*[Rr][Ee]\\s*[:：]"));
    if (alreadyReply.match(oneLine).hasMatch())
        return oneLine;
    return QStringLiteral("Re:  ") + oneLine;
}
