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
#include <deque>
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
    struct Ahead {
        int number = 0;          // a RETR sent ahead
        size_t listed = 0;       // its size as LIST gave it
        bool read = false;       // ... whose reply has been read into the fields below
        bool again = false;      // ... which was far longer than listed: not kept, asked again
        int result = 0;
        std::string message, reply, error;
    };

    int command(const std::string& line, std::string& reply); // one-line reply; -ERR = failure
    // Reads the reply to a RETR: the status line and the message up to the closing dot, within
    // a deadline that grows with the listed size. A message longer than `keep` bytes is read to
    // its end but not kept (MAIL_ERR_TOO_LARGE).
    int readRetrieved(std::string& message, std::string& reply, size_t keep, size_t listed);
    int readRetrievedLines(std::string& message, std::string& reply, size_t keep);
    // With a server that takes commands in a row (PIPELINING), asks for the messages after
    // `number` before the caller has come to them, so that the server sends them meanwhile and
    // the distance to the server is waited for once instead of once a message. The RETR
    // commands in flight are bounded by their count and by the listed bytes of their replies.
    void askAhead(int number);
    // Reads the replies to the RETR commands sent ahead, in order, up to and including the one
    // at `index` of the queue (all of them for SIZE_MAX), and keeps them.
    int settle(size_t index = SIZE_MAX);
    void readAhead(Ahead& a);
    // The whole LIST or UIDL listing after its status line, read into `values`.
    int readListing(int status, std::map<int, std::string>& values, bool ids);
    int readListingLines(std::map<int, std::string>& values, bool ids);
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
    std::deque<Ahead> ahead_;    // the RETR commands sent ahead, in the order they were sent
    int nextAhead_ = 1;          // the next message to ask for ahead
    std::map<int, std::string> sizes_, uids_; // by message number; empty when the server refused
};
