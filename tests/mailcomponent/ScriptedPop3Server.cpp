#include "ScriptedPop3Server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool sendAll(int fd, const std::string& s)
{
    size_t off = 0;
    while (off < s.size()) {
        // MSG_NOSIGNAL makes a closed peer give an error here instead of a SIGPIPE that would end
        // the test process; the loop covers partial writes.
        ssize_t n = send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        off += static_cast<size_t>(n);
    }
    return true;
}

// Waits up to 20 s for data; false on close, error or silence.
bool readLine(int fd, std::string& line, const std::atomic<bool>& stop)
{
    line.clear();
    char c;
    while (!stop) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0)
            return false;
        if (recv(fd, &c, 1, 0) != 1)
            return false;
        // A CR just before the LF is dropped, so "RETR 1\r\n" is recorded as "RETR 1".
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return true;
        }
        line += c;
    }
    return false;
}

} // namespace

ScriptedPop3Server::ScriptedPop3Server(Script script, std::string greeting) : script_(std::move(script))
{
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listen_, 4);
    socklen_t len = sizeof a;
    // The address was zeroed, so bind asked for port 0 and the kernel chose a free one;
    // getsockname reads that choice back.
    getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // greeting is captured by value because the constructor's parameter is gone once the
    // constructor returns.
    thread_ = std::thread([this, greeting] { run(greeting); });
}

ScriptedPop3Server::~ScriptedPop3Server()
{
    stop_ = true;
    shutdown(listen_, SHUT_RDWR);
    close(listen_);
    thread_.join();
}

std::vector<std::string> ScriptedPop3Server::commands()
{
    std::lock_guard<std::mutex> g(lock_);
    std::vector<std::string> all;
    // Connections are flattened in the order they were accepted.
    for (const auto& c : commands_)
        all.insert(all.end(), c.begin(), c.end());
    return all;
}

std::vector<int> ScriptedPop3Server::waitingBehind()
{
    std::lock_guard<std::mutex> g(lock_);
    return waiting_;
}

std::vector<std::vector<std::string>> ScriptedPop3Server::connections()
{
    std::lock_guard<std::mutex> g(lock_);
    return commands_;
}

std::string ScriptedPop3Server::message(const std::string& body)
{
    return "+OK message follows\r\nFrom: fake@example.jp\r\nSubject: scripted\r\n\r\n" + body + "\r\n.\r\n";
}

ScriptedPop3Server::Answer ScriptedPop3Server::usual(const std::string& cmd)
{
    if (cmd == "CAPA")
        return {"+OK\r\nUSER\r\nUIDL\r\nTOP\r\n.\r\n"};
    if (cmd.rfind("USER", 0) == 0 || cmd.rfind("PASS", 0) == 0 || cmd.rfind("APOP", 0) == 0)
        return {"+OK\r\n"};
    if (cmd == "STAT")
        return {"+OK 1 100\r\n"};
    if (cmd == "LIST")
        return {"+OK 1 message\r\n1 100\r\n.\r\n"};
    if (cmd.rfind("LIST", 0) == 0)
        return {"+OK 1 100\r\n"};
    if (cmd == "UIDL")
        return {"+OK\r\n1 scripted-1\r\n.\r\n"};
    if (cmd.rfind("UIDL", 0) == 0)
        return {"+OK 1 scripted-1\r\n"};
    if (cmd.rfind("RETR", 0) == 0)
        return {message("hello")};
    if (cmd.rfind("DELE", 0) == 0)
        return {"+OK\r\n"};
    if (cmd == "QUIT")
        return {"+OK bye\r\n", Then::Close};
    return {"-ERR unknown command\r\n"};
}

void ScriptedPop3Server::run(const std::string& greeting)
{
    // One connection after another, until the server is destroyed.
    while (!stop_) {
        pollfd p{listen_, POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0 || stop_)
            return;
        int fd = accept(listen_, nullptr, nullptr);
        if (fd < 0)
            return;
        {
            std::lock_guard<std::mutex> g(lock_);
            // The list is added before serve so commands_.back() in serve is this connection's
            // list.
            commands_.emplace_back();
        }
        serve(fd, greeting);
        close(fd);
    }
}

void ScriptedPop3Server::serve(int fd, const std::string& greeting)
{
    // With no greeting the answer starts as Stall, so the loop never reads and the stall branch
    // below just waits for the client to close.
    bool greet = !greeting.empty();
    bool alive = greet ? sendAll(fd, greeting) : true;
    std::string line;
    Answer a{{}, greet ? Then::Continue : Then::Stall};
    while (alive && a.then == Then::Continue && readLine(fd, line, stop_)) {
        {
            std::lock_guard<std::mutex> g(lock_);
            commands_.back().push_back(line);
        }
        a = script_(line);
        // Only an empty reply with Continue means the usual answer; an empty reply with another
        // Then, such as Close, sends nothing and ends as that Then says.
        if (a.reply.empty() && a.then == Then::Continue)
            a = usual(line);
        {
            // The lines already sent behind this one, still in the socket (it is read a byte at a time).
            std::string buf(256 * 1024, '\0');
            // MSG_PEEK leaves the bytes for readLine; each '\n' among them is one more whole
            // command already sent.
            const ssize_t got = recv(fd, buf.data(), buf.size(), MSG_PEEK | MSG_DONTWAIT);
            const int lines = got > 0 ? static_cast<int>(std::count(buf.begin(), buf.begin() + got, '\n')) : 0;
            std::lock_guard<std::mutex> g(lock_);
            waiting_.push_back(lines);
        }
        if (a.then == Then::Trickle) {
            for (size_t i = 0; alive && i < a.reply.size() && !stop_; ++i) {
                alive = sendAll(fd, a.reply.substr(i, 1));
                // One byte a second, but a client that has given up ends it at once.
                pollfd q{fd, POLLIN, 0};
                if (poll(&q, 1, 1000) > 0) {
                    char c;
                    if (recv(fd, &c, 1, MSG_PEEK) <= 0)
                        alive = false;
                }
            }
            // The whole reply has gone out byte by byte, so continue skips the sendAll below and
            // the loop reads the next command.
            a.then = Then::Continue;
            continue;
        }
        alive = sendAll(fd, a.reply);
    }
    if (a.then == Then::Endless) {
        std::string chunk(64 * 1024, 'A');
        // At most 4096 chunks of 64 KB, 256 MB in all; a failed send ends it early, and the stall
        // wait follows.
        for (int i = 0; i < 4096 && !stop_ && sendAll(fd, chunk); ++i) {
        }
    }
    if (a.then == Then::Stall || a.then == Then::Endless) {
        // Say nothing more; wait until the client gives up and closes.
        while (!stop_) {
            pollfd q{fd, POLLIN, 0};
            if (poll(&q, 1, 100) > 0) {
                char buf[4096];
                // Whatever the client still sends is read and dropped, until it closes (recv gives
                // 0 or less) or stop_ is set.
                if (recv(fd, buf, sizeof buf, 0) <= 0)
                    break;
            }
        }
    }
}
