#include "ShiftJis.h"

#include "Cp932.h"

#include <QStringDecoder>

#include <memory>
#include <vector>

namespace sjis {

namespace {

QString throughConverter(const QByteArray& bytes)
{
    return QString::fromStdString(cp932::toUtf8(std::string_view(bytes.constData(), size_t(bytes.size()))));
}

// Every single byte and every lead-and-trail pair as the converter decodes it, so that most
// stored text (list columns, a whole store searched) is decoded by looking it up. 0 marks what
// the converter is left to do (bytes that are no character of their own, unassigned pairs).
struct DecodeTable {
    char16_t single[256] = {};
    std::vector<char16_t> pair = std::vector<char16_t>(65536, 0);
};

const DecodeTable& decodeTable()
{
    static const std::unique_ptr<DecodeTable> table = [] {
        auto t = std::make_unique<DecodeTable>();
        for (int b = 1; b < 256; ++b) {
            if (cp932::isLeadByte(static_cast<unsigned char>(b)))
                continue;
            const QString c = throughConverter(QByteArray(1, char(b)));
            if (c.size() == 1 && c[0] != QChar(0x3013))
                t->single[b] = c[0].unicode();
        }
        // One conversion per lead byte: its 188 pairs, each one character.
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!cp932::isLeadByte(static_cast<unsigned char>(lead)))
                continue;
            QByteArray row;
            std::vector<int> trails;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (trail == 0x7F)
                    continue;
                row.append(char(lead));
                row.append(char(trail));
                trails.push_back(trail);
            }
            const QString decoded = throughConverter(row);
            if (decoded.size() != qsizetype(trails.size()))
                continue;  // left to the converter, pair by pair
            for (size_t i = 0; i < trails.size(); ++i) {
                const char16_t c = decoded[qsizetype(i)].unicode();
                const bool geta = c == 0x3013 && !(lead == 0x81 && trails[i] == 0xAC);
                if (!geta && !QChar::isSurrogate(c))
                    t->pair[size_t(lead << 8 | trails[i])] = c;
            }
        }
        return t;
    }();
    return *table;
}

// How many geta marks (81 AC) the bytes hold, counted on character boundaries.
qsizetype getaMarks(const QByteArray& bytes)
{
    qsizetype marks = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (isLeadByte(b) && i + 1 < bytes.size()) {
            if (b == 0x81 && static_cast<unsigned char>(bytes[i + 1]) == 0xAC)
                ++marks;
            ++i;
        }
    }
    return marks;
}

} // namespace

bool isWhole(const QByteArray& bytes)
{
    return toUnicode(bytes).count(QChar(0x3013)) == getaMarks(bytes);
}

bool isLeadByte(unsigned char b)
{
    return cp932::isLeadByte(b);
}

QByteArray fromUnicode(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return QByteArray::fromStdString(cp932::fromUtf8(std::string_view(utf8.constData(), size_t(utf8.size()))));
}

QString toUnicode(const QByteArray& bytes)
{
    const DecodeTable& t = decodeTable();
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    qsizetype n = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        const unsigned char b = p[i];
        char16_t c;
        if (b == 0) {
            c = 0;
            i += 1;
        } else if (!cp932::isLeadByte(b)) {
            c = t.single[b];
            i += 1;
        } else {
            c = i + 1 < size ? t.pair[size_t(b << 8 | p[i + 1])] : 0;
            i += 2;
        }
        if (c == 0 && b != 0)
            return throughConverter(bytes);  // something only the converter knows how to take
        o[n++] = c;
    }
    out.truncate(n);
    return out;
}

QString unrepresentable(const QString& text)
{
    // The common case in one conversion: every geta mark written stands for one in the text.
    if (getaMarks(fromUnicode(text)) == text.count(QChar(0x3013)))
        return {};
    QString found;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString c = text.mid(i, length);
        i += length;
        if (c != QStringLiteral("\u3013") && !found.contains(c) && getaMarks(fromUnicode(c)) > 0)
            found += c;
    }
    return found;
}

bool decodeTextFile(const QByteArray& bytes, QString& text)
{
    // A file that is valid UTF-8 is taken as UTF-8 (its byte order mark, if any, dropped):
    // plain ASCII reads the same either way, and Shift_JIS text is hardly ever valid UTF-8.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString decoded = utf8.decode(bytes);
    if (!utf8.hasError()) {
        text = decoded;
        return true;
    }
    if (!isWhole(bytes))
        return false;
    text = toUnicode(bytes);
    return true;
}

QByteArray cutToWidth(const QByteArray& bytes, int width)
{
    if (width <= 0)
        return {};
    return QByteArray::fromStdString(cp932::cut(std::string_view(bytes.constData(), size_t(bytes.size())), size_t(width)));
}

std::string toWire(const QString& text)
{
    return fromUnicode(text).toStdString();
}

QString fromWire(const std::string& bytes)
{
    return TrimNull(toUnicode(QByteArray::fromStdString(bytes)));
}

QByteArray toField(const QString& text, int width)
{
    QByteArray field = cutToWidth(fromUnicode(TrimSpaces(text)), width);
    if (field.size() < width)
        field.append(width - field.size(), ' ');
    return field;
}

} // namespace sjis

QString TrimNull(const QString& text)
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

QByteArray TrimNull(const QByteArray& bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    return nul < 0 ? bytes : bytes.left(nul);
}

QString TrimSpaces(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u' ')
        ++begin;
    while (end > begin && text[end - 1] == u' ')
        --end;
    return text.mid(begin, end - begin);
}
