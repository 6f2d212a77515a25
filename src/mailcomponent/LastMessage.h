#pragma once
// The last message fetched from the server, whole. The program's header buffer holds 8192
// bytes, and real headers (long Received chains, signatures) are often longer; the attachment
// step takes the full header from here when the one it is given is a cut copy of it.
#include <string>

namespace lastmessage {
void remember(const std::string& header, const std::string& body);
// `header` extended to the full header when it is a cut copy of the remembered one and `body`
// is the remembered body; otherwise `header` itself.
std::string fullHeader(const std::string& header, const std::string& body);
} // namespace lastmessage
