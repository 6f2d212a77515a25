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
    std::string type; // the content type, from the shared MIME database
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

// The files of an attachment list (full paths joined by commas; see AttachmentList.h for how a
// path with a comma of its own stays whole). Result: MAIL_OK, or MAIL_ERR_FILE (missing,
// folder, unreadable) or MAIL_ERR_TOO_LARGE (more than the limit in all), with the error text
// set naming the file; nothing is read then.
int readAttachments(const std::string& list, std::vector<FileAttachment>& out);

// The message as it goes onto the wire, CR LF throughout. `from` must be plausible; subject
// and body are CP932 as typed (any line breaks, any control characters).
std::string buildMessage(const std::string& from, const std::vector<Recipient>& to, const std::string& subject,
                         const std::string& body, const std::vector<FileAttachment>& files);

// A stored message written out again for other mail programs (an export). fromUtf8, subjectUtf8
// and textUtf8 are the stored texts in UTF-8; date is the Date field as stored, kept as it is
// when it is printable ASCII (left out otherwise); messageId is the id without its angle
// brackets. The text goes as a UTF-8 text/plain part in base64 with CR LF line ends, the files
// as in buildMessage. Any line break or control character in the header texts becomes a blank.
// senderAddress receives the sender's bare address (empty when the text names none) and
// seconds the Date field as seconds since 1970 (-1 when it cannot be read).
std::string buildStoredMessage(const std::string& fromUtf8, const std::string& subjectUtf8, const std::string& date,
                               const std::string& messageId, const std::string& textUtf8,
                               const std::vector<FileAttachment>& files, std::string* senderAddress = nullptr,
                               long long* seconds = nullptr);

} // namespace outgoing
