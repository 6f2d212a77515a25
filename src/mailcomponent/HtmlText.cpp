#include "HtmlText.h"

#include "MimeText.h"

#include <cctype>
#include <cstdlib>

namespace {

void appendUtf8(std::string& out, unsigned long cp)
{
    if (cp == 0 || cp > 0x10FFFF)
        return;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool entity(std::string_view s, size_t& i, std::string& out)
{
    // An entity name is short: look for its ';' only within reach, so that a text full of
    // bare '&' is not searched to its end once for each of them.
    size_t semi = s.substr(i, 11).find(';');
    if (semi == std::string_view::npos)
        return false;
    semi += i;
    std::string name(s.substr(i + 1, semi - i - 1));
    if (!name.empty() && name[0] == '#') {
        unsigned long cp = (name.size() > 1 && (name[1] == 'x' || name[1] == 'X'))
            ? std::strtoul(name.c_str() + 2, nullptr, 16)
            : std::strtoul(name.c_str() + 1, nullptr, 10);
        // A line break or tab written as a number is a blank like any other; other control
        // characters and lone surrogate halves are not text at all.
        if (cp == '\t' || cp == '\n' || cp == '\r' || cp == '\f')
            out += ' ';
        else if (cp >= 0x20 && !(cp >= 0x7F && cp <= 0x9F) && !(cp >= 0xD800 && cp <= 0xDFFF))
            appendUtf8(out, cp);
    } else if (name == "amp") {
        out += '&';
    } else if (name == "lt") {
        out += '<';
    } else if (name == "gt") {
        out += '>';
    } else if (name == "quot") {
        out += '"';
    } else if (name == "apos") {
        out += '\'';
    } else if (name == "nbsp") {
        out += ' ';
    } else if (name == "copy") {
        appendUtf8(out, 0xA9);
    } else if (name == "yen") {
        appendUtf8(out, 0xA5);
    } else {
        return false;
    }
    i = semi + 1;
    return true;
}

// The position of `needle` (lower case ASCII) at or after `from`, compared without regard to
// case; npos when missing.
size_t findNoCase(std::string_view h, std::string_view needle, size_t from)
{
    for (size_t i = from; i + needle.size() <= h.size(); ++i) {
        size_t k = 0;
        while (k < needle.size() && std::tolower(static_cast<unsigned char>(h[i + k])) == needle[k])
            ++k;
        if (k == needle.size())
            return i;
    }
    return std::string_view::npos;
}

} // namespace

std::string htmlMetaCharset(std::string_view html)
{
    std::string l = mimetext::lower(html.substr(0, 4096));
    size_t p = l.find("charset=");
    if (p == std::string::npos)
        return {};
    p += 8;
    while (p < l.size() && (l[p] == '"' || l[p] == '\''))
        ++p;
    size_t e = p;
    while (e < l.size() && (std::isalnum(static_cast<unsigned char>(l[e])) || l[e] == '-' || l[e] == '_'))
        ++e;
    return l.substr(p, e - p);
}

std::string htmlToText(std::string_view h)
{
    std::string out;
    bool space = false;
    auto newline = [&] {
        while (!out.empty() && out.back() == ' ')
            out.pop_back();
        out += '\n';
        space = false;
    };
    for (size_t i = 0; i < h.size();) {
        char c = h[i];
        if (h.substr(i, 4) == "<!--") {
            size_t end = h.find("-->", i + 4);
            i = end == std::string_view::npos ? h.size() : end + 3;
            continue;
        }
        if (c == '<') {
            size_t close = h.find('>', i);
            if (close == std::string_view::npos)
                break;
            std::string name;
            for (size_t k = i + 1; k < close && name.size() < 16; ++k) {
                unsigned char t = static_cast<unsigned char>(h[k]);
                if (std::isalnum(t) || t == '/' || t == '!')
                    name += static_cast<char>(std::tolower(t));
                else
                    break;
            }
            i = close + 1;
            if (name == "script" || name == "style" || name == "head" || name == "title") {
                // Skipped up to its end tag; the search goes on from there, so every byte is
                // looked at about once however many of these the page holds.
                size_t end = findNoCase(h, "</" + name, i);
                i = end == std::string_view::npos ? h.size() : end;
                continue;
            }
            if (name == "br" || name == "br/" || name == "/p" || name == "/div" || name == "/tr" || name == "li"
                || name == "/h1" || name == "/h2" || name == "/h3" || name == "/h4" || name == "/table"
                || name == "p" || name == "div" || name == "hr" || name == "/li" || name == "/blockquote")
                newline();
            else if (name == "td" || name == "th")
                space = true;
            continue;
        }
        if (c == '&') {
            // A blank before an entity separates it from the word before ("Hello &amp; world").
            size_t before = out.size();
            bool pending = space && !out.empty() && out.back() != '\n';
            if (entity(h, i, out)) {
                if (pending)
                    out.insert(before, 1, ' ');
                space = false;
                continue;
            }
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            space = true;
            ++i;
            continue;
        }
        if (space && !out.empty() && out.back() != '\n')
            out += ' ';
        space = false;
        out += c;
        ++i;
    }
    // At most one empty line in a row; no blank lines at the ends.
    std::string tidy;
    int newlines = 0;
    for (char c : out) {
        if (c == '\n') {
            if (++newlines > 2)
                continue;
        } else {
            newlines = 0;
        }
        tidy += c;
    }
    size_t b = tidy.find_first_not_of('\n');
    size_t e = tidy.find_last_not_of('\n');
    return b == std::string::npos ? std::string() : tidy.substr(b, e - b + 1);
}
