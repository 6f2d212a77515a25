#pragma once
// One POP3 session on one libcurl easy handle. libcurl makes the connection, the TLS handshake
// and STLS, and reads the greeting (CURLOPT_CONNECT_ONLY, no credentials: it stops before the
// login); the POP3 dialogue then runs over that same connection with curl_easy_send and
// curl_easy_recv, so the session stays one connection from connect to close and the login is
// a step of its own, as the program expects (libcurl's own POP3 logs in while it connects).
#include "ServerName.h"

#include <curl/curl.h>
#include <set>
#include <string>

class Pop3Session {
public:
    Pop3Session() = default;
    ~Pop3Session();
    Pop3Session(const Pop3Session&) = delete;
    Pop3Session& operator=(const Pop3Session&) = delete;

    // Results are MailResult values; failures set the error text.
    int connect(const ServerName& server);
    int authenticate(const std::string& user, const std::string& password, bool apop);
    int retrieve(int number, std::string& raw); // the message with CR LF line ends, dot-unstuffed
    long size(int number);
    int uidl(int number, std::string& uid);
    int remove(int number);
    int quit();

private:
    int command(const std::string& line, std::string& reply); // one-line reply; -ERR = failure
    int sendAll(const std::string& data);
    int readLine(std::string& line, size_t limit); // without the line end
    int fill();
    int fail(int result, const std::string& japanese, const std::string& reply = {});
    int checkNumber(int number);
    void drop();

    CURL* curl_ = nullptr;
    ServerName server_;
    std::string greeting_;
    std::string in_;
    size_t inPos_ = 0;
    bool broken_ = false;        // the dialogue is out of step: no more commands, no QUIT
    bool loggedIn_ = false;
    int count_ = 0;
    std::set<int> failed_;       // messages whose transfer failed: never deleted
    int cachedNumber_ = 0;       // the last retrieved message, kept for status + get
    std::string cached_;
};
