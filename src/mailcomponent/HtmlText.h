#pragma once
// HTML to readable plain text, for messages that carry no text/plain part.
#include <string>
#include <string_view>

// `html` is UTF-8; the result is UTF-8 with "\n" line ends.
std::string htmlToText(std::string_view html);
// The charset named by a <meta> tag, or empty.
std::string htmlMetaCharset(std::string_view html);
