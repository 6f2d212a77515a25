// Header texts and charset conversion: encoded words (RFC 2047), parameters (RFC 2231) and the
// conversions between the mail charsets and CP932 / UTF-8, with the round trips that must hold.
#include "FuzzSupport.h"
#include "MailCharset.h"
#include "MimeText.h"

#include <cstdint>
#include <string>

namespace {

std::string withoutShifts(std::string_view s)
{
    std::string out;
    for (char c : s)
        if (c != 0x1B && c != 0x0E && c != 0x0F)
            out += c;
    return out;
}

// CP932 -> Unicode -> CP932 settles after one trip (code page 932 has a few characters twice).
std::string settled(std::string_view cp932) { return mailcharset::utf8ToCp932(mailcharset::cp932ToUtf8(cp932)); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const char* const labels[] = {"",        "iso-2022-jp", "shift_jis", "euc-jp",     "utf-8",
                                         "us-ascii", "iso-8859-1", "utf-16",    "x-unknown", "iso-2022-jp*ja"};
    const char* label = labels[data[0] % (sizeof labels / sizeof *labels)];
    const std::string s(reinterpret_cast<const char*>(data) + 1, size - 1);

    // Decoding never yields text outside its target charset.
    FUZZ_CHECK(mailcharset::isValidCp932(mimetext::decodeWords(s, mimetext::Target::Cp932)));
    FUZZ_CHECK(mailcharset::isValidUtf8(mimetext::decodeWords(s, mimetext::Target::Utf8)));
    FUZZ_CHECK(mailcharset::isValidUtf8(mimetext::parameter(s, "filename")));
    FUZZ_CHECK(mailcharset::isValidUtf8(mimetext::parameter(s, "name")));
    (void)mimetext::mainValue(s);
    (void)mimetext::headerField(s, "Subject");
    FUZZ_CHECK(mailcharset::isValidCp932(mailcharset::toCp932(s, label)));
    FUZZ_CHECK(mailcharset::isValidUtf8(mailcharset::toUtf8(s, label)));
    (void)mailcharset::classify(s.substr(0, 40));
    (void)mailcharset::guess(s);
    (void)mimetext::base64Decode(s);

    // Base64 both ways.
    FUZZ_CHECK(mimetext::base64Decode(mimetext::base64Encode(s)) == s);

    std::string iso;
    if (mailcharset::iso2022JpToCp932(s, iso))
        FUZZ_CHECK(mailcharset::isValidCp932(iso));

    if (mailcharset::isValidCp932(s)) {
        std::string once = settled(s);
        FUZZ_CHECK(settled(once) == once);
        FUZZ_CHECK(mailcharset::cutCp932(s, s.size() / 2).size() <= s.size() / 2);
        FUZZ_CHECK(mailcharset::isValidCp932(mailcharset::cutCp932(s, s.size() / 2)));
        if (mailcharset::fitsJisX0208(s)) {
            // ISO-2022-JP out and back gives the text again, less the shift codes of the text
            // itself, which the encoder never lets through.
            std::string jis = mailcharset::cp932ToIso2022Jp(s);
            std::string back;
            FUZZ_CHECK(mailcharset::iso2022JpToCp932(jis, back));
            FUZZ_CHECK(back == withoutShifts(s));
            for (size_t i = 0; i < jis.size(); ++i)
                if (jis[i] == 0x1B)
                    FUZZ_CHECK(jis.compare(i, 3, "\x1B$B") == 0 || jis.compare(i, 3, "\x1B(B") == 0);
        }
        // Encoded words written for a header read back as the text made fit for a header
        // (for texts that are not themselves encoded-word look-alikes).
        if (s.find("=?") == std::string::npos && !mailcharset::isAscii(s)) {
            const std::string safe = mimetext::headerSafe(s);
            FUZZ_CHECK(safe.find_first_of("\r\n") == std::string::npos);
            std::string encoded = mimetext::encodeWords(s);
            FUZZ_CHECK(mailcharset::isAscii(encoded));
            std::string unfolded;
            for (char c : encoded)
                if (c != '\n')
                    unfolded += c;
            std::string decoded = mimetext::decodeWords(unfolded, mimetext::Target::Cp932);
            FUZZ_CHECK(decoded == safe || decoded == settled(safe));
        }
    }
    if (mailcharset::isValidUtf8(s)) {
        std::string once = mailcharset::cp932ToUtf8(mailcharset::utf8ToCp932(s));
        FUZZ_CHECK(mailcharset::cp932ToUtf8(mailcharset::utf8ToCp932(once)) == once);
        FUZZ_CHECK(mailcharset::toUtf8(s, "utf-8") == s);
    }
    return 0;
}
