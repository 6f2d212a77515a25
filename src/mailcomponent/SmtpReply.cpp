/*
 * Reads one SMTP reply line's code and whether it ends the reply.
 */
#include "SmtpReply.h"

namespace smtpreply {

bool replyLine(std::string_view line, int& code, bool& last)
{
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // "250-x" gives 250, not last; "250" alone is last.
    if (line.size() < 3 || line[0] < '2' || line[0] > '5' || !digit(line[1]) || !digit(line[2]))
        return false;
    if (line.size() > 3 && line[3] != ' ' && line[3] != '-')
        return false;
    code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
    last = line.size() == 3 || line[3] == ' ';
    return true;
}

} // namespace smtpreply
