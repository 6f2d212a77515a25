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

// How long the header fields of a message may be when it is parsed. The MIME library's
// decoding of a field can take time that grows with the square of its length (an encoded word
// that never ends is looked for to the end of the field from each of its starts). So the
// fields longer than a line (998 characters, RFC 5322) may have kHeaderFieldMax bytes in all,
// a single one at most that; once that is used up, each further long field keeps only its
// first kHeaderLongField bytes. A proper message never comes near either bound.
inline constexpr size_t kHeaderFieldMax = 64 * 1024;
inline constexpr size_t kHeaderLongField = 998;

// `raw` with its header fields bounded as above (limit: kHeaderFieldMax), wherever they stand:
// the message's own header, the header of a part or of a forwarded message. A field is a line
// that begins with a field name and a colon, with the folded lines after it; a field is cut
// after its last whole line within its bound (a first line longer than that is cut there).
// False, and `out` untouched, when no field had to be cut (the usual case); otherwise `out`
// holds the message with the fields cut.
bool boundHeaderFields(std::string_view raw, size_t limit, std::string& out);

// The unfolded value of the first header field `name` (case-insensitive), without the
// leading blank; empty when missing. `found` tells a missing field from an empty one.
std::string headerField(std::string_view header, std::string_view name, bool* found = nullptr);

enum class Target { Cp932, Utf8 };
// Decodes encoded words and 8-bit bytes of a header value into the target charset. In CP932
// the control characters but tab, CR and LF become the geta mark (see replaceControls).
std::string decodeWords(std::string_view raw, Target target);

// A parameter of a structured header value (Content-Type, Content-Disposition), decoded to
// UTF-8: RFC 2231 continuations are joined before percent and charset decoding, and encoded
// words inside plain values are decoded as well. Empty when missing.
std::string parameter(std::string_view value, std::string_view name, bool* found = nullptr);
// The value before the first ';' in lower case ("text/plain", "attachment").
std::string mainValue(std::string_view value);

// Header lines the program writes stay within 78 characters and encoded words within 75,
// as RFC 5322 and RFC 2047 ask.
inline constexpr size_t kHeaderLineMax = 78;
inline constexpr size_t kEncodedWordMax = 75;

// A CP932 text made fit for a header field: a line break of any kind (CR LF, CR, LF) becomes
// one blank, and NUL and the other control characters but TAB are dropped, as are bytes that
// are no CP932 character. Nothing the user typed or pasted can end a field or start one; the
// result is valid CP932, and making it fit again changes nothing.
std::string headerSafe(std::string_view cp932);

// The CP932 text as encoded words, after headerSafe: ISO-2022-JP when it fits JIS X 0208,
// UTF-8 otherwise. `used` is the width already taken on the line where the first word starts;
// later words begin new lines ("\n "). Empty text gives an empty result.
std::string encodeWords(std::string_view cp932, size_t used = 0);

// The value of an unstructured field (Subject) as it follows "Name:" on the wire, after
// headerSafe: it begins with the blank after the colon; plain ASCII is folded before blanks
// (so that unfolding gives back the very text), anything else is written as encoded words.
// `used` is the width of "Name:". Lines are joined with "\n" and a blank.
std::string foldText(std::string_view cp932, size_t used);

std::string base64Decode(std::string_view in);
std::string base64Encode(std::string_view in);
std::string lower(std::string_view s);
std::string trim(std::string_view s);

} // namespace mimetext
