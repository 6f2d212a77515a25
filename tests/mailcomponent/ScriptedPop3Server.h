#pragma once
// A scripted POP3 server on 127.0.0.1 for faults a real server will not show: a message cut
// off, a wrong LIST size, an endless line, a server that stops answering. It serves one
// connection after another.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ScriptedPop3Server {
public:
    // What the server does after a command: send `reply`, then act. Trickle sends the reply
    // one byte a second instead, each byte well within any time-out, then goes on.
    enum class Then { Continue, Close, Stall, Endless, Trickle };
    struct Answer {
        std::string reply;
        Then then = Then::Continue;
    };
    // Returns the answer for a command; an empty reply with Then::Continue means "the usual".
    using Script = std::function<Answer(const std::string& command)>;

    static constexpr const char* kGreeting = "+OK scripted server ready <1896.697170952@dbc.mtview.ca.us>\r\n";
    // `greeting` empty: the server accepts the connection and says nothing at all.
    explicit ScriptedPop3Server(Script script, std::string greeting = kGreeting);
    ~ScriptedPop3Server();
    int port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> commands();                 // of every connection, in order
    std::vector<std::vector<std::string>> connections(); // the same, one list per connection
    // For each command of commands(): how many more whole command lines the client had already
    // sent when the server answered it (the commands in flight behind it). A script that waits
    // before it answers lets a client that sends commands in a row show how many it sends.
    std::vector<int> waitingBehind();

    static std::string message(const std::string& body); // a small message, dot-stuffed, with "."

private:
    void run(const std::string& greeting);
    void serve(int fd, const std::string& greeting);
    Answer usual(const std::string& command);

    Script script_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<std::vector<std::string>> commands_;
    std::vector<int> waiting_;
    std::thread thread_;
};
