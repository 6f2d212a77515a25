#pragma once
// Reads a whole Internet message into what the program keeps of it: the readable text in CP932
// and the attachments, decoded, with their names.
#include <string>
#include <string_view>
#include <vector>

struct MailAttachment {
    std::string name; // UTF-8, as the mail names it (not yet made safe for the disk)
    std::string bytes;
};

struct MessageContent {
    std::string text; // CP932, CR LF line ends
    std::vector<MailAttachment> attachments;
};

// Parses `raw` (header, empty line, body). Never fails: what cannot be parsed as MIME is
// taken as plain text.
MessageContent readMessage(std::string_view raw);

// CR, LF and CR LF line ends to CR LF.
std::string toCrLf(std::string_view text);
