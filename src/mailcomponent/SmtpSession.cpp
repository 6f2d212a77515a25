#include "SmtpSession.h"

#include "TlsMemory.h"
#include "CurlSetup.h"
#include "MailCharset.h"
#include "MailComponent.h"
#include "MailError.h"
#include "MimeText.h"
#include "ServerName.h"
#include "SmtpReply.h"

namespace {

// Reply lines are short by the standard (512 bytes); a server that goes on far longer is broken.
constexpr size_t kReplyLineLimit = 64 * 1024;
// A reply of more lines than this is not a reply.
constexpr int kReplyLines = 1000;

// The message's text as it goes after DATA: every line that begins with a dot gets another
// (RFC 5321 4.5.2), the text ends in CR LF, and a line of one dot ends it.
std::string dataText(const std::string& message)
{
    std::string wire;
    wire.reserve(message.size() + message.size() / 64 + 8);
    size_t start = 0;
    while (start < message.size()) {
        size_t end = message.find("\r\n", start);
        end = end == std::string::npos ? message.size() : end + 2;
        if (message[start] == '.')
            wire += '.';
        wire.append(message, start, end - start);
        start = end;
    }
    if (wire.size() < 2 || wire.compare(wire.size() - 2, 2, "\r\n") != 0)
        wire += "\r\n";
    wire += ".\r\n";
    return wire;
}

int replyClass(int code) { return code / 100; }

} // namespace

SmtpSession::~SmtpSession() { quit(); }

void SmtpSession::drop()
{
    wireDrop(curl_);
    in_.clear();
    inPos_ = 0;
    reset_ = false;
}

int SmtpSession::connect()
{
    ServerName name;
    if (!parseServerName(mailcharset::cp932ToUtf8(serverText_), true, name)) {
        mailerror::set("送信サーバー名「" + mailcharset::cp932ToUtf8(serverText_) + "」が正しくありません。");
        return MAIL_ERR_ARGUMENT;
    }
    if (tlsmemory::required(name, true)) {
        name.tls = ServerName::Tls::StartTls;
        name.tlsRemembered = true;
    }
    settings_ = mailSettings();
    curl_ = curl_easy_init();
    if (!curl_) {
        mailerror::set("通信の準備ができませんでした。");
        return MAIL_ERR_CONNECT;
    }
    // libcurl greets the server, begins TLS and logs in (AUTH when the server offers it and an
    // account is set); the transactions are this session's.
    ServerReplies replies(name);
    char errbuf[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl_, CURLOPT_URL, name.url(true).c_str());
    curl_easy_setopt(curl_, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, collectServerReply);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &replies);
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, errbuf);
    if (!settings_.smtpUser.empty()) {
        curl_easy_setopt(curl_, CURLOPT_USERNAME, settings_.smtpUser.c_str());
        curl_easy_setopt(curl_, CURLOPT_PASSWORD, settings_.smtpPassword.c_str());
    }
    applyCurlTransport(curl_, name);
    const CURLcode rc = curl_easy_perform(curl_);
    if (replies.tlsOffered)
        tlsmemory::remember(name, true); // a name that offered TLS never goes without it again
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, nullptr);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, nullptr);
    if (rc != CURLE_OK) {
        const int r = reportCurlFailure(rc, true, name, replies, errbuf);
        drop();
        return r;
    }
    pipelining_ = replies.smtpPipelining;
    sizeOffered_ = replies.smtpSize;
    reset_ = false;
    return MAIL_OK;
}

int SmtpSession::sendAll(const std::string& data)
{
    CURLcode rc = CURLE_OK;
    switch (wireSend(curl_, data, static_cast<int>(settings_.timeoutSeconds * 1000), rc)) {
    case WireResult::Ok:
        return MAIL_OK;
    case WireResult::TimedOut:
        mailerror::set("送信サーバーが応答しないため、時間切れになりました。");
        return MAIL_ERR_TIMEOUT;
    default:
        mailerror::set("送信サーバーとの接続が途中で切れました。");
        return MAIL_ERR_PROTOCOL;
    }
}

