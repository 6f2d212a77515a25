#pragma once
// What POP3 and SMTP share on libcurl: TLS and time-out settings, and how a libcurl failure is
// told to the user.
#include "ServerName.h"

#include <curl/curl.h>
#include <string>

// Applies the TLS mode of `server` (a name without a scheme uses STARTTLS whenever the server
// offers it; the STARTTLS name, and a name that offered it before, require it; "pop3://" and
// "smtp://" speak plain text), certificate verification (always on) against the system's store
// or the SSL_CERT_FILE / SSL_CERT_DIR of the environment, and the time-outs.
void applyCurlTransport(CURL* curl, const ServerName& server);

// Collects every reply line of the server that libcurl hands to its header callback, and
// watches the STARTTLS / STLS step: libcurl, told to use TLS when offered, would go on in clear
// text (and send the ID and password) when a server offers TLS and then refuses to begin it.
// The callback ends the session at that refusal instead, before any login is sent.
struct ServerReplies {
    explicit ServerReplies(const ServerName& server)
        : watchTls(server.tls == ServerName::Tls::None || server.tls == ServerName::Tls::StartTls)
    {
    }
    std::string lines;
    bool watchTls;
    // The capability list (EHLO, CAPA) named STARTTLS / STLS. Read as libcurl reads it (a
    // capability line that begins with the keyword, in capitals), so that what is remembered and
    // refused here is what the library acts on.
    bool tlsOffered = false;
    bool tlsRefused = false; // ... and the server refused the command to begin it
    int tlsStep = 0;         // 0: reading the capabilities, 1: the next reply answers the offer, 2: past it
    bool pipeliningOffered = false; // POP3: a capability line "PIPELINING" (commands may go in a row)
    bool smtpPipelining = false;    // SMTP: the last EHLO named PIPELINING (RFC 2920)
    bool smtpSize = false;          // ... and SIZE (RFC 1870)
    std::string last() const;
    // The server's last refusal (an SMTP 4xx/5xx reply, whole, or a POP3 -ERR line); the last
    // line when there was none.
    std::string refusal() const;
};
size_t collectServerReply(char* data, size_t size, size_t n, void* userdata);

// Releases what the TLS library keeps for the calling thread (its error queue, its random
// generators) when a network call of the component ends. The library would release it when the
// thread ends, but the calls run on pooled worker threads, and a worker that is still ending
// while the process exits (the library's own clean-up has already run by then) would never
// release it. Released here, nothing is left to the order in which threads and the process end;
// the next call on the thread sets it up again.
struct TlsThreadRelease {
    TlsThreadRelease() = default;
    TlsThreadRelease(const TlsThreadRelease&) = delete;
    TlsThreadRelease& operator=(const TlsThreadRelease&) = delete;
    ~TlsThreadRelease();
};

// The raw traffic of a session that libcurl only connected (CURLOPT_CONNECT_ONLY): both wait
// for the socket while it is not ready, up to `timeoutMs` of silence.
enum class WireResult { Ok, Closed, Failed, TimedOut };
// Sends the whole of `data`; `rc` tells what libcurl said when it failed.
WireResult wireSend(CURL* curl, const std::string& data, int timeoutMs, CURLcode& rc);
// Appends what arrives next (at least one byte) to `in`.
WireResult wireReceive(CURL* curl, std::string& in, int timeoutMs, CURLcode& rc);
// Takes the next whole line (without its CR LF) out of the bytes received so far, `in` from `pos`
// on; false when no line is complete yet. `scanned` (0 at the first call for a line) keeps how far
// the bytes were already searched, so that a long line is not searched again from its start.
bool wireTakeLine(const std::string& in, size_t& pos, size_t& scanned, std::string& line);
// Ends the connection without a word: the socket is shut before libcurl cleans up, so that its
// own farewell (a QUIT) is never sent for the caller.
void wireDrop(CURL*& curl);

// Sets the error text for a failed libcurl call and returns the component's result value.
// `smtp` selects the wording for the sending or the receiving server.
int reportCurlFailure(CURLcode rc, bool smtp, const ServerName& server, const ServerReplies& replies,
                      const char* curlDetail);
