#pragma once
// The text of the last failure, as MailGetMessage hands it out: Japanese, CP932, with the
// server's own reply on a line of its own when there was one.
#include <string>
#include <string_view>

namespace mailerror {

// `japanese` is UTF-8 source text; `serverReply` is what the server said (any bytes);
// `detail` is a technical detail (for example why a certificate was refused).
void set(std::string_view japanese, std::string_view serverReply = {}, std::string_view detail = {});
void clear();
std::string text(); // CP932
// Puts back a text that text() handed out earlier (a failure noticed before it was reported).
void restore(std::string cp932);

} // namespace mailerror
