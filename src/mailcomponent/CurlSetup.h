#pragma once
// What POP3 and SMTP share on libcurl: TLS and time-out settings, and how a libcurl failure is
// told to the user.
#include "ServerName.h"

#include <curl/curl.h>
#include <string>

// Applies the TLS mode of `server` (STARTTLS is required, never tried-and-skipped), certificate
// verification (always on), the optional trusted CA file and the time-outs.
void applyCurlTransport(CURL* curl, const ServerName& server);

// Collects every reply line of the server that libcurl hands to its header callback.
struct ServerReplies {
    std::string lines;
    std::string last() const;
};
size_t collectServerReply(char* data, size_t size, size_t n, void* userdata);

// Sets the error text for a failed libcurl call and returns the component's result value.
// `smtp` selects the wording for the sending or the receiving server.
int reportCurlFailure(CURLcode rc, bool smtp, const ServerName& server, const std::string& serverReply,
                      const char* curlDetail);
