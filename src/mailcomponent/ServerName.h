#pragma once
// Server names as the user types them: "host", "host:port" (TLS through STARTTLS / STLS whenever
// the server offers it, and always once it has offered it), "pop3://host[:port]" /
// "smtp://host[:port]" (plain text, as the user asks),
// "pop3s://host[:port]" / "smtps://host[:port]" (TLS from the first byte) and
// "pop3+starttls://host[:port]" / "smtp+starttls://host[:port]" (STARTTLS, which must succeed).
#include <string>
#include <string_view>

struct ServerName {
    // None: a name without a scheme; Plain: "pop3://" / "smtp://".
    enum class Tls { None, Plain, Implicit, StartTls };
    std::string host;
    int port = 0;
    Tls tls = Tls::None;
    // STARTTLS is required because this server name offered it before (see TlsMemory.h).
    bool tlsRemembered = false;

    // "pop3://host:port/" and the like, for libcurl.
    std::string url(bool smtp) const;
    // host:port for messages.
    std::string display() const;
};

// False when the text is not a server name for the protocol (an empty text, a scheme of the
// other protocol, a port out of range, blanks inside the host).
bool parseServerName(std::string_view text, bool smtp, ServerName& out);
