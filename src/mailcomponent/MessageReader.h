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
    // True when the message holds more parts than one message may expand (kMaxMessageParts):
    // only the first ones were read.
    bool tooManyParts = false;
    // True when header fields were too long (mimetext::boundHeaderFields): the message was read
    // with them cut.
    bool headerCut = false;
};

// The most parts (attachments, text parts, nested messages) that one message is expanded
// into. A real message holds a handful; a message made of thousands of tiny parts would
// otherwise cost time and memory out of all proportion to its size.
inline constexpr size_t kMaxMessageParts = 1000;

// Parses `raw` (header, empty line, body). Never fails: what cannot be parsed as MIME is
// taken as plain text. A text part is body text when it is the whole message or is shown
// inline, even when it carries a file name; a forwarded message (message/rfc822) adds its
// text, under its sender, subject and date, after the text of the message itself, and its
// attachments to the others; a delivery report is shown as text; format=flowed text is
// joined back into the lines the sender wrote.
MessageContent readMessage(std::string_view raw);

// Text sent as format=flowed (RFC 3676): soft-broken lines joined, space-stuffing removed,
// the trailing space of a soft break dropped as well with delsp=yes. CP932 or any other
// ASCII-compatible text (CP932 trail bytes are never a blank or '>'); the lines of the result
// end in "\n".
std::string unflow(std::string_view text, bool delsp);

// CR, LF and CR LF line ends to CR LF. The overload for a string given away returns that same
// string when its line ends are all CR LF already.
std::string toCrLf(std::string_view text);
std::string toCrLf(std::string&& text);
