#include "Pop3Reply.h"

#include <charconv>

namespace pop3reply {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

void skipBlanks(std::string_view& s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
}

// A decimal number at the start of `s` (after blanks), within its type's range; `s` is left
// after it.
template <class T>
bool number(std::string_view& s, T& value)
{
    skipBlanks(s);
    if (s.empty() || s.front() < '0' || s.front() > '9')
        return false;
    T v{};
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc())
        return false; // out of range
    s.remove_prefix(static_cast<size_t>(end - s.data()));
    value = v;
    return true;
}

// The text after "+OK", or false when the reply is not a positive one.
bool afterOk(std::string_view reply, std::string_view& rest)
{
    if (reply.substr(0, 3) != "+OK")
        return false;
    rest = reply.substr(3);
    return true;
}

std::string withoutTrailingBlanks(std::string_view s)
{
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

} // namespace

bool statCount(std::string_view reply, int& count)
{
    std::string_view rest;
    return afterOk(reply, rest) && number(rest, count);
}

bool listSize(std::string_view reply, long& bytes)
{
    std::string_view rest;
    int n = 0;
    return afterOk(reply, rest) && number(rest, n) && number(rest, bytes);
}

bool byteCount(std::string_view value, long& bytes)
{
    return number(value, bytes);
}

namespace {

// "n value": a message number, blanks, and a value (its trailing blanks dropped) that is not empty.
bool numberAndValue(std::string_view s, int& n, std::string& value)
{
    int read = 0;
    if (!number(s, read) || s.empty() || !isBlank(s.front()))
        return false;
    skipBlanks(s);
    std::string v = withoutTrailingBlanks(s);
    if (v.empty())
        return false;
    n = read;
    value = std::move(v);
    return true;
}

} // namespace

bool uniqueId(std::string_view reply, std::string& uid)
{
    std::string_view rest;
    int n = 0;
    return afterOk(reply, rest) && numberAndValue(rest, n, uid);
}

bool listingLine(std::string_view line, int& number_, std::string& value)
{
    int n = 0;
    std::string v;
    if (!numberAndValue(line, n, v) || n < 1)
        return false;
    number_ = n;
    value = std::move(v);
    return true;
}

std::string apopTimestamp(std::string_view greeting)
{
    const size_t lt = greeting.find('<');
    if (lt == std::string_view::npos)
        return {};
    const size_t gt = greeting.find('>', lt);
    if (gt == std::string_view::npos)
        return {};
    return std::string(greeting.substr(lt, gt - lt + 1));
}

bool appendDataLine(std::string_view line, std::string& out)
{
    if (line == ".")
        return false;
    if (!line.empty() && line.front() == '.')
        line.remove_prefix(1);
    out.append(line);
    return true;
}

} // namespace pop3reply