int SmtpSession::readLine(std::string& line)
{
    size_t scanned = 0;
    while (!wireTakeLine(in_, inPos_, scanned, line)) {
        if (scanned > kReplyLineLimit) {
            mailerror::set("送信サーバーから終わりのない行が届いたため、送信を中止しました。");
            return MAIL_ERR_TOO_LARGE;
        }
        if (inPos_ == in_.size()) {
            in_.clear();
            inPos_ = 0;
        }
        CURLcode rc = CURLE_OK;
        switch (wireReceive(curl_, in_, static_cast<int>(settings_.timeoutSeconds * 1000), rc)) {
        case WireResult::Ok:
            continue;
        case WireResult::Closed:
            mailerror::set("送信サーバーとの接続が途中で切れました。");
            return MAIL_ERR_PROTOCOL;
        case WireResult::TimedOut:
            mailerror::set("送信サーバーから応答がないため、時間切れになりました。");
            return MAIL_ERR_TIMEOUT;
        case WireResult::Failed:
            mailerror::set("送信サーバーとの通信でエラーが発生しました。", {}, curl_easy_strerror(rc));
            return MAIL_ERR_PROTOCOL;
        }
    }
    return MAIL_OK;
}

int SmtpSession::readReply(std::string& reply)
{
    reply.clear();
    std::string line;
    for (int lines = 0; lines < kReplyLines; ++lines) {
        if (int r = readLine(line); r != MAIL_OK)
            return r;
        int code = 0;
        bool last = false;
        if (!smtpreply::replyLine(line, code, last)) {
            mailerror::set("送信サーバーから想定外の応答が届きました。", line);
            return MAIL_ERR_PROTOCOL;
        }
        reply += (reply.empty() ? "" : "\r\n") + line;
        if (last)
            return code;
    }
    mailerror::set("送信サーバーから想定外の応答が届きました。");
    return MAIL_ERR_PROTOCOL;
}

int SmtpSession::transaction(const std::string& sender, const std::vector<outgoing::Recipient>& rcpts,
                             const std::string& wire, Cut& cut)
{
    cut = Cut::BeforeEnd; // until the end of the text has gone out, the server has taken nothing
    // The commands of the envelope. DATA goes with them only for a single recipient: with
    // several, one of them may be refused, and once the server has said 354 the text could only
    // be ended, not withdrawn, so DATA waits for every RCPT's reply then.
    std::vector<std::string> commands;
    if (reset_)
        commands.push_back("RSET");
    std::string mail = "MAIL FROM:<" + sender + ">";
    if (sizeOffered_)
        mail += " SIZE=" + std::to_string(wire.size());
    commands.push_back(mail);
    for (const outgoing::Recipient& r : rcpts)
        commands.push_back("RCPT TO:<" + r.address + ">");
    const bool dataInFlight = pipelining_ && rcpts.size() == 1;
    if (dataInFlight)
        commands.push_back("DATA");
    reset_ = true;

    // With PIPELINING all go at once and the replies are read in order; without, one by one.
    int refusal = 0;          // the first refused command's result
    std::string refusedReply, refusedText;
    bool dataAccepted = false;
    if (pipelining_) {
        std::string flight;
        for (const std::string& c : commands)
            flight += c + "\r\n";
        if (int r = sendAll(flight); r != MAIL_OK)
            return r;
    }
    for (size_t i = 0; i < commands.size(); ++i) {
        if (!pipelining_) {
            if (refusal)
                break;
            if (int r = sendAll(commands[i] + "\r\n"); r != MAIL_OK)
                return r;
        }
        std::string reply;
        const int code = readReply(reply);
        if (code < 0)
            return code;
        if (code == 421) {
            // The server is closing the connection (RFC 5321 3.8).
            mailerror::set("送信サーバーが接続を終えました。", reply);
            return MAIL_ERR_PROTOCOL;
        }
        const std::string& c = commands[i];
        const bool ok = c == "DATA" ? code == 354 : replyClass(code) == 2;
        if (c == "DATA")
            dataAccepted = code == 354;
        if (ok || refusal)
            continue;
        if (c == "RSET") {
            // Nothing of this message has been asked for yet: as a dropped connection.
            mailerror::set("送信サーバーから想定外の応答が届きました。", reply);
            return MAIL_ERR_PROTOCOL;
        }
        refusal = MAIL_ERR_PROTOCOL;
        refusedReply = reply;
        refusedText = c.rfind("RCPT", 0) == 0 ? "宛先「" + c.substr(9, c.size() - 10) + "」を送信サーバーが受け付けませんでした。"
                                              : "メールを送信できませんでした。";
    }
    if (refusal) {
        if (dataAccepted) {
            // A server that said 354 after a refusal: the text is ended at once, with nothing in it
            // and no recipient taken (RFC 2920 3.1).
            std::string reply;
            if (sendAll(".\r\n") != MAIL_OK || readReply(reply) < 0)
                return MAIL_ERR_PROTOCOL;
        }
        cut = Cut::No;
        mailerror::set(refusedText, refusedReply);
        return refusal;
    }
    if (!dataInFlight) {
        if (int r = sendAll("DATA\r\n"); r != MAIL_OK)
            return r;
        std::string reply;
        const int code = readReply(reply);
        if (code < 0)
            return code;
        if (code != 354) {
            cut = code == 421 ? Cut::BeforeEnd : Cut::No;
            mailerror::set("メールを送信できませんでした。", reply);
            return MAIL_ERR_PROTOCOL;
        }
    }
    if (int r = sendAll(wire); r != MAIL_OK)
        return r;
    // The text has ended: from here the server may have taken the message.
    cut = Cut::AfterEnd;
    std::string reply;
    const int code = readReply(reply);
    if (code < 0)
        return code;
    cut = Cut::No;
    if (replyClass(code) != 2) {
        if (code == 421)
            cut = Cut::AfterEnd;
        mailerror::set("メールを送信できませんでした。", reply);
        return MAIL_ERR_PROTOCOL;
    }
    return MAIL_OK;
}

