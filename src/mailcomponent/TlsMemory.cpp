/*
 * Keeps, in one file whose path setFile names, the plain server names that once offered TLS, and
 * answers whether a given name is among them. Each call reads and parses the whole file under one
 * mutex, so required and remember always see the same path, and a remember's read, insert and
 * rewrite run as one step for callers in this process. parse turns each usable line back into
 * line()'s form, so lookups compare one normalized spelling, and writeAll replaces the file
 * through a temporary file renamed over it.
 */
#include "TlsMemory.h"

#include "MimeText.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace tlsmemory {
namespace {

// Guards g_path and every read and rewrite of the file.
std::mutex g_lock;
std::string g_path;

// A settings file of a few lines: anything much bigger is not this file.
constexpr std::streamsize kMaxFileBytes = 256 * 1024;

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    // At most kMaxFileBytes are read, and a longer file's tail is ignored; a missing file gives
    // empty text, which parses to no names.
    std::string text(static_cast<size_t>(kMaxFileBytes), '\0');
    in.read(text.data(), kMaxFileBytes);
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

bool writeAll(const std::string& path, const std::string& text)
{
    const std::string temp = path + ".new";
    // The new text goes to path + ".new" (owner-only, not through a symbolic link at that name),
    // so the old file stays whole until the rename.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero or failed write leaves done short, which makes written false below.
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    const bool written = done == text.size() && ::fsync(fd) == 0;
    // On any failure the temporary file is removed and the original is left as it was.
    if (::close(fd) != 0 || !written || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    // The rename reaches the disk with the folder.
    const size_t slash = path.find_last_of('/');
    // "a/b/c" gives "a/b", "/c" gives "/", and "c" gives ".".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

} // namespace

std::string line(const ServerName& server, bool smtp)
{
    // The host is lower-cased, so host "MX1" on port 587 gives "SMTP=mx1:587" whatever case the
    // user typed.
    return std::string(smtp ? "SMTP=" : "POP3=") + mimetext::lower(server.host) + ":" + std::to_string(server.port);
}

std::set<std::string> parse(std::string_view text)
{
    std::set<std::string> names;
    size_t start = 0;
    // Reading stops once kMaxNames distinct names are held.
    while (start < text.size() && names.size() < kMaxNames) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view l = text.substr(start, end - start);
        start = end + 1;
        if (!l.empty() && l.back() == '\r')
            l.remove_suffix(1);
        const bool pop3 = l.substr(0, 5) == "POP3=";
        if (!pop3 && l.substr(0, 5) != "SMTP=")
            continue;
        ServerName name;
        // Only names that parse as plain are kept, re-rendered by line, so two spellings differing
        // in case collapse to one entry.
        if (parseServerName(l.substr(5), !pop3, name) && name.tls == ServerName::Tls::None)
            names.insert(line(name, !pop3));
    }
    return names;
}

void setFile(const std::string& path)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_path = path;
}

bool required(const ServerName& server, bool smtp)
{
    std::lock_guard<std::mutex> g(g_lock);
    // Without a file, or for a name that already asks for TLS, nothing is required.
    if (g_path.empty() || server.tls != ServerName::Tls::None)
        return false;
    return parse(readAll(g_path)).count(line(server, smtp)) > 0;
}

bool remember(const ServerName& server, bool smtp)
{
    std::lock_guard<std::mutex> g(g_lock);
    // True means nothing had to be written: no file, a TLS name, or (below) a name already kept.
    if (g_path.empty() || server.tls != ServerName::Tls::None)
        return true;
    std::set<std::string> names = parse(readAll(g_path));
    if (!names.insert(line(server, smtp)).second)
        return true;
    std::string text;
    // The set's order makes the rewritten file sorted, one CR LF ended line per name.
    for (const std::string& name : names)
        text += name + "\r\n";
    return writeAll(g_path, text);
}

} // namespace tlsmemory
