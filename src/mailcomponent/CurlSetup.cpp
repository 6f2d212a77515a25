#include "CurlSetup.h"

#include "MailComponent.h"
#include "MailError.h"
#include "MailSettings.h"
#include "SmtpReply.h"

#include <cctype>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <cstdlib>
#include <openssl/crypto.h>
#include <vector>

namespace {

// The certificate file and folder that command-line TLS tools take from SSL_CERT_FILE and
// SSL_CERT_DIR. Unset, libcurl's own defaults (the system's store) stay.
void applyTrustedCertificates(CURL* curl)
{
    if (const char* file = std::getenv("SSL_CERT_FILE"); file && *file)
        curl_easy_setopt(curl, CURLOPT_CAINFO, file);
    if (const char* dir = std::getenv("SSL_CERT_DIR"); dir && *dir)
        curl_easy_setopt(curl, CURLOPT_CAPATH, dir);
}

bool isReplyCode(const std::string& line, char first)
{
    int code = 0;
    bool last = false;
    return smtpreply::replyLine(line, code, last) && line[0] == first;
}

} // namespace

void applyCurlTransport(CURL* curl, const ServerName& server)
{
    const MailSettings& s = mailSettings();
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, s.timeoutSeconds);
    // A stalled transfer: less than one byte per second for the whole time-out.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, s.timeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    applyTrustedCertificates(curl);
    // A plain name still switches to TLS whenever the server offers STARTTLS/STLS, so the ID
    // and password do not cross the network in clear text; once begun, a failed handshake or
    // an untrusted certificate ends the connection like any other TLS failure. Only a server
    // that offers no TLS at all is spoken to in clear text. The explicit STARTTLS name never
    // goes on without it.
    long useSsl = CURLUSESSL_TRY;
    if (server.tls == ServerName::Tls::StartTls)
        useSsl = CURLUSESSL_ALL;
    else if (server.tls == ServerName::Tls::Implicit)
        useSsl = CURLUSESSL_NONE; // the pop3s/smtps URL is TLS from the first byte
    else if (server.tls == ServerName::Tls::Plain)
        useSsl = CURLUSESSL_NONE; // the user asked for plain text by name
    curl_easy_setopt(curl, CURLOPT_USE_SSL, useSsl);
}

std::string ServerReplies::last() const
{
    std::string s = lines;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    size_t nl = s.rfind('\n');
    return nl == std::string::npos ? s : s.substr(nl + 1);
}

