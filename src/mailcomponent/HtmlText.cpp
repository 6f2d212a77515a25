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
    size_t semi = s.find(';', i);
    if (semi == std::string_view::npos || semi - i > 10)
        return false;
    std::string name(s.substr(i + 1, semi - i - 1));
    if (!name.empty() && name[0] == '#') {
        unsigned long cp = (name.size() > 1 && (name[1] == 'x' || name[1] == 'X'))
            ? std::strtoul(name.c_str() + 2, nullptr, 16)
            : std::strtoul(name.c_str() + 1, nullptr, 10);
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
            std::string tag = mimetext::lower(h.substr(i + 1, close - i - 1));
            std::string name;
            for (char t : tag) {
                if (std::isalnum(static_cast<unsigned char>(t)) || t == '/' || t == '!')
                    name += t;
                else
                    break;
            }
            i = close + 1;
            if (name == "script" || name == "style" || name == "head" || name == "title") {
                size_t end = mimetext::lower(h.substr(i)).find("</" + name);
                i = end == std::string::npos ? h.size() : i + end;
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
        if (c == '&' && entity(h, i, out)) {
            space = false;
            continue;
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
