#include "MimeText.h"

#include "Cp932.h"
#include "MailCharset.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

#include <glib.h>

namespace mimetext {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string qDecode(std::string_view in)
{
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '_') {
            out += ' ';
        } else if (c == '=' && i + 2 < in.size() && hexValue(in[i + 1]) >= 0 && hexValue(in[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(in[i + 1]) * 16 + hexValue(in[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string percentDecode(std::string_view in)
{
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 2 < in.size() && hexValue(in[i + 1]) >= 0 && hexValue(in[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(in[i + 1]) * 16 + hexValue(in[i + 2]));
            i += 2;
        } else {
            out += in[i];
        }
    }
    return out;
}

std::string decodeBytes(std::string_view bytes, std::string_view charset, Target t)
{
    return t == Target::Cp932 ? mailcharset::toCp932(bytes, charset) : mailcharset::toUtf8(bytes, charset);
}

struct Segment {
    bool word = false;
    std::string charset; // lower case, language suffix removed
    std::string bytes;
};

// Finds the next occurrence of a needle (or of any of a set of characters) at or after a
// position, remembering the last answer. The encoded-word parser asks with ever larger
// positions, so the text is searched once in all rather than once for every "=?" in it (a
// header full of unclosed "=?a?B?" would otherwise take time growing with the square of its
// length).
class ForwardFinder {
public:
    ForwardFinder(std::string_view s, std::string_view needle, bool anyOf = false)
        : s_(s), needle_(needle), anyOf_(anyOf)
    {
    }
    size_t from(size_t pos)
    {
        bool reuse = known_ && pos >= asked_ && (found_ == std::string_view::npos || pos <= found_);
        if (!reuse) {
            found_ = anyOf_ ? s_.find_first_of(needle_, pos) : s_.find(needle_, pos);
            known_ = true;
        }
        asked_ = pos;
        return found_;
    }

private:
    std::string_view s_, needle_;
    bool anyOf_;
    bool known_ = false;
    size_t asked_ = 0;
    size_t found_ = std::string_view::npos;
};

struct WordScanner {
    explicit WordScanner(std::string_view text)
        : s(text), question(text, "?"), close(text, "?"), blank(text, " \t\r\n", true)
    {
    }
    std::string_view s;
    ForwardFinder question, close, blank;

    // Parses "=?charset?enc?text?=" at `pos`; on success fills `seg` and `end`. The encoded
    // text holds neither '?' nor a blank, so the word ends at the first '?' after it, which
    // must be followed by '='. Words longer than the standard's 75 characters are still read:
    // Japanese mailers send them.
    bool parse(size_t pos, Segment& seg, size_t& end)
    {
        if (s.substr(pos, 2) != "=?")
            return false;
        size_t limit = blank.from(pos);
        size_t q1 = question.from(pos + 2);
        if (q1 == std::string_view::npos || q1 + 2 >= s.size() || s[q1 + 2] != '?' || q1 > limit)
            return false;
        char enc = static_cast<char>(std::toupper(static_cast<unsigned char>(s[q1 + 1])));
        if (enc != 'B' && enc != 'Q')
            return false;
        size_t c = close.from(q1 + 3);
        if (c == std::string_view::npos || c > limit || c + 1 >= s.size() || s[c + 1] != '=')
            return false;
        std::string cs = lower(s.substr(pos + 2, q1 - pos - 2));
        if (size_t star = cs.find('*'); star != std::string::npos)
            cs.resize(star);
        if (cs.empty())
            return false;
        std::string_view text = s.substr(q1 + 3, c - q1 - 3);
        seg.word = true;
        seg.charset = cs;
        seg.bytes = enc == 'B' ? base64Decode(text) : qDecode(text);
        end = c + 2;
        return true;
    }
};

struct Param {
    std::string name; // lower case
    std::string value;
};

std::vector<Param> parseParams(std::string_view v)
{
    std::vector<Param> out;
    size_t i = 0;
    // Skip the main value, which may itself be quoted in broken mail.
    bool inQuote = false;
    for (; i < v.size(); ++i) {
        if (v[i] == '"')
            inQuote = !inQuote;
        else if (v[i] == ';' && !inQuote)
            break;
    }
    while (i < v.size()) {
        ++i; // the ';'
        while (i < v.size() && isBlank(v[i]))
            ++i;
        size_t nameStart = i;
        while (i < v.size() && v[i] != '=' && v[i] != ';')
            ++i;
        std::string name = lower(trim(v.substr(nameStart, i - nameStart)));
        if (i >= v.size() || v[i] == ';') {
            continue;
        }
        ++i; // '='
        while (i < v.size() && (v[i] == ' ' || v[i] == '\t' || v[i] == '\r' || v[i] == '\n'))
            ++i;
        std::string value;
        if (i < v.size() && v[i] == '"') {
            ++i;
            while (i < v.size() && v[i] != '"') {
                if (v[i] == '\\' && i + 1 < v.size())
                    ++i;
                value += v[i++];
            }
            if (i < v.size())
                ++i; // closing quote
            while (i < v.size() && v[i] != ';')
                ++i;
        } else {
            size_t start = i;
            while (i < v.size() && v[i] != ';')
                ++i;
            value = trim(v.substr(start, i - start));
        }
        if (!name.empty())
            out.push_back({name, value});
    }
    return out;
}

// How many raw bytes a base64 encoded word of at most `width` characters carries, with
// `overhead` characters of "=?charset?B?" and "?=".
size_t wordCapacity(size_t width, size_t overhead)
{
    return width > overhead + 4 ? (width - overhead) / 4 * 3 : 3;
}

void appendWord(std::string& out, std::string_view charsetName, std::string_view raw)
{
    if (!out.empty())
        out += "\n ";
    out += "=?";
    out += charsetName;
    out += "?B?";
    out += base64Encode(raw);
    out += "?=";
}

bool isWsp(char c) { return c == ' ' || c == '\t'; }

} // namespace

std::string lower(std::string_view s)
{
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return r;
}

std::string trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return std::string(s.substr(b, e - b));
}

bool findHeaderEnd(std::string_view raw, size_t& headerSize, size_t& bodyStart)
{
    size_t pos = 0;
    while (pos < raw.size()) {
        size_t nl = raw.find('\n', pos);
        if (nl == std::string_view::npos)
            break;
        std::string_view line = raw.substr(pos, nl - pos);
        if (line.empty() || line == "\r") {
            headerSize = pos;
            bodyStart = nl + 1;
            return true;
        }
        pos = nl + 1;
    }
    headerSize = raw.size();
    bodyStart = raw.size();
    return false;
}

bool splitMessage(std::string_view raw, std::string& header, std::string& body)
{
    size_t headerSize = 0, bodyStart = 0;
    const bool found = findHeaderEnd(raw, headerSize, bodyStart);
    header.assign(raw.substr(0, headerSize));
    body.assign(raw.substr(bodyStart));
    return found;
}

namespace {

// A line that begins a header field: a name of printable characters, then a colon.
bool startsField(std::string_view line)
{
    size_t i = 0;
    while (i < line.size() && line[i] > ' ' && line[i] < 0x7F && line[i] != ':')
        ++i;
    return i > 0 && i < line.size() && line[i] == ':';
}

} // namespace

bool boundHeaderFields(std::string_view raw, size_t limit, std::string& out)
{
    bool cut = false;
    std::string bounded;
    size_t copied = 0; // raw before this is in `bounded` (or was left out)
    size_t fieldStart = std::string_view::npos;
    size_t budget = limit; // for the fields longer than a line, together
    // Ends the field that began at fieldStart where the line at `end` begins.
    auto endField = [&](size_t end) {
        if (fieldStart == std::string_view::npos)
            return;
        const size_t length = end - fieldStart;
        if (length <= kHeaderLongField)
            return;
        const size_t allowed = std::min(length, std::max(budget, kHeaderLongField));
        budget -= std::min(budget, allowed);
        if (allowed == length)
            return;
        if (!cut) {
            cut = true;
            bounded.reserve(raw.size());
        }
        // The field's whole lines within what it may have; a first line longer is cut.
        const std::string_view field = raw.substr(fieldStart, length);
        size_t keep = field.rfind('\n', allowed - 1);
        keep = keep == std::string_view::npos ? allowed : keep + 1;
        bounded.append(raw, copied, fieldStart + keep - copied);
        if (bounded.back() != '\n')
            bounded += "\r\n";
        copied = end;
    };
    // Only header blocks are looked at: the message's own, a part's (after a line that may be a
    // boundary) and a forwarded message's (after the header of a message/... part). The text of
    // the body is left as it is.
    bool inHeader = true;
    bool forwards = false; // the header block names a message/... type: a header follows it
    for (size_t pos = 0; pos < raw.size();) {
        const size_t nl = raw.find('\n', pos);
        const size_t next = nl == std::string_view::npos ? raw.size() : nl + 1;
        const std::string_view line = raw.substr(pos, next - pos);
        if (!inHeader) {
            if (line.substr(0, 2) == "--") {
                inHeader = true;
                forwards = false;
            }
            pos = next;
            continue;
        }
        const bool continuation = !line.empty() && (line[0] == ' ' || line[0] == '\t');
        if (!continuation) {
            endField(pos);
            fieldStart = startsField(line) ? pos : std::string_view::npos;
            if (line == "\r\n" || line == "\n" || line == "\r") {
                inHeader = forwards; // the header ends; a forwarded message's begins
                forwards = false;
            } else if (fieldStart != std::string_view::npos && line.size() > 13
                       && lower(line.substr(0, 13)) == "content-type:"
                       && lower(line.substr(0, std::min<size_t>(line.size(), 200))).find("message/") != std::string::npos) {
                forwards = true;
            }
        }
        pos = next;
    }
    endField(raw.size());
    if (!cut)
        return false;
    bounded.append(raw, copied, std::string_view::npos);
    out = std::move(bounded);
    return true;
}

std::string headerField(std::string_view header, std::string_view name, bool* found)
{
    if (found)
        *found = false;
    size_t pos = 0;
    while (pos < header.size()) {
        size_t nl = header.find('\n', pos);
        size_t end = nl == std::string_view::npos ? header.size() : nl;
        std::string_view line = header.substr(pos, end - pos);
        size_t colon = line.find(':');
        if (colon != std::string_view::npos && colon == name.size() && lower(line.substr(0, colon)) == lower(name)) {
            std::string value(line.substr(colon + 1));
            // Continuation lines begin with a blank.
            size_t next = end + 1;
            while (next < header.size() && (header[next] == ' ' || header[next] == '\t')) {
                size_t nl2 = header.find('\n', next);
                size_t end2 = nl2 == std::string_view::npos ? header.size() : nl2;
                value += header.substr(next, end2 - next);
                next = end2 + 1;
            }
            std::string unfolded;
            for (char c : value)
                if (c != '\r' && c != '\n')
                    unfolded += c;
            if (found)
                *found = true;
            return trim(unfolded);
        }
        if (nl == std::string_view::npos)
            break;
        pos = nl + 1;
    }
    return {};
}

std::string decodeWords(std::string_view s, Target t)
{
    std::vector<Segment> segs;
    std::string literal;
    WordScanner scanner(s);
    size_t i = 0;
    while (i < s.size()) {
        Segment seg;
        size_t end = 0;
        if (s[i] == '=' && scanner.parse(i, seg, end)) {
            if (!literal.empty()) {
                segs.push_back({false, {}, literal});
                literal.clear();
            }
            segs.push_back(std::move(seg));
            i = end;
        } else {
            literal += s[i++];
        }
    }
    if (!literal.empty())
        segs.push_back({false, {}, literal});

    // Blanks between two encoded words vanish; adjacent words in one charset are joined as
    // bytes, so characters split across words and base64 padding in the middle both survive.
    std::vector<Segment> merged;
    for (size_t k = 0; k < segs.size(); ++k) {
        Segment& cur = segs[k];
        if (!cur.word && k > 0 && k + 1 < segs.size() && segs[k - 1].word && segs[k + 1].word
            && trim(cur.bytes).empty())
            continue;
        if (cur.word && !merged.empty() && merged.back().word && merged.back().charset == cur.charset) {
            merged.back().bytes += cur.bytes;
            continue;
        }
        merged.push_back(std::move(cur));
    }
    std::string out;
    for (const Segment& seg : merged)
        out += decodeBytes(seg.bytes, seg.word ? seg.charset : std::string(), t);
    // A NUL or other control character an encoded word carried is marked, not kept: a text
    // ends at its first NUL for many of its readers.
    return t == Target::Cp932 ? mailcharset::replaceControls(std::move(out)) : out;
}

std::string mainValue(std::string_view value)
{
    size_t semi = value.find(';');
    std::string v = lower(trim(value.substr(0, semi)));
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        v = v.substr(1, v.size() - 2);
    return v;
}

std::string parameter(std::string_view value, std::string_view name, bool* found)
{
    if (found)
        *found = false;
    std::vector<Param> params = parseParams(value);
    std::string key = lower(name);

    // name*=charset'lang'%xx
    for (const Param& p : params) {
        if (p.name == key + "*") {
            std::string v = p.value;
            size_t q1 = v.find('\'');
            size_t q2 = q1 == std::string::npos ? std::string::npos : v.find('\'', q1 + 1);
            std::string charset = q2 == std::string::npos ? std::string() : v.substr(0, q1);
            std::string data = q2 == std::string::npos ? v : v.substr(q2 + 1);
            if (found)
                *found = true;
            return mailcharset::toUtf8(percentDecode(data), charset);
        }
    }
    // name*0, name*1*, ...: join every piece in order, then decode once.
    std::map<int, const Param*> pieces;
    for (const Param& p : params) {
        if (p.name.size() > key.size() + 1 && p.name.compare(0, key.size() + 1, key + "*") == 0) {
            std::string num = p.name.substr(key.size() + 1);
            bool ext = !num.empty() && num.back() == '*';
            if (ext)
                num.pop_back();
            if (num.empty() || !std::all_of(num.begin(), num.end(), ::isdigit) || num.size() > 4)
                continue;
            pieces.emplace(std::stoi(num), &p);
        }
    }
    if (!pieces.empty()) {
        std::string charset, bytes;
        bool anyExtended = false;
        for (auto& [n, p] : pieces) {
            bool ext = p->name.back() == '*';
            std::string v = p->value;
            if (ext) {
                anyExtended = true;
                if (n == 0) {
                    size_t q1 = v.find('\'');
                    size_t q2 = q1 == std::string::npos ? std::string::npos : v.find('\'', q1 + 1);
                    if (q2 != std::string::npos) {
                        charset = v.substr(0, q1);
                        v = v.substr(q2 + 1);
                    }
                }
                bytes += percentDecode(v);
            } else {
                bytes += v;
            }
        }
        if (found)
            *found = true;
        if (anyExtended)
            return mailcharset::toUtf8(bytes, charset);
        return decodeWords(bytes, Target::Utf8);
    }
    for (const Param& p : params) {
        if (p.name == key) {
            if (found)
                *found = true;
            return decodeWords(p.value, Target::Utf8);
        }
    }
    return {};
}

std::string base64Decode(std::string_view in)
{
    // Blanks, stray bytes and padding are dropped and the padding put back where the text
    // ends, so that a word padded in the middle or not at all gives every whole byte it holds.
    std::string text;
    text.reserve(in.size() + 3);
    for (char c : in)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/')
            text += c;
    if (text.size() % 4 == 1)
        text.pop_back(); // six bits make no byte
    text.append((4 - text.size() % 4) % 4, '=');
    gsize length = 0;
    guchar* bytes = g_base64_decode(text.c_str(), &length);
    std::string out(reinterpret_cast<const char*>(bytes), length);
    g_free(bytes);
    return out;
}

std::string base64Encode(std::string_view in)
{
    gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(in.data()), in.size());
    std::string out(text);
    g_free(text);
    return out;
}

std::string headerSafe(std::string_view cp932)
{
    std::string out;
    out.reserve(cp932.size());
    for (size_t i = 0; i < cp932.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(cp932[i]);
        if (c == '\r' || c == '\n') {
            // A line break of the user's text (CR LF, CR or LF) becomes one blank, as when a
            // folded line is unfolded.
            if (c == '\r' && i + 1 < cp932.size() && cp932[i + 1] == '\n')
                ++i;
            out += ' ';
        } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
            continue; // NUL, ESC, SO, SI and the like have no place in a header
        } else if (cp932::isLeadByte(c)) {
            // A double-byte character is kept whole; a lead byte without its trail byte is no
            // character and is dropped (it would otherwise pair with whatever follows).
            const unsigned char t = i + 1 < cp932.size() ? static_cast<unsigned char>(cp932[i + 1]) : 0;
            if (cp932::isTrailByte(t)) {
                out += static_cast<char>(c);
                out += static_cast<char>(t);
                ++i;
            }
        } else if (c < 0x80 || (c >= 0xA1 && c <= 0xDF)) {
            out += static_cast<char>(c); // ASCII and half-width katakana
        }
        // 0x80, 0xA0 and 0xFD to 0xFF are no characters of CP932.
    }
    return out;
}

std::string encodeWords(std::string_view cp932, size_t used)
{
    const std::string text = headerSafe(cp932);
    std::string out;
    // The first word shares its line with what stands before it; every later word begins a
    // line of its own after one blank.
    // (A caller that has used nearly the whole line still gets a word of some use.)
    size_t width = std::min(kEncodedWordMax, kHeaderLineMax - std::min(used, kHeaderLineMax - 24));
    if (mailcharset::fitsJisX0208(text)) {
        static constexpr std::string_view kCharset = "ISO-2022-JP";
        std::string chunk;
        for (size_t i = 0; i < text.size();) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            const size_t n = cp932::isLeadByte(c) && i + 1 < text.size() ? 2 : 1;
            std::string candidate = chunk + text.substr(i, n);
            if (!chunk.empty() && mailcharset::cp932ToIso2022Jp(candidate).size() > wordCapacity(width, kCharset.size() + 7)) {
                appendWord(out, kCharset, mailcharset::cp932ToIso2022Jp(chunk));
                chunk.clear();
                width = kEncodedWordMax;
                continue;
            }
            chunk = std::move(candidate);
            i += n;
        }
        if (!chunk.empty())
            appendWord(out, kCharset, mailcharset::cp932ToIso2022Jp(chunk));
        return out;
    }
    static constexpr std::string_view kCharset = "UTF-8";
    const std::string utf8 = mailcharset::cp932ToUtf8(text);
    std::string chunk;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        const size_t n = std::min(utf8.size() - i, cp932::utf8Length(c));
        if (!chunk.empty() && chunk.size() + n > wordCapacity(width, kCharset.size() + 7)) {
            appendWord(out, kCharset, chunk);
            chunk.clear();
            width = kEncodedWordMax;
        }
        chunk += utf8.substr(i, n);
        i += n;
    }
    if (!chunk.empty())
        appendWord(out, kCharset, chunk);
    return out;
}

