// What the user types or pastes into a message (To, subject, body), through the To parsing and
// the building of the message that goes onto the wire. Whatever the text, the message has CR
// LF line ends only, its header holds exactly the fields the program writes (a line break in
// the text never starts a field of its own), no line passes the 998 bytes SMTP allows, the
// subject's lines stay within 78 characters, and the subject reads back as the text made fit
// for a header.
#include "FuzzSupport.h"
#include "MailCharset.h"
#include "MailComponent.h"
#include "MimeText.h"
#include "OutgoingMessage.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

// The input's parts, separated by 0xFF (never a byte of CP932 text).
std::vector<std::string> parts(const uint8_t* data, size_t size, size_t count)
{
    std::vector<std::string> out(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF && out.size() < count)
            out.emplace_back();
        else
            out.back() += static_cast<char>(data[i]);
    }
    out.resize(count);
    return out;
}

std::string settled(std::string_view cp932) { return mailcharset::utf8ToCp932(mailcharset::cp932ToUtf8(cp932)); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = MailInitializeWinSock() == 0;
    FUZZ_CHECK(started);
    const std::vector<std::string> in = parts(data, size, 3);
    const std::string &to = in[0], &subject = in[1], &body = in[2];

    std::vector<outgoing::Recipient> rcpts;
    if (outgoing::parseRecipients(to, rcpts) != MAIL_OK)
        rcpts = {{"", "someone@example.jp"}};
    for (const outgoing::Recipient& r : rcpts) {
        FUZZ_CHECK(outgoing::plausibleAddress(r.address));
        for (unsigned char c : r.name)
            FUZZ_CHECK(c >= 0x20 || c == '\t');
    }
    const std::string message = outgoing::buildMessage("sender@example.jp", rcpts, subject, body, {});

    for (size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '\n')
            FUZZ_CHECK(i > 0 && message[i - 1] == '\r');
        if (message[i] == '\r')
            FUZZ_CHECK(i + 1 < message.size() && message[i + 1] == '\n');
    }
    const size_t headerEnd = message.find("\r\n\r\n");
    FUZZ_CHECK(headerEnd != std::string::npos);

    static const char* const kFields[] = {"From",         "To",           "Subject",
                                          "Date",         "Message-Id",   "X-Mailer",
                                          "MIME-Version", "Content-Type", "Content-Transfer-Encoding"};
    std::map<std::string, int> seen;
    std::string field, subjectValue;
    size_t start = 0;
    while (start < message.size()) {
        size_t end = message.find("\r\n", start);
        if (end == std::string::npos)
            end = message.size();
        const std::string line = message.substr(start, end - start);
        FUZZ_CHECK(line.size() <= 998);
        if (start <= headerEnd) {
            if (line.front() == ' ' || line.front() == '\t') {
                FUZZ_CHECK(!field.empty()); // a continuation of the field before it
            } else {
                const size_t colon = line.find(':');
                FUZZ_CHECK(colon != std::string::npos);
                field = line.substr(0, colon);
                bool known = false;
                for (const char* f : kFields)
                    known = known || mimetext::lower(field) == mimetext::lower(f);
                FUZZ_CHECK(known);
                FUZZ_CHECK(++seen[mimetext::lower(field)] == 1);
            }
            if (mimetext::lower(field) == "subject") {
                FUZZ_CHECK(line.size() <= mimetext::kHeaderLineMax);
                subjectValue += field.size() + 1 <= line.size() && line.compare(0, field.size() + 1, field + ":") == 0
                    ? line.substr(field.size() + 1)
                    : line;
            }
        }
        start = end + 2;
    }
    FUZZ_CHECK(seen.count("to") && seen.count("subject") && seen.count("from"));

    // The subject reads back as written, once made fit for a header (blanks for line breaks,
    // no control characters, no bytes that are no character). Only text of assigned characters
    // has a reading to compare with: codes CP932 leaves unassigned never come from the program
    // (its texts are converted from Unicode).
    const std::string safe = mimetext::headerSafe(subject);
    FUZZ_CHECK(mailcharset::isValidCp932(safe));
    FUZZ_CHECK(mimetext::headerSafe(safe) == safe);
    if (settled(safe) == safe) {
        FUZZ_CHECK(!subjectValue.empty() && subjectValue.front() == ' ');
        const std::string value = subjectValue.substr(1);
        if (value.find("=?") == std::string::npos)
            FUZZ_CHECK(value == safe);
        else
            FUZZ_CHECK(mimetext::decodeWords(value, mimetext::Target::Cp932) == safe);
    }
    return 0;
}
