#pragma once
// Server names as the user types them: "host", "host:port" (plain, as always),
// "pop3s://host[:port]" / "smtps://host[:port]" (TLS from the first byte) and
// "pop3+starttls://host[:port]" / "smtp+starttls://host[:port]" (STARTTLS, which must succeed).
#include <string>
#include <string_view>

struct ServerName {
    enum class Tls { None, Implicit, StartTls };
    std::string host;
    int port = 0;
    Tls tls = Tls::None;

    // "pop3://host:port/" and the like, for libcurl.
    std::string url(bool smtp) const;
    // host:port for messages.
    std::string display() const;
};

// False when the text is not a server name for the protocol (an empty text, a scheme of the
// other protocol, a port out of range, blanks inside the host).
bool parseServerName(std::string_view text, bool smtp, ServerName& out);
