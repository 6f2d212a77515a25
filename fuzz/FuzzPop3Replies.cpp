// Replies of a POP3 server, line by line, through every reading the session makes of them: the
// message count, sizes, unique ids, listing lines, the APOP time stamp and the unstuffing of
// message lines, and the capability lines the connection step watches. The same lines as an SMTP
// server's reply lines and EHLO extensions. What is read must be part of the reply and within its
// range.
#include "CurlSetup.h"
#include "FuzzSupport.h"
#include "Pop3Reply.h"
#include "SmtpReply.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

void oneLine(std::string_view line)
{
    int count = -1;
    if (pop3reply::statCount(line, count))
        FUZZ_CHECK(count >= 0);

    long bytes = -1;
    if (pop3reply::listSize(line, bytes))
        FUZZ_CHECK(bytes >= 0);
    if (pop3reply::byteCount(line, bytes))
        FUZZ_CHECK(bytes >= 0);

    std::string uid;
    if (pop3reply::uniqueId(line, uid)) {
        FUZZ_CHECK(!uid.empty() && !blank(uid.front()) && !blank(uid.back()));
        FUZZ_CHECK(line.find(uid) != std::string_view::npos);
    }

    int number = 0;
    std::string value;
    if (pop3reply::listingLine(line, number, value)) {
        FUZZ_CHECK(number >= 1);
        FUZZ_CHECK(!value.empty() && !blank(value.front()) && !blank(value.back()));
        FUZZ_CHECK(line.find(value) != std::string_view::npos);
    }

    const std::string stamp = pop3reply::apopTimestamp(line);
    if (!stamp.empty()) {
        FUZZ_CHECK(stamp.front() == '<' && stamp.back() == '>');
        FUZZ_CHECK(line.find(stamp) != std::string_view::npos);
    }

    // As a line of the capability list: only a line that says PIPELINING (in any case, blanks
    // after it) offers it.
    ServerReplies replies{ServerName{}};
    std::string received(line);
    collectServerReply(received.data(), 1, received.size(), &replies);
    if (replies.pipeliningOffered) {
        std::string_view name = line;
        while (!name.empty() && (name.back() == '\r' || name.back() == '\n'))
            name.remove_suffix(1);
        while (!name.empty() && blank(name.back()))
            name.remove_suffix(1);
        FUZZ_CHECK(name.size() == 10);
        for (size_t i = 0; i < name.size(); ++i)
            FUZZ_CHECK(std::toupper(static_cast<unsigned char>(name[i])) == "PIPELINING"[i]);
    }

    // As an SMTP reply line: a code of three digits from 200 to 599, then a blank, a dash or nothing.
    int code = 0;
    bool last = false;
    if (smtpreply::replyLine(line, code, last)) {
        FUZZ_CHECK(code >= 200 && code <= 599);
        FUZZ_CHECK(std::to_string(code) == line.substr(0, 3));
        FUZZ_CHECK(last == (line.size() == 3 || line[3] == ' '));
    }
    // As a line of an EHLO reply: only "250-PIPELINING" / "250 PIPELINING" (any case) offers it.
    if (replies.smtpPipelining) {
        std::string upper(line.substr(0, std::min<size_t>(line.size(), 14)));
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        FUZZ_CHECK(upper == "250-PIPELINING" || upper == "250 PIPELINING");
    }

    std::string data = "x";
    if (pop3reply::appendDataLine(line, data)) {
        const size_t added = data.size() - 1;
        FUZZ_CHECK(added == line.size() - (!line.empty() && line.front() == '.' ? 1 : 0));
        FUZZ_CHECK(std::string_view(data).substr(1) == line.substr(line.size() - added));
    } else {
        FUZZ_CHECK(line == "." && data == "x");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const std::string_view all(reinterpret_cast<const char*>(bytes), size);
    size_t start = 0;
    while (start <= all.size()) {
        size_t nl = all.find('\n', start);
        if (nl == std::string_view::npos)
            nl = all.size();
        std::string_view line = all.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        oneLine(line);
        start = nl + 1;
    }
    return 0;
}
