#include "Cp932.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace cp932 {
namespace {

// Converts in, replacing every unconvertible input unit with replacement; skip tells how many
// input bytes the unit at the stop takes. The converter is reset before use: one per thread and
// direction is kept, since opening one costs more than a short conversion.
template <typename Skip>
std::string convert(Converter& cd, std::string_view in, std::string_view replacement, Skip skip)
{
    std::string out;
    out.reserve(in.size() * 3 / 2 + 8);
    cd.reset();
    while (!in.empty()) {
        int err = 0;
        const size_t used = cd.run(in, out, err);
        in.remove_prefix(used);
        if (in.empty())
            break;
        // EILSEQ or EINVAL (a sequence cut off at the end): replace one unit and go on.
        size_t n = skip(static_cast<unsigned char>(in[0]), in.size(), in.size() > 1 ? static_cast<unsigned char>(in[1]) : 0);
        in.remove_prefix(std::min(n, in.size()));
        out.append(replacement);
        cd.reset();
    }
    return out;
}

} // namespace

Converter::Converter(const char* to, const char* from)
    : m_cd(iconv_open(to, from))
{
}

Converter::~Converter()
{
    if (ok())
        iconv_close(static_cast<iconv_t>(m_cd));
}

bool Converter::ok() const
{
    return m_cd != reinterpret_cast<void*>(-1);
}

void Converter::reset()
{
    iconv(static_cast<iconv_t>(m_cd), nullptr, nullptr, nullptr, nullptr);
}

std::size_t Converter::run(std::string_view in, std::string& out, int& err)
{
    const auto cd = static_cast<iconv_t>(m_cd);
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    char buffer[4096];
    err = 0;
    while (left > 0) {
        char* dst = buffer;
        size_t room = sizeof buffer;
        const size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            err = errno;
            break;
        }
    }
    // The shift state is flushed (ISO-2022-JP ends in ASCII).
    char* dst = buffer;
    size_t room = sizeof buffer;
    iconv(cd, nullptr, nullptr, &dst, &room);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    return in.size() - left;
}

bool isTrailByte(unsigned char b)
{
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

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
    thread_local Converter cd("UTF-8", "CP932");
    if (!cd.ok())
        return std::string(bytes);
    return convert(cd, bytes, "\xE3\x80\x93" /* 〓 */, [](unsigned char lead, size_t left, unsigned char next) {
        // A lead byte followed by a trail byte is one (unknown) character; anything else is one byte.
        return size_t(isLeadByte(lead) && left > 1 && isTrailByte(next) ? 2 : 1);
    });
}

std::string fromUtf8(std::string_view text)
{
    if (text.empty())
        return {};
    thread_local Converter cd("CP932", "UTF-8");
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
