#pragma once
// Shift_JIS in the Windows code page 932 repertoire, on glibc's "CP932" converter: the byte
// level shared by the program's text layer and the mail component (no Qt here).
#include <cstddef>
#include <string>
#include <string_view>

namespace cp932 {

// The geta mark 〓 (81 AC) stands in for every character code page 932 cannot hold, and for
// every byte sequence that is not valid code page 932 when decoding.
inline constexpr char kGeta[] = "\x81\xAC";

// True for the first byte of a double-byte character, and for a byte that can follow it.
bool isLeadByte(unsigned char b);
bool isTrailByte(unsigned char b);
// Bytes of the UTF-8 sequence that starts with this byte (1 for a stray byte).
std::size_t utf8Length(unsigned char lead);

// One iconv conversion descriptor (glibc), for the conversions between other charsets that
// the mail component needs; the conversions to and from code page 932 below use it too.
class Converter {
public:
    Converter(const char* to, const char* from);
    ~Converter();
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    // False when iconv has no such conversion.
    bool ok() const;
    // Converts as far as possible, appending to out. Returns the number of input bytes
    // consumed; err is the errno of the stop (0 when everything was converted).
    std::size_t run(std::string_view in, std::string& out, int& err);
    // Back to the initial state, as before a new text.
    void reset();

private:
    void* m_cd;
};

std::string toUtf8(std::string_view cp932);
std::string fromUtf8(std::string_view utf8);

// The longest prefix at most width bytes long that does not end inside a double-byte character.
std::string cut(std::string_view bytes, std::size_t width);

} // namespace cp932
