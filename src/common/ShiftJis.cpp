#include "ShiftJis.h"

#include <cerrno>
#include <iconv.h>

namespace {

// A converter opened for one call; iconv descriptors are not shared between threads.
class Iconv {
public:
    Iconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (ok())
            iconv_close(m_cd);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return m_cd; }

private:
    iconv_t m_cd;
};

int utf8Length(unsigned char lead)
{
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

// Converts in, replacing every unconvertible input unit with replacement. skip tells how many
// input bytes a unit at the given position takes.
template <typename Skip>
QByteArray convert(const Iconv& cd, const QByteArray& in, const QByteArray& replacement, Skip skip)
{
    QByteArray out;
    out.reserve(in.size() * 3 / 2 + 8);
    char* inPtr = const_cast<char*>(in.constData());
    size_t inLeft = static_cast<size_t>(in.size());
    char buffer[4096];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        size_t r = iconv(cd.get(), &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<int>(outPtr - buffer));
        if (r != static_cast<size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL (a sequence cut off at the end): replace one unit and go on.
        size_t n = skip(static_cast<unsigned char>(*inPtr), inLeft,
                        inLeft > 1 ? static_cast<unsigned char>(inPtr[1]) : 0);
        if (n > inLeft) n = inLeft;
        inPtr += n;
        inLeft -= n;
        out.append(replacement);
        iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
    }
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    iconv(cd.get(), nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, static_cast<int>(outPtr - buffer));
    return out;
}

} // namespace

namespace sjis {

bool isLeadByte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

QByteArray fromUnicode(const QString& text)
{
    if (text.isEmpty())
        return {};
    // One converter per thread, reset before each use: opening one costs more than a short
    // conversion.
    thread_local Iconv cd("CP932", "UTF-8");
    if (!cd.ok())
        return text.toLatin1();
    iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
    return convert(cd, text.toUtf8(), QByteArray(kGeta),
                   [](unsigned char lead, size_t, unsigned char) { return size_t(utf8Length(lead)); });
}

QString toUnicode(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    thread_local Iconv cd("UTF-8", "CP932");
    if (!cd.ok())
        return QString::fromLatin1(bytes);
    iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
    const QByteArray geta = QStringLiteral("〓").toUtf8();
    return QString::fromUtf8(convert(cd, bytes, geta, [](unsigned char lead, size_t left, unsigned char next) {
        // A lead byte followed by a trail byte is one (unknown) character; anything else is one byte.
        const bool trail = next >= 0x40 && next <= 0xFC && next != 0x7F;
        return size_t(isLeadByte(lead) && left > 1 && trail ? 2 : 1);
    }));
}

QByteArray cutToWidth(const QByteArray& bytes, int width)
{
    if (width <= 0)
        return {};
    if (bytes.size() <= width)
        return bytes;
    int i = 0;
    while (i < width) {
        const int len = isLeadByte(static_cast<unsigned char>(bytes[i])) && i + 1 < bytes.size() ? 2 : 1;
        if (i + len > width)
            break;
        i += len;
    }
    return bytes.left(i);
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
