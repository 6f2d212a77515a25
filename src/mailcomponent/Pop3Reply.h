#pragma once
// The parts of a POP3 server's replies the session uses, read from the text as it came. A server
// is not trusted: every number is checked for its range, and what cannot be read is reported as
// such instead of being guessed.
#include <string>
#include <string_view>

namespace pop3reply {

// STAT: "+OK count size". The count of waiting messages.
bool statCount(std::string_view reply, int& count);

// LIST n: "+OK n size". The message's size in bytes.
bool listSize(std::string_view reply, long& bytes);

// A size as a LIST listing gives it: "123".
bool byteCount(std::string_view value, long& bytes);

// UIDL n: "+OK n uid". The unique id (its trailing blanks dropped).
bool uniqueId(std::string_view reply, std::string& uid);

// One line of a LIST or UIDL listing: "n value". Lines without a usable number or value are
// not used.
bool listingLine(std::string_view line, int& number, std::string& value);

// The "<...>" time stamp of a greeting that offers APOP, or empty when there is none.
std::string apopTimestamp(std::string_view greeting);

// One line of a multi-line reply (without its line end): false for the closing ".", otherwise
// the line with its stuffed leading dot removed appended to `out`.
bool appendDataLine(std::string_view line, std::string& out);

} // namespace pop3reply
