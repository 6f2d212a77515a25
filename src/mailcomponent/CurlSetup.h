#pragma once
// What POP3 and SMTP share on libcurl: TLS and time-out settings, and how a libcurl failure is
// told to the user.
#include "ServerName.h"

#include <curl/curl.h>
#include <string>

// Applies the TLS mode of `server` (a plain name uses STARTTLS whenever the server offers it; the
// STARTTLS name requires it), certificate verification (always on) against the system's store
// or the SSL_CERT_FILE / SSL_CERT_DIR of the environment, and the time-outs.
void applyCurlTransport(CURL* curl, const ServerName& server);

// Collects every reply line of the server that libcurl hands to its header callback.
struct ServerReplies {
    std::string lines;
    std::string last() const;
    // The server's last refusal (an SMTP 4xx/5xx reply, whole, or a POP3 -ERR line); the last
    // line when there was none.
    std::string refusal() const;
};
size_t collectServerReply(char* data, size_t size, size_t n, void* userdata);

// Sets the error text for a failed libcurl call and returns the component's result value.
// `smtp` selects the wording for the sending or the receiving server.
int reportCurlFailure(CURLcode rc, bool smtp, const ServerName& server, const std::string& serverReply,
                      const char* curlDetail);
