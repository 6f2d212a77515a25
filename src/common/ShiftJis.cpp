#include "ShiftJis.h"

#include "Cp932.h"

namespace sjis {

bool isWhole(const QByteArray& bytes)
{
    qsizetype spelled = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (isLeadByte(b) && i + 1 < bytes.size()) {
            if (b == 0x81 && static_cast<unsigned char>(bytes[i + 1]) == 0xAC)
                ++spelled;
            ++i;
        }
    }
    return toUnicode(bytes).count(QChar(0x3013)) == spelled;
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
    return QString::fromStdString(cp932::toUtf8(std::string_view(bytes.constData(), size_t(bytes.size()))));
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
