#pragma once
// The message the program sends, built from what the user typed: the To text parsed into
// recipients, the attachments read, and the whole message written out (GMime) with its header
// made safe and folded, and its text body in CR LF. No network here: sending is MailSmtp's.
#include <string>
#include <vector>

namespace outgoing {

struct Recipient {
    std::string name; // CP932, may be empty; no line breaks or control characters
    std::string address;
};

struct FileAttachment {
    std::string name; // UTF-8, as the file is announced
    std::string bytes;
};

// An address as it may go into an envelope and a header: an '@', and no blanks, controls,
// non-ASCII bytes or address punctuation.
bool plausibleAddress(const std::string& address);

// The recipients of a To text (CP932): "addr", "name<addr>" or "\"name\" <addr>", separated by
// commas; a comma separates only once an address has been reached, so a name may hold commas.
// Names are made fit for a header. Result: MAIL_OK, or MAIL_ERR_ARGUMENT with the error text
// set when an address is not plausible or there is none.
int parseRecipients(const std::string& to, std::vector<Recipient>& out);

// The files of an attachment list (paths separated by commas). Result: MAIL_OK, or
// MAIL_ERR_FILE with the error text set when one cannot be read.
int readAttachments(const std::string& list, std::vector<FileAttachment>& out);

// The message as it goes onto the wire, CR LF throughout. `from` must be plausible; subject
// and body are CP932 as typed (any line breaks, any control characters).
std::string buildMessage(const std::string& from, const std::vector<Recipient>& to, const std::string& subject,
                         const std::string& body, const std::vector<FileAttachment>& files);

} // namespace outgoing
