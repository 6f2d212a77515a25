#pragma once
// Charset handling for mail texts. Everything the program sees is CP932 (the Windows form of
// Shift_JIS); file names on disk are UTF-8. Mail arrives in many charsets whose labels often
// lie, so each decoder first checks that the bytes fit the label and otherwise falls back to
// the charset that does fit.
#include <string>
#include <string_view>

namespace mailcharset {

// A charset label reduced to the decoder that handles it.
enum class Family { Ascii, Iso2022Jp, Cp932, EucJp, Utf8, Other, Unknown };
Family classify(std::string_view label);

// Decode bytes labelled `label` to CP932. Characters CP932 lacks become the geta mark 〓.
std::string toCp932(std::string_view bytes, std::string_view label);
// Decode bytes labelled `label` to UTF-8 (used for file names, which keep every character).
std::string toUtf8(std::string_view bytes, std::string_view label);

// CP932 <-> UTF-8. Bytes that are not CP932 become 〓; characters CP932 lacks become 〓.
std::string cp932ToUtf8(std::string_view cp932);
std::string utf8ToCp932(std::string_view utf8);

// ISO-2022-JP (with the Windows extensions: NEC row 13, IBM rows 89-92, half-width kana by
// ESC ( I or SO/SI) straight to CP932 by JIS row/cell arithmetic. Returns false when the bytes
// are not ISO-2022-JP (8-bit bytes, unknown escapes, broken double-byte pairs).
bool iso2022JpToCp932(std::string_view in, std::string& out);
// True when every character of the CP932 text is ASCII or in JIS X 0208 (no half-width kana,
// no NEC or IBM extensions), so it can be sent as plain ISO-2022-JP.
bool fitsJisX0208(std::string_view cp932);
// CP932 text that fits JIS X 0208 to ISO-2022-JP; each line ends back in ASCII. ESC, SO and
// SI of the text itself are left out, so they cannot switch the reader's character set.
std::string cp932ToIso2022Jp(std::string_view cp932);

bool isValidUtf8(std::string_view bytes);
bool isValidCp932(std::string_view bytes);
bool isAscii(std::string_view bytes);

// Guess the charset of unlabelled bytes: "ISO-2022-JP", "UTF-8", "CP932", "EUC-JP-MS" or "US-ASCII".
const char* guess(std::string_view bytes);

// The control characters of C0 other than tab, CR and LF (NUL, ESC, form feed, ...) replaced by
// the geta mark: a NUL would otherwise end the text for every reader after it. CP932 text can
// be scanned byte by byte for them, as no trail byte is below 0x40.
std::string replaceControls(std::string&& cp932);

// Cut CP932 text to at most `limit` bytes without splitting a double-byte character.
std::string cutCp932(std::string_view cp932, size_t limit);

} // namespace mailcharset
