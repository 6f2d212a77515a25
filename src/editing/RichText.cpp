#include "RichText.h"

#include "LineEnds.h"
#include "ShiftJis.h"

#include <QList>

namespace richtext {
namespace {

// Each byte becomes \'hh in two lowercase hex digits, so bytes 0x82 0xA0 give \'82\'a0.
QString hexBytes(const QByteArray& bytes)
{
    QString out;
    for (char c : bytes)
        out += QStringLiteral("\\'%1").arg(static_cast<unsigned char>(c), 2, 16, QLatin1Char('0'));
    return out;
}

// Destinations whose content is not part of the text.
bool skippedDestination(const QString& word)
{
    static const QStringList words = {
        QStringLiteral("fonttbl"), QStringLiteral("colortbl"), QStringLiteral("stylesheet"),
        QStringLiteral("info"),    QStringLiteral("pict"),     QStringLiteral("header"),
        QStringLiteral("footer"),  QStringLiteral("listtable"), QStringLiteral("listoverridetable"),
        QStringLiteral("generator"), QStringLiteral("rsidtbl"), QStringLiteral("latentstyles"),
        QStringLiteral("themedata"), QStringLiteral("datastore"), QStringLiteral("xmlnstbl"),
    };
    // read calls this only for the first control word after '{', so a listed word met later inside
    // a group is not skipped.
    return words.contains(word);
}

// m_s is a reference to the caller's string, so a Reader must not outlive that text; fromRtf
// builds one and reads in a single expression.
class Reader {
public:
    explicit Reader(const QString& rtf) : m_s(rtf) {}

    Document read()
    {
        struct Group {
            bool skip;
            int uc;
            Format format;
        };
        QList<Group> stack;
        bool skip = false;
        int uc = 1;
        int pendingSkip = 0;  // fallback characters still to drop after a \uN
        // Stays true only until the first token after '{', so a destination word counts only as
        // its group's first control.
        bool groupStart = false;
        while (m_i < m_s.size()) {
            const QChar c = m_s[m_i];
            if (c == u'{') {
                // Bytes still pending belong to the text before the brace, so they are decoded
                // under the current skip flag before the state changes.
                flushBytes(skip);
                stack.append({skip, uc, m_format});
                groupStart = true;
                ++m_i;
                continue;
            }
            if (c == u'}') {
                flushBytes(skip);
                // A document without text still has the pane's font of its outermost group.
                if (stack.size() == 1 && !m_formatTaken)
                    takeFormat();
                // An unmatched '}' finds the stack empty and changes nothing but the position.
                if (!stack.isEmpty()) {
                    skip = stack.back().skip;
                    uc = stack.back().uc;
                    m_format = stack.back().format;
                    stack.removeLast();
                }
                groupStart = false;
                pendingSkip = 0;
                ++m_i;
                continue;
            }
            // Bare CR and LF in RTF source are not text; line breaks come only from \par, \line or
            // an escaped line end.
            if (c == u'\r' || c == u'\n') {
                ++m_i;
                continue;
            }
            if (c == u'\\') {
                ++m_i;
                if (m_i >= m_s.size())
                    break;
                const QChar n = m_s[m_i];
                if (n == u'\'') {
                    bool parsed = false;
                    // The two characters after the quote are parsed as hex. The position moves
                    // past the quote and both digits even when parsing fails, so \'zz is dropped
                    // whole.
                    const int value = m_i + 2 < m_s.size() ? m_s.mid(m_i + 1, 2).toInt(&parsed, 16) : 0;
                    m_i += 3;
                    if (!parsed)
                        continue;
                    if (pendingSkip > 0) {
                        --pendingSkip;
                        continue;
                    }
                    // Bytes accumulate rather than decode one by one, so a two-byte Shift_JIS
                    // character split over two \'hh escapes decodes as one character at the next
                    // flush.
                    m_bytes.append(static_cast<char>(value));
                    continue;
                }
                if (!n.isLetter()) {
                    ++m_i;
                    groupStart = false;
                    if (n == u'*') {
                        // \* skips the rest of this group; the '}' restores the saved flag, so the
                        // outer content reads again.
                        skip = true;
                        continue;
                    }
                    // Any other control symbol leaves lit empty and produces nothing.
                    QString lit;
                    if (n == u'\\' || n == u'{' || n == u'}')
                        lit = n;
                    else if (n == u'~')
                        lit = QChar(0x00A0);
                    else if (n == u'_')
                        lit = QChar(u'-');
                    else if (n == u'\n' || n == u'\r')
                        lit = QStringLiteral("\r\n");
                    if (!lit.isEmpty())
                        put(lit, skip, pendingSkip);
                    continue;
                }
                // A control word is its letters, then an optional signed number, then one
                // delimiting space, which is consumed.
                QString word;
                while (m_i < m_s.size() && m_s[m_i].isLetter())
                    word += m_s[m_i++];
                QString digits;
                bool hasParam = false;
                if (m_i < m_s.size() && (m_s[m_i] == u'-' || m_s[m_i].isDigit())) {
                    hasParam = true;
                    digits += m_s[m_i++];
                    while (m_i < m_s.size() && m_s[m_i].isDigit())
                        digits += m_s[m_i++];
                }
                if (m_i < m_s.size() && m_s[m_i] == u' ')
                    ++m_i;
                const int param = hasParam ? digits.toInt() : 0;
                const bool wasGroupStart = groupStart;
                groupStart = false;
                if (wasGroupStart && skippedDestination(word)) {
                    skip = true;
                    continue;
                }
                control(word, hasParam, param, skip, uc, pendingSkip);
                continue;
            }
            groupStart = false;
            put(QString(c), skip, pendingSkip);
            ++m_i;
        }
        flushBytes(skip);
        if (!m_formatTaken)
            takeFormat();
        m_doc.text = lineends::toStored(m_doc.text);
        return m_doc;
    }

private:
    struct Format {
        bool bold = false, italic = false, underline = false;
    };