std::string ServerReplies::refusal() const
{
    std::vector<std::string> all;
    size_t start = 0;
    while (start < lines.size()) {
        size_t nl = lines.find('\n', start);
        std::string line = lines.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        all.push_back(std::move(line));
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    // The last error reply (SMTP 4xx/5xx, POP3 -ERR): a session that was refused still ends
    // with the server's goodbye, which says nothing of why. A reply of several lines
    // ("550-...", "550 ...") is kept whole.
    for (size_t k = all.size(); k-- > 0;) {
        const std::string& line = all[k];
        if (line.rfind("-ERR", 0) == 0)
            return line;
        if (isReplyCode(line, '4') || isReplyCode(line, '5')) {
            size_t first = k;
            while (first > 0 && all[first - 1].size() >= 4 && all[first - 1].compare(0, 3, line, 0, 3) == 0
                   && all[first - 1][3] == '-')
                --first;
            std::string reply;
            for (size_t j = first; j <= k; ++j)
                reply += (j > first ? "\r\n" : "") + all[j];
            return reply;
        }
    }
    return last();
}

size_t collectServerReply(char* data, size_t size, size_t n, void* userdata)
{
    auto* r = static_cast<ServerReplies*>(userdata);
    if (r->lines.size() < 65536)
        r->lines.append(data, size * n);
    std::string line(data, size * n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    const std::string upper = [&] {
        std::string u = line;
        for (char& c : u)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return u;
    }();
    if (upper.substr(0, upper.find_last_not_of(" \t") + 1) == "PIPELINING")
        r->pipeliningOffered = true;
    const bool smtpLine = isReplyCode(line, '2') || isReplyCode(line, '3') || isReplyCode(line, '4') || isReplyCode(line, '5');
    const bool smtpFinal = smtpLine && (line.size() == 3 || line[3] == ' ');
    if (smtpLine && line.compare(0, 3, "220") == 0) {
        // A greeting, or the go-ahead for STARTTLS: the EHLO that follows names the extensions
        // anew, and only those count.
        r->smtpPipelining = r->smtpSize = false;
    } else if (smtpLine && line.compare(0, 3, "250") == 0 && line.size() > 4) {
        const std::string keyword = upper.substr(4, upper.find(' ', 4) == std::string::npos ? std::string::npos
                                                                                             : upper.find(' ', 4) - 4);
        if (keyword == "PIPELINING")
            r->smtpPipelining = true;
        else if (keyword == "SIZE")
            r->smtpSize = true;
    }
    if (!r->watchTls) {
        // TLS from the first byte: there is no STARTTLS step to watch.
    } else if (r->tlsStep == 0) {
        // EHLO: a line "250-STARTTLS..." or "250 STARTTLS..."; CAPA: a line "STLS...".
        if ((smtpLine && line.size() >= 12 && line.compare(0, 3, "250") == 0 && line.compare(4, 8, "STARTTLS") == 0)
            || line.compare(0, 4, "STLS") == 0)
            r->tlsOffered = true;
        // The end of the capability list: the final line of the EHLO reply, or CAPA's ".".
        if (r->tlsOffered && ((smtpFinal && line.compare(0, 3, "250") == 0) || line == "."))
            r->tlsStep = 1;
    } else if (r->tlsStep == 1 && (smtpFinal || line.rfind("+OK", 0) == 0 || line.rfind("-ERR", 0) == 0)) {
        r->tlsStep = 2;
        if (line.rfind("-ERR", 0) == 0 || (smtpFinal && line.compare(0, 3, "220") != 0)) {
            r->tlsRefused = true;
            return 0; // libcurl stops here: nothing more is sent, least of all the password
        }
    }
    return size * n;
}

namespace {

WireResult waitFor(CURL* curl, short events, int timeoutMs)
{
    curl_socket_t sock = CURL_SOCKET_BAD;
    curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &sock);
    pollfd p{static_cast<int>(sock), events, 0};
    const int r = poll(&p, 1, timeoutMs);
    if (r == 0)
        return WireResult::TimedOut;
    if (r < 0 && errno != EINTR)
        return WireResult::Failed;
    return WireResult::Ok;
}

} // namespace

WireResult wireSend(CURL* curl, const std::string& data, int timeoutMs, CURLcode& rc)
{
    size_t off = 0;
    while (off < data.size()) {
        size_t sent = 0;
        rc = curl_easy_send(curl, data.data() + off, data.size() - off, &sent);
        if (rc == CURLE_OK) {
            off += sent;
            continue;
        }
        if (rc != CURLE_AGAIN)
            return WireResult::Failed;
        if (WireResult w = waitFor(curl, POLLOUT, timeoutMs); w != WireResult::Ok)
            return w;
    }
    return WireResult::Ok;
}

WireResult wireReceive(CURL* curl, std::string& in, int timeoutMs, CURLcode& rc)
{
    char buf[64 * 1024];
    for (;;) {
        size_t got = 0;
        rc = curl_easy_recv(curl, buf, sizeof buf, &got);
        if (rc == CURLE_OK) {
            if (got == 0)
                return WireResult::Closed;
            in.append(buf, got);
            return WireResult::Ok;
        }
        if (rc != CURLE_AGAIN)
            return WireResult::Failed;
        if (WireResult w = waitFor(curl, POLLIN, timeoutMs); w != WireResult::Ok)
            return w;
    }
}

bool wireTakeLine(const std::string& in, size_t& pos, size_t& scanned, std::string& line)
{
    const size_t nl = in.find('\n', pos + scanned);
    if (nl == std::string::npos) {
        scanned = in.size() - pos;
        return false;
    }
    size_t end = nl;
    if (end > pos && in[end - 1] == '\r')
        --end;
    line.assign(in, pos, end - pos);
    pos = nl + 1;
    scanned = 0;
    return true;
}

void wireDrop(CURL*& curl)
{
    if (!curl)
        return;
    curl_socket_t sock = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &sock) == CURLE_OK && sock != CURL_SOCKET_BAD)
        shutdown(sock, SHUT_RDWR);
    curl_easy_cleanup(curl);
    curl = nullptr;
}

