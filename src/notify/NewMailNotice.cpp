#include "NewMailNotice.h"

namespace {

// Long enough for a name with its address or an ordinary subject; the service wraps or cuts
// what is shown in any case.
constexpr int kFieldLimit = 80;

bool isBreakOrControl(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029;
}

// Invisible characters that steer the direction or joining of the text around them; one from a
// message could make the line read otherwise than it is.
bool isFormat(QChar c)
{
    return c.category() == QChar::Other_Format;
}

} // namespace

QString NewMailNotice::oneLine(const QString& text, int limit)
{
    QString line;
    line.reserve(qMin(text.size(), limit + 1));
    bool blank = true; // drops blanks at the start and doubles within
    for (const QChar c : text) {
        if (isFormat(c))
            continue;
        if (isBreakOrControl(c) || c.isSpace()) {
            if (!blank)
                line += QLatin1Char(' ');
            blank = true;
            continue;
        }
        line += c;
        blank = false;
        if (line.size() > limit)
            break;
    }
    if (line.endsWith(QLatin1Char(' ')))
        line.chop(1);
    if (line.size() > limit) {
        line.truncate(limit - 1);
        // A cut between the halves of a surrogate pair would leave half a character.
        if (!line.isEmpty() && line.back().isHighSurrogate())
            line.chop(1);
        line += QChar(0x2026);
    }
    return line;
}

NewMailNotice NewMailNotice::make(int count, const QString& firstSender, const QString& firstSubject)
{
    NewMailNotice notice;
    notice.summary = QStringLiteral("新着メールが %1 件届きました。").arg(count);
    QString sender = oneLine(firstSender, kFieldLimit);
    QString subject = oneLine(firstSubject, kFieldLimit);
    if (sender.isEmpty())
        sender = QStringLiteral("（差出人なし）");
    if (subject.isEmpty())
        subject = QStringLiteral("（件名なし）");
    notice.body = QStringLiteral("差出人：%1\n件名：%2").arg(sender, subject);
    if (count > 1)
        notice.body += QStringLiteral("\nほか %1 件").arg(count - 1);
    return notice;
}