    // The pane has one font: the formatting in force at its first character is the pane's.
    void takeFormat()
    {
        // Copies the current bold, italic and underline into the document once; later format
        // changes no longer reach it.
        m_doc.bold = m_format.bold;
        m_doc.italic = m_format.italic;
        m_doc.underline = m_format.underline;
        m_formatTaken = true;
    }

    void addText(const QString& text)
    {
        if (!m_formatTaken && !text.isEmpty())
            takeFormat();
        m_doc.text += text;
    }

    // Bytes collected inside a skipped group are discarded, not decoded.
    void flushBytes(bool skip)
    {
        if (!m_bytes.isEmpty() && !skip)
            addText(sjis::toUnicode(m_bytes));
        m_bytes.clear();
    }

    void put(const QString& text, bool skip, int& pendingSkip)
    {
        if (pendingSkip > 0) {
            --pendingSkip;
            return;
        }
        flushBytes(skip);
        if (!skip)
            addText(text);
    }

    void control(const QString& word, bool hasParam, int param, bool skip, int& uc, int& pendingSkip)
    {
        // \b and \b1 switch on, \b0 switches off.
        const bool on = !hasParam || param != 0;
        if (word == QStringLiteral("par") || word == QStringLiteral("line")) {
            put(QStringLiteral("\r\n"), skip, pendingSkip);
        } else if (word == QStringLiteral("tab")) {
            put(QStringLiteral("\t"), skip, pendingSkip);
        } else if (word == QStringLiteral("uc")) {
            uc = param;
        } else if (word == QStringLiteral("u")) {
            flushBytes(skip);
            if (!skip)
                addText(QChar(static_cast<char16_t>(static_cast<qint16>(param))));
            pendingSkip = uc;
        } else if (skip) {
            return;
        } else if (word == QStringLiteral("b")) {
            m_format.bold = on;
        } else if (word == QStringLiteral("i")) {
            m_format.italic = on;
        } else if (word == QStringLiteral("ul")) {
            m_format.underline = on;
        } else if (word == QStringLiteral("ulnone")) {
            m_format.underline = false;
        } else if (word == QStringLiteral("plain")) {
            // \plain switches bold, italic and underline all off.
            m_format = Format();
        }
    }

    const QString& m_s;
    qsizetype m_i = 0;
    QByteArray m_bytes;
    Document m_doc;
    Format m_format;
    bool m_formatTaken = false;
};

} // namespace

QString toRtf(const Document& doc)
{
    // The font is named in Shift_JIS so that readers which know only the code page find it.
    QString out = QStringLiteral("{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 ")
                  + hexBytes(sjis::fromUnicode(QStringLiteral("ＭＳ Ｐゴシック"))) + QStringLiteral(";}}\r\n")
                  + QStringLiteral("\\viewkind4\\uc1\\pard\\lang1041\\f0\\fs18");
    // The attributes are written once after the header, so they cover the whole text; the space
    // after them ends the last control word, so text starting with a letter or digit is not read
    // as part of it.
    if (doc.bold)
        out += QStringLiteral("\\b");
    if (doc.italic)
        out += QStringLiteral("\\i");
    if (doc.underline)
        out += QStringLiteral("\\ul");
    out += u' ';
    const QString& t = doc.text;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        // CR LF, a lone CR and a lone LF each become one \par.
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < t.size() && t[i + 1] == u'\n')
                ++i;
            out += QStringLiteral("\\par\r\n");
        } else if (c == u'\\' || c == u'{' || c == u'}') {
            out += u'\\';
            out += c;
        } else if (c == u'\t') {
            out += QStringLiteral("\\tab ");
        } else if (c.unicode() >= 0x20 && c.unicode() < 0x7F) {
            out += c;
        } else if (c.isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate()) {
            // A character beyond the 16-bit range: both halves as \u, the fallback once.
            const QByteArray fallback = sjis::fromUnicode(t.mid(i, 2));
            out += QStringLiteral("\\uc%1\\u%2").arg(fallback.size()).arg(static_cast<qint16>(c.unicode()))
                   + hexBytes(fallback)
                   + QStringLiteral("\\uc0\\u%1 ").arg(static_cast<qint16>(t[i + 1].unicode()))
                   + QStringLiteral("\\uc1 ");
            ++i;
        } else {
            const QByteArray fallback = sjis::fromUnicode(QString(c));
            if (fallback.size() == 1)
                out += QStringLiteral("\\u%1").arg(static_cast<qint16>(c.unicode())) + hexBytes(fallback);
            else
                out += QStringLiteral("\\uc%1\\u%2").arg(fallback.size()).arg(static_cast<qint16>(c.unicode()))
                       + hexBytes(fallback) + QStringLiteral("\\uc1 ");
        }
    }
    out += QStringLiteral("}");
    return out;
}

// Leading blanks are skipped; the match is case-sensitive, so "  {\rtf1" is RTF and "{\RTF1" is
// not.
bool isRtf(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    return text.mid(i, 5) == QStringLiteral("{\\rtf");
}

Document fromRtf(const QString& text)
{
    // Plain text keeps all three attributes false; only its line ends are converted.
    if (!isRtf(text)) {
        Document doc;
        doc.text = lineends::toStored(text);
        return doc;
    }
    return Reader(text).read();
}

} // namespace richtext
