#pragma once
// The servers that once offered encryption (STLS / STARTTLS). A plain server name switches to
// TLS whenever the server offers it; someone on the path could strip that offer and read the
// password. So a server name that offered TLS once is kept in a small settings file, and from
// then on the component speaks to it only with TLS, sending no ID and no password otherwise.
// The file holds one line per server, "POP3=host:port" or "SMTP=host:port", CR LF ended.
#include "ServerName.h"

#include <set>
#include <string>
#include <string_view>

namespace tlsmemory {

// The file to keep the names in; empty: nothing is kept (and nothing is required).
void setFile(const std::string& path);

// True when this plain server name offered TLS before.
bool required(const ServerName& server, bool smtp);

// Keeps the server name; false when the file could not be written.
bool remember(const ServerName& server, bool smtp);

// The names a file's text holds, each as its line would say it ("POP3=host:port"); lines of
// any other form are passed over. At most kMaxNames are read.
constexpr size_t kMaxNames = 1000;
std::set<std::string> parse(std::string_view text);
std::string line(const ServerName& server, bool smtp);

} // namespace tlsmemory
