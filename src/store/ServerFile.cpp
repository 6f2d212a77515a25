/*
 * Reads and writes the server settings file. read opens the file and hands its bytes to parse,
 * which decodes Shift_JIS, normalises line ends and fills settings line by line. write builds four
 * CR LF lines and replaces the file whole through safefile::replace.
 */
#include "ServerFile.h"

#include "LineEnds.h"
#include "SafeFile.h"
#include "ShiftJis.h"

#include <QFile>

namespace serverfile {

qint16 leadingNumber16(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    long long n = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        n = n * 10 + (text[i].unicode() - u'0');
        // The running value is capped at 100000 while digits are read, so a long digit string
        // cannot overflow before the 16-bit clamp; for example, "-999999" stops at 100000, turns
        // into -100000, then becomes -32768.
        if (n > 100000)
            n = 100000;
    }
    if (negative)
        n = -n;
    if (n > 32767)
        n = 32767;
    if (n < -32768)
        n = -32768;
    return static_cast<qint16>(n);
}

void parse(const QByteArray& contents, ServerSettings& settings)
{
    const QString text = lineends::toDisplay(sjis::toUnicode(contents));
    for (const QString& line : text.split(u'\n')) {
        const QString prefix = line.left(5);
        // A line of five characters or fewer gives an empty value, and only the first 100
        // characters after the prefix are kept.
        const QString value = line.mid(5, 100);
        if (prefix == QLatin1String("SMTP="))
            settings.smtp = value;
        else if (prefix == QLatin1String("POP3="))
            settings.pop3 = value;
        else if (prefix == QLatin1String("MAIL="))
            settings.mail = value;
        else if (prefix == QLatin1String("APOP="))
            settings.apop = leadingNumber16(value);
    }
}

bool read(const QString& path, ServerSettings& settings)
{
    QFile f(path);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return false;
    parse(f.readAll(), settings);
    return true;
}

bool write(const QString& path, const ServerSettings& settings)
{
    QByteArray bytes;
    bytes += "SMTP=" + sjis::fromUnicode(settings.smtp) + "\r\n";
    bytes += "POP3=" + sjis::fromUnicode(settings.pop3) + "\r\n";
    bytes += "MAIL=" + sjis::fromUnicode(settings.mail) + "\r\n";
    bytes += "APOP=" + QByteArray::number(settings.apop) + "\r\n";
    return safefile::replace(path, bytes);
}

} // namespace serverfile
