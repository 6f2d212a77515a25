#include "Cp932.h"

#include <cerrno>
#include <iconv.h>

namespace cp932 {
namespace {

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

// Converts in, replacing every unconvertible input unit with replacement; skip tells how many
// input bytes the unit at the stop takes. The converter is reset before use: one per thread and
// direction is kept, since opening one costs more than a short conversion.
template <typename Skip>
std::string convert(const Iconv& cd, std::string_view in, std::string_view replacement, Skip skip)
{
    std::string out;
    out.reserve(in.size() * 3 / 2 + 8);
    iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char buffer[4096];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t r = iconv(cd.get(), &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        if (r != static_cast<size_t>(-1) || errno == E2BIG)
            continue;
        // EILSEQ or EINVAL (a sequence cut off at the end): replace one unit and go on.
        size_t n = skip(static_cast<unsigned char>(*inPtr), inLeft,
                        inLeft > 1 ? static_cast<unsigned char>(inPtr[1]) : 0);
        if (n > inLeft)
            n = inLeft;
        inPtr += n;
        inLeft -= n;
        out.append(replacement);
        iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
    }
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    iconv(cd.get(), nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    return out;
}

} // namespace

bool isLeadByte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

std::size_t utf8Length(unsigned char lead)
{
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

std::string toUtf8(std::string_view bytes)
{
    if (bytes.empty())
        return {};
    thread_local Iconv cd("UTF-8", "CP932");
    if (!cd.ok())
        return std::string(bytes);
    return convert(cd, bytes, "\xE3\x80\x93" /* 〓 */, [](unsigned char lead, size_t left, unsigned char next) {
        // A lead byte followed by a trail byte is one (unknown) character; anything else is one byte.
        const bool trail = next >= 0x40 && next <= 0xFC && next != 0x7F;
        return size_t(isLeadByte(lead) && left > 1 && trail ? 2 : 1);
    });
}

std::string fromUtf8(std::string_view text)
{
    if (text.empty())
        return {};
    thread_local Iconv cd("CP932", "UTF-8");
    if (!cd.ok())
        return std::string(text);
    return convert(cd, text, kGeta, [](unsigned char lead, size_t, unsigned char) { return utf8Length(lead); });
}

std::string cut(std::string_view bytes, std::size_t width)
{
    if (bytes.size() <= width)
        return std::string(bytes);
    size_t i = 0;
    while (i < width) {
        const size_t len = isLeadByte(static_cast<unsigned char>(bytes[i])) && i + 1 < bytes.size() ? 2 : 1;
        if (i + len > width)
            break;
        i += len;
    }
    return std::string(bytes.substr(0, i));
}

} // namespace cp932
