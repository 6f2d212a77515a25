// HTML bodies to plain text, as the receive path reads a message without a plain part.
#include "FuzzSupport.h"
#include "HtmlText.h"
#include "MailCharset.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string html(reinterpret_cast<const char*>(data), size);
    const std::string label = htmlMetaCharset(html);
    const std::string utf8 = mailcharset::toUtf8(html, label);
    FUZZ_CHECK(mailcharset::isValidUtf8(utf8));
    const std::string text = htmlToText(utf8);
    // Valid UTF-8 in, valid UTF-8 out: tags and entities never cut a character.
    FUZZ_CHECK(mailcharset::isValidUtf8(text));
    FUZZ_CHECK(text.find('\r') == std::string::npos);
    FUZZ_CHECK(text.empty() || (text.front() != '\n' && text.back() != '\n'));
    FUZZ_CHECK(text.find("\n\n\n") == std::string::npos);
    FUZZ_CHECK(mailcharset::isValidCp932(mailcharset::utf8ToCp932(text)));
    // The raw bytes straight in (a page whose label lies) must not break anything either.
    (void)htmlToText(html);
    return 0;
}
