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

// True for the first byte of a double-byte character.
bool isLeadByte(unsigned char b);
// Bytes of the UTF-8 sequence that starts with this byte (1 for a stray byte).
std::size_t utf8Length(unsigned char lead);

std::string toUtf8(std::string_view cp932);
std::string fromUtf8(std::string_view utf8);

// The longest prefix at most width bytes long that does not end inside a double-byte character.
std::string cut(std::string_view bytes, std::size_t width);

} // namespace cp932
