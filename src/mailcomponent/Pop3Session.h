#pragma once
// One POP3 session on one libcurl easy handle. libcurl makes the connection, the TLS handshake
// and STLS, and reads the greeting (CURLOPT_CONNECT_ONLY, no credentials: it stops before the
// login); the POP3 dialogue then runs over that same connection with curl_easy_send and
// curl_easy_recv, so the session stays one connection from connect to close and the login is
// a step of its own, as the program expects (libcurl's own POP3 logs in while it connects).
#include "MailSettings.h"
#include "ServerName.h"

#include <chrono>
#include <curl/curl.h>
#include <map>
#include <set>
#include <string>
#include <vector>

class Pop3Session {
public:
    Pop3Session() = default;
    ~Pop3Session();
    Pop3Session(const Pop3Session&) = delete;
    Pop3Session& operator=(const Pop3Session&) = delete;

    // Results are MailResult values; failures set the error text.
    int connect(const ServerName& server);
    int authenticate(const std::string& user, const std::string& password, bool apop);
    // Fetches message `number` (CR LF line ends, dot-unstuffed) into the session, unless it is
    // the one fetched last. A message the server lists as larger than the limit is refused
    // without RETR, and one refused by the server is left alone; the session stays usable.
    int retrieve(int number);
    const std::string& retrieved() const { return cached_; }
    // Hands the fetched message over; the session keeps no copy.
    std::string takeRetrieved();
    long size(int number);
    int uidl(int number, std::string& uid);
    int remove(int number);
    // DELE for each of `numbers`, in a row when the server takes that; `refused` gets those
    // the server (or this session, for a failed transfer) did not mark.
    int removeAll(const std::vector<int>& numbers, std::vector<int>& refused);
    int quit();
    // Ends the connection without QUIT: nothing marked for deletion is removed.
    void abort() { drop(); }
    // False once the dialogue is out of step (a cut connection, a time-out, nonsense).
    bool inStep() const { return curl_ && !broken_; }

private:
    int command(const std::string& line, std::string& reply); // one-line reply; -ERR = failure
    // Reads the reply to a RETR: the status line and the message up to the closing dot.
    int readRetrieved(std::string& message, std::string& reply, size_t listed);
    // With a server that takes commands in a row (PIPELINING), asks for message `number` before
    // the caller has finished with the one before it, so that the server sends it meanwhile.
    void askAhead(int number);
    // Reads the reply to a RETR sent ahead, when there is one not yet read, and keeps it.
    int settle();
    int sendAll(const std::string& data);
    int readLine(std::string& line, size_t limit); // without the line end
    int fill();
    // From now on the reply being read must be whole within the time-out plus the time `bytes`
    // take at the slowest rate still taken for a working connection: a server that sends a
    // byte now and then, each within the time-out, cannot hold the session for ever.
    void startDeadline(size_t bytes);
    int fail(int result, const std::string& japanese, const std::string& reply = {});
    // A reply that makes no sense here: the dialogue is out of step from now on.
    int outOfStep(const std::string& reply = {});
    // A command asked for after the dialogue went out of step or the connection was dropped.
    int notInStep();
    // A status line: +OK is MAIL_OK, -ERR a refusal (MAIL_ERR_PROTOCOL), anything else out of step.
    int judge(const std::string& reply);
    int checkNumber(int number);
    // The whole LIST (or UIDL) once per session: one round trip instead of one per message.
    int listAll(const std::string& command, std::map<int, std::string>& values);
    // The size of message `number` as the whole LIST gave it; -1 when it did not.
    long listedSize(int number) const;
    void drop();

    MailSettings settings_;      // as they were when the session started

    CURL* curl_ = nullptr;
    ServerName server_;
    std::string greeting_;
    std::string in_;
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
    size_t inPos_ = 0;
    bool broken_ = false;        // the dialogue is out of step: no more commands, no QUIT
    bool loggedIn_ = false;
    int count_ = 0;
    std::set<int> failed_;       // messages whose transfer failed: never deleted
    int cachedNumber_ = 0;       // the last retrieved message, kept for status + get
    std::string cached_;
    bool listed_ = false, uidsListed_ = false; // tried once each
    bool pipelining_ = false;    // the server's capabilities name PIPELINING
    struct Ahead {
        int number = 0;          // a RETR sent ahead (0: none)
        size_t listed = 0;       // its size as LIST gave it
        bool read = false;       // ... whose reply has been read into the fields below
        int result = 0;
        std::string message, reply;
    } ahead_;
    std::map<int, std::string> sizes_, uids_; // by message number; empty when the server refused
};
