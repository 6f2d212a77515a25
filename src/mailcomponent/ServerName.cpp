/*
 * Turns typed text into a ServerName: an optional scheme picks the TLS mode and default port, then
 * the host (bracketed or before the last colon) and an optional port are checked; url and display
 * rebuild text from the fields.
 */
#include "ServerName.h"

#include "MimeText.h"

#include <cctype>

bool parseServerName(std::string_view text, bool smtp, ServerName& out)
{
    std::string s = mimetext::trim(text);
    out = ServerName{};
    const std::string plain = smtp ? "smtp" : "pop3";
    int defaultPort = smtp ? 25 : 110;
    // Without "://" tls stays None and the port defaults to 25 or 110.
    size_t sep = s.find("://");
    if (sep != std::string::npos) {
        std::string scheme = mimetext::lower(s.substr(0, sep));
        if (scheme == plain) {
            out.tls = ServerName::Tls::Plain;
        } else if (scheme == plain + "s") {
            out.tls = ServerName::Tls::Implicit;
            defaultPort = smtp ? 465 : 995;
        } else if (scheme == plain + "+starttls") {
            out.tls = ServerName::Tls::StartTls;
            defaultPort = smtp ? 587 : 110;
        } else {
            return false;
        }
        s = s.substr(sep + 3);
    }
    while (!s.empty() && s.back() == '/')
        s.pop_back();
    std::string host = s, port;
    // A bracketed host keeps its brackets: "[::1]:995" gives "[::1]" and "995"; "[::1]:" leaves
    // the default port.
    if (!s.empty() && s.front() == '[') {
        size_t close = s.find(']');
        if (close == std::string::npos)
            return false;
        host = s.substr(0, close + 1);
        if (close + 1 < s.size()) {
            if (s[close + 1] != ':')
                return false;
            port = s.substr(close + 2);
        }
    } else if (size_t colon = s.rfind(':'); colon != std::string::npos) {
        host = s.substr(0, colon);
        port = s.substr(colon + 1);
    }
    if (host.empty())
        return false;
    for (unsigned char c : host)
        if (c <= ' ' || c >= 0x7F || c == '/' || c == '@')
            return false;
    out.host = host;
    out.port = defaultPort;
    if (!port.empty()) {
        // At most five digits keeps stoi from overflowing; "99999" passes the digit check but
        // fails the range.
        if (port.size() > 5)
            return false;
        for (char c : port)
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return false;
        out.port = std::stoi(port);
        if (out.port < 1 || out.port > 65535)
            return false;
    }
    return true;
}

std::string ServerName::url(bool smtp) const
{
    std::string scheme = smtp ? "smtp" : "pop3";
    // Only Implicit changes the scheme; StartTls and the rest use the plain one.
    if (tls == Tls::Implicit)
        scheme += "s";
    return scheme + "://" + host + ":" + std::to_string(port) + "/";
}

std::string ServerName::display() const { return host + ":" + std::to_string(port); }
