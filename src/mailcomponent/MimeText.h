#pragma once
// Header-level text handling of Internet messages: splitting header from body, finding header
// fields, decoding encoded words (RFC 2047) and parameters (RFC 2231), and encoding Japanese
// header texts for sending. Written here rather than taken from GMime because Japanese mail
// needs the charset fallbacks of MailCharset and because adjacent base64 words must be joined
// before they are decoded.
#include <string>
#include <string_view>

namespace mimetext {

// Splits a raw message at its first empty line. `header` keeps its line ends and ends with
// one; `body` is every byte after the empty line. Returns false when there is no empty line
// (the whole message is then header).
bool splitMessage(std::string_view raw, std::string& header, std::string& body);
// Where splitMessage would split, without copying: the header is raw[0, headerSize), the body
// begins at bodyStart (both raw.size() when there is no empty line).
bool findHeaderEnd(std::string_view raw, size_t& headerSize, size_t& bodyStart);

// The unfolded value of the first header field `name` (case-insensitive), without the
// leading blank; empty when missing. `found` tells a missing field from an empty one.
std::string headerField(std::string_view header, std::string_view name, bool* found = nullptr);

enum class Target { Cp932, Utf8 };
// Decodes encoded words and 8-bit bytes of a header value into the target charset.
std::string decodeWords(std::string_view raw, Target target);

// A parameter of a structured header value (Content-Type, Content-Disposition), decoded to
// UTF-8: RFC 2231 continuations are joined before percent and charset decoding, and encoded
// words inside plain values are decoded as well. Empty when missing.
std::string parameter(std::string_view value, std::string_view name, bool* found = nullptr);
// The value before the first ';' in lower case ("text/plain", "attachment").
std::string mainValue(std::string_view value);

// Encodes a CP932 header text as encoded words: ISO-2022-JP when it fits JIS X 0208, UTF-8
// otherwise; plain ASCII is returned as it is. Words are folded with "\n ".
std::string encodeWords(std::string_view cp932);

std::string base64Decode(std::string_view in);
std::string base64Encode(std::string_view in);
std::string lower(std::string_view s);
std::string trim(std::string_view s);

} // namespace mimetext