int SmtpSession::send(const std::string& to, const std::string& from, const std::string& subject,
                      const std::string& body, const std::string& attachments)
{
    MailInitializeWinSock(); // GMime must be started; a no-op when the program did it
    ServerName name;
    if (!parseServerName(mailcharset::cp932ToUtf8(serverText_), true, name)) {
        mailerror::set("送信サーバー名「" + mailcharset::cp932ToUtf8(serverText_) + "」が正しくありません。");
        return MAIL_ERR_ARGUMENT;
    }
    const std::string sender = mimetext::trim(from);
    if (!outgoing::plausibleAddress(sender)) {
        mailerror::set("送信者のメールアドレス「" + mailcharset::cp932ToUtf8(sender)
                       + "」が正しくありません。設定を確かめてください。");
        return MAIL_ERR_ARGUMENT;
    }
    std::vector<outgoing::Recipient> rcpts;
    if (int r = outgoing::parseRecipients(to, rcpts); r != MAIL_OK)
        return r;
    std::vector<outgoing::FileAttachment> files;
    if (int r = outgoing::readAttachments(attachments, files); r != MAIL_OK)
        return r;
    const std::string wire = dataText(outgoing::buildMessage(sender, rcpts, subject, body, files));
    files.clear();

    TlsThreadRelease release;
    for (int attempt = 0;; ++attempt) {
        if (!curl_) {
            if (int r = connect(); r != MAIL_OK)
                return r;
        }
        Cut cut = Cut::No;
        const int r = transaction(sender, rcpts, wire, cut);
        if (r == MAIL_OK) {
            mailerror::clear();
            return MAIL_OK;
        }
        if (cut == Cut::No)
            return r; // refused; the connection goes on, RSET before the next message
        // The connection is lost. Before the end of the text nothing was taken: once more on a
        // new connection. After it the server may have the message: this one has failed.
        const std::string text = mailerror::text();
        drop();
        if (cut == Cut::AfterEnd || attempt > 0) {
            mailerror::restore(text);
            return r;
        }
    }
}

void SmtpSession::quit()
{
    if (!curl_)
        return;
    TlsThreadRelease release;
    // The goodbye decides nothing: what the last message's send said stays the text to show.
    const std::string text = mailerror::text();
    std::string reply;
    if (sendAll("QUIT\r\n") == MAIL_OK)
        readReply(reply);
    drop();
    mailerror::restore(text);
}