std::string foldText(std::string_view cp932, size_t used)
{
    const std::string text = headerSafe(cp932);
    if (text.empty())
        return " ";
    // Plain ASCII is folded at its blanks, which keeps it readable and unfolds to the very
    // same text. It is encoded instead when a word would not fit on its line (the first one
    // beside the field name, any other on a line of its own), or when it would read as an
    // encoded word.
    bool plain = mailcharset::isAscii(text) && text.find("=?") == std::string::npos;
    std::vector<std::string> units; // blanks before a word, then the word
    if (plain) {
        size_t i = 0;
        while (i < text.size()) {
            size_t start = i;
            while (i < text.size() && isWsp(text[i]))
                ++i;
            while (i < text.size() && !isWsp(text[i]))
                ++i;
            units.push_back(text.substr(start, i - start));
            // The first word shares its line with the field name; any later one may begin a
            // line of its own.
            const size_t room = units.size() == 1 ? kHeaderLineMax - std::min(kHeaderLineMax, used + 1) : kHeaderLineMax - 1;
            if (units.back().size() > room) {
                plain = false;
                break;
            }
        }
    }
    if (!plain)
        return " " + encodeWords(text, used + 1);
    std::string out = " ";
    size_t line = used + 1;
    for (size_t k = 0; k < units.size(); ++k) {
        const std::string& u = units[k];
        // A fold goes before a blank; the first unit follows the field's own blank.
        if (k > 0 && line + u.size() > kHeaderLineMax) {
            out += '\n';
            line = 0;
        }
        out += u;
        line += u.size();
    }
    return out;
}

} // namespace mimetext