int reportCurlFailure(CURLcode rc, bool smtp, const ServerName& server, const ServerReplies& replies,
                      const char* curlDetail)
{
    const std::string serverReply = replies.refusal();
    const std::string who = smtp ? "送信サーバー" : "受信サーバー";
    const std::string where = "「" + server.display() + "」";
    std::string detail = curlDetail && *curlDetail ? curlDetail : curl_easy_strerror(rc);
    if (replies.tlsRefused) {
        mailerror::set(who + where + "は暗号化通信（STARTTLS）に対応していると知らせながら、その開始を断ったため、"
                             "IDとパスワードを送らずに通信を中止しました。",
                       serverReply);
        return MAIL_ERR_TLS;
    }
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
        mailerror::set(who + where + "が見つかりません。サーバー名を確かめてください。", {}, detail);
        return MAIL_ERR_CONNECT;
    case CURLE_COULDNT_CONNECT:
        mailerror::set(who + where + "に接続できませんでした。サーバー名とポート番号を確かめてください。", {},
                       detail);
        return MAIL_ERR_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
        mailerror::set(who + where + "から応答がないため、時間切れになりました。", serverReply, detail);
        return MAIL_ERR_TIMEOUT;
    case CURLE_LOGIN_DENIED:
        mailerror::set(who + "にログインできませんでした。IDとパスワードを確かめてください。", serverReply);
        return MAIL_ERR_AUTH;
    case CURLE_USE_SSL_FAILED:
        if (server.tlsRemembered) {
            const std::string plain = smtp ? "smtp://" : "pop3://";
            mailerror::set(who + where + "は、以前は暗号化通信（STARTTLS）に対応していましたが、今回は対応していると"
                                 "知らせてきませんでした。通信の途中で暗号化を妨げられているおそれがあるため、"
                                 "IDとパスワードを送らずに通信を中止しました。\r\n"
                                 "しばらくしてからもう一度お試しください。サーバーが暗号化をやめたことが確かな場合に限り、"
                                 "サーバー名を「" + plain + server.display() + "」と書くと、暗号化せずに通信します。",
                           serverReply);
            return MAIL_ERR_TLS;
        }
        mailerror::set(who + "が暗号化通信（STARTTLS）に対応していないため、通信を中止しました。",
                       serverReply);
        return MAIL_ERR_TLS;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        mailerror::set(who + where + "の証明書が信頼できない（またはサーバー名と合わない）ため、"
                             "通信を中止しました。IDとパスワードは送っていません。\r\n"
                             "サーバー名が正しいか確かめてください。自分で用意したサーバーの証明書を信頼するには、"
                             "その証明書のファイルを環境変数 SSL_CERT_FILE に指定してプログラムを起動してください。",
                       {}, detail);
        return MAIL_ERR_TLS;
    case CURLE_SSL_CONNECT_ERROR:
        mailerror::set(who + "との暗号化通信を始められませんでした。", serverReply, detail);
        return MAIL_ERR_TLS;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
    default:
        if (smtp)
            mailerror::set("メールを送信できませんでした。", serverReply, detail);
        else
            mailerror::set(who + "との通信でエラーが発生しました。", serverReply, detail);
        return MAIL_ERR_PROTOCOL;
    }
}

TlsThreadRelease::~TlsThreadRelease()
{
    OPENSSL_thread_stop();
}
