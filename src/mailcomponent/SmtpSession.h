#pragma once
// One SMTP connection that carries many messages, one after another. libcurl makes the
// connection, TLS or STARTTLS, EHLO and AUTH (CURLOPT_CONNECT_ONLY); the transactions then run
// over that same connection with curl_easy_send and curl_easy_recv, so a run of messages pays
// for the connection and the login once. With a server that offers PIPELINING (RFC 2920) the
// envelope of a message goes out in one flight and its text in a second; otherwise each command
// waits for its reply. The connection is made at the first message and again after a drop.
#include "MailSettings.h"
#include "OutgoingMessage.h"

#include <curl/curl.h>
#include <string>
#include <vector>

class SmtpSession {
public:
    explicit SmtpSession(std::string server) : serverText_(std::move(server)) {}
    ~SmtpSession();
    SmtpSession(const SmtpSession&) = delete;
    SmtpSession& operator=(const SmtpSession&) = delete;

    // One message, with the arguments and results of MailSmtpSendMail. A connection that is
    // found dropped before the end of the message's text was sent is made again and the message
    // sent once more (the server cannot have taken it); a drop after that is this message's
    // failure, and the next message goes over a new connection.
    int send(const std::string& to, const std::string& from, const std::string& subject, const std::string& body,
             const std::string& attachments);
    // Ends the session with QUIT.
    void quit();

private:
    // Where a transaction ended when the connection was lost.
    enum class Cut { No, BeforeEnd, AfterEnd };
    int connect();
    int transaction(const std::string& sender, const std::vector<outgoing::Recipient>& rcpts,
                    const std::string& wire, Cut& cut);
    int sendAll(const std::string& data);
    // One reply, all of its lines: the reply code (200 … 599), or a negative MailResult when the
    // connection failed; `reply` gets the whole text.
    int readReply(std::string& reply);
    int readLine(std::string& line);
    void drop();

    std::string serverText_;   // CP932, as given
    MailSettings settings_;
    CURL* curl_ = nullptr;
    std::string in_;
    size_t inPos_ = 0;
    bool pipelining_ = false;  // the server's EHLO names PIPELINING
    bool sizeOffered_ = false; // ... and SIZE
    bool reset_ = false;       // a transaction ran on this connection: RSET before the next
};
