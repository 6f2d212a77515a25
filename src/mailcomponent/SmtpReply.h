#pragma once
// The lines of an SMTP server's replies (RFC 5321 4.2): "250-…" goes on, "250 …" (or "250") ends
// the reply. A server is not trusted: a line that is not of that form is reported as such.
#include <string_view>

namespace smtpreply {

// `code` gets the reply code (200 … 599), `last` whether the line ends the reply.
bool replyLine(std::string_view line, int& code, bool& last);

} // namespace smtpreply
