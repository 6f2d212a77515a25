#include "Pop3Session.h"

#include "CurlSetup.h"
#include "MailComponent.h"
#include "MailError.h"
#include "MailSettings.h"
#include "Pop3Reply.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <glib.h>
#include <poll.h>
#include <sys/socket.h>

namespace {

// Status lines are short by the standard (512 bytes); a server that goes on far longer is
// broken or hostile.
constexpr size_t kReplyLineLimit = 64 * 1024;

// The slowest a reply may come on average, beyond the time-out, before it is given up.
constexpr size_t kSlowestBytesPerSecond = 16 * 1024;

// RFC 1939: a unique id is 1 to 70 characters from 0x21 to 0x7E. Anything else is treated as
// no id at all, so that a server cannot make the session keep ids of any length.
bool validUid(const std::string& uid)
{
    if (uid.empty() || uid.size() > 70)
        return false;
    for (unsigned char c : uid)
        if (c < 0x21 || c > 0x7E)
            return false;
    return true;
}

bool isOk(const std::string& reply) { return reply.rfind("+OK", 0) == 0; }

bool hasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

} // namespace

Pop3Session::~Pop3Session() { drop(); }

void Pop3Session::drop()
{
    if (!curl_)
        return;
    // Shut the socket before libcurl cleans up, so that its own farewell cannot send a QUIT
    // that would make the deletions of a broken session take effect.
    curl_socket_t sock = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(curl_, CURLINFO_ACTIVESOCKET, &sock) == CURLE_OK && sock != CURL_SOCKET_BAD)
        shutdown(sock, SHUT_RDWR);
    curl_easy_cleanup(curl_);
    curl_ = nullptr;
}

int Pop3Session::fail(int result, const std::string& japanese, const std::string& reply)
{
    mailerror::set(japanese, reply);
    return result;
}

int Pop3Session::outOfStep(const std::string& reply)
{
    broken_ = true;
    return fail(MAIL_ERR_PROTOCOL, "受信サーバーから想定外の応答が届きました。", reply);
}

int Pop3Session::notInStep()
{
    return fail(MAIL_ERR_PROTOCOL, "受信サーバーとの接続はすでに切れています。もう一度受信し直してください。");
}

int Pop3Session::judge(const std::string& reply)
{
    if (isOk(reply))
        return MAIL_OK;
    return reply.rfind("-ERR", 0) == 0 ? MAIL_ERR_PROTOCOL : outOfStep(reply);
}

int Pop3Session::connect(const ServerName& server)
{
    server_ = server;
    settings_ = mailSettings();
    curl_ = curl_easy_init();
    if (!curl_)
        return fail(MAIL_ERR_CONNECT, "通信の準備ができませんでした。");
    ServerReplies replies(server);
    char errbuf[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl_, CURLOPT_URL, server.url(false).c_str());
    curl_easy_setopt(curl_, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, collectServerReply);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &replies);
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT, settings_.timeoutSeconds);
    applyCurlTransport(curl_, server);
    CURLcode rc = curl_easy_perform(curl_);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, nullptr);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, nullptr);
    if (rc != CURLE_OK) {
        reportCurlFailure(rc, false, server, replies, errbuf);
        drop();
        return MAIL_ERR_CONNECT;
    }
    size_t nl = replies.lines.find('\n');
    greeting_ = replies.lines.substr(0, nl);
    pipelining_ = replies.pipeliningOffered;
    if (!greeting_.empty() && greeting_.back() == '\r')
        greeting_.pop_back();
    return MAIL_OK;
}

int Pop3Session::fill()
{
    if (inPos_ > 0 && inPos_ * 2 > in_.size()) {
        in_.erase(0, inPos_);
        inPos_ = 0;
    }
    char buf[64 * 1024];
    for (;;) {
        // Each wait lasts the time-out at most, and no longer than the reply's deadline.
        int timeoutMs = static_cast<int>(settings_.timeoutSeconds * 1000);
        bool pastDeadline = false;
        if (deadline_ != std::chrono::steady_clock::time_point::max()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline_ - std::chrono::steady_clock::now())
                                  .count();
            pastDeadline = left <= 0;
            timeoutMs = static_cast<int>(std::clamp<long long>(left, 0, timeoutMs));
        }
        size_t got = 0;
        CURLcode rc = curl_easy_recv(curl_, buf, sizeof buf, &got);
        if (rc == CURLE_OK) {
            if (got == 0) {
                broken_ = true;
                return fail(MAIL_ERR_PROTOCOL, "受信サーバーとの接続が途中で切れました。"
                                               "削除の確定前に切れたメールはサーバーに残っています。");
            }
            in_.append(buf, got);
            return MAIL_OK;
        }
        if (rc != CURLE_AGAIN) {
            broken_ = true;
            return fail(MAIL_ERR_PROTOCOL, std::string("受信サーバーとの通信でエラーが発生しました。\r\n詳細: ")
                                               + curl_easy_strerror(rc));
        }
        if (pastDeadline) {
            broken_ = true;
            return fail(MAIL_ERR_TIMEOUT, "受信サーバーからの応答が遅すぎるため、時間切れになりました。"
                                          "メールはサーバーに残っています。");
        }
        curl_socket_t sock = CURL_SOCKET_BAD;
        curl_easy_getinfo(curl_, CURLINFO_ACTIVESOCKET, &sock);
        pollfd p{static_cast<int>(sock), POLLIN, 0};
        int r = poll(&p, 1, timeoutMs);
        if (r == 0 && std::chrono::steady_clock::now() >= deadline_) {
            continue; // said above, as the deadline's own failure
        }
        if (r == 0) {
            broken_ = true;
            return fail(MAIL_ERR_TIMEOUT, "受信サーバーから応答がないため、時間切れになりました。"
                                          "メールはサーバーに残っています。");
        }
        if (r < 0 && errno != EINTR) {
            broken_ = true;
            return fail(MAIL_ERR_PROTOCOL, "受信サーバーとの通信でエラーが発生しました。");
        }
    }
}

void Pop3Session::startDeadline(size_t bytes)
{
    deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(settings_.timeoutSeconds)
        + std::chrono::seconds(bytes / kSlowestBytesPerSecond);
}

int Pop3Session::readLine(std::string& line, size_t limit)
{
    size_t scanned = 0; // bytes after inPos_ already searched (fill() may move inPos_)
    for (;;) {
        size_t nl = in_.find('\n', inPos_ + scanned);
        if (nl != std::string::npos) {
            size_t end = nl;
            if (end > inPos_ && in_[end - 1] == '\r')
                --end;
            line.assign(in_, inPos_, end - inPos_);
            inPos_ = nl + 1;
            return MAIL_OK;
        }
        scanned = in_.size() - inPos_;
        if (scanned > limit) {
            broken_ = true;
            return fail(MAIL_ERR_TOO_LARGE, "受信サーバーから終わりのない行が届いたため、受信を中止しました。"
                                            "メールはサーバーに残っています。");
        }
        if (int r = fill(); r != MAIL_OK)
            return r;
    }
}

int Pop3Session::sendAll(const std::string& data)
{
    size_t off = 0;
    const int timeoutMs = static_cast<int>(settings_.timeoutSeconds * 1000);
    while (off < data.size()) {
        size_t sent = 0;
        CURLcode rc = curl_easy_send(curl_, data.data() + off, data.size() - off, &sent);
        if (rc == CURLE_OK) {
            off += sent;
            continue;
        }
        if (rc != CURLE_AGAIN) {
            broken_ = true;
            return fail(MAIL_ERR_PROTOCOL, "受信サーバーとの接続が途中で切れました。");
        }
        curl_socket_t sock = CURL_SOCKET_BAD;
        curl_easy_getinfo(curl_, CURLINFO_ACTIVESOCKET, &sock);
        pollfd p{static_cast<int>(sock), POLLOUT, 0};
        if (poll(&p, 1, timeoutMs) == 0) {
            broken_ = true;
            return fail(MAIL_ERR_TIMEOUT, "受信サーバーが応答しないため、時間切れになりました。");
        }
    }
    return MAIL_OK;
}

int Pop3Session::command(const std::string& line, std::string& reply)
{
    if (!curl_ || broken_)
        return notInStep();
    // The reply to a RETR sent ahead comes first.
    if (int r = settle(); r != MAIL_OK)
        return r;
    if (int r = sendAll(line + "\r\n"); r != MAIL_OK)
        return r;
    startDeadline(0);
    if (int r = readLine(reply, kReplyLineLimit); r != MAIL_OK)
        return r;
    return judge(reply);
}

int Pop3Session::authenticate(const std::string& user, const std::string& password, bool apop)
{
    if (hasLineBreak(user) || hasLineBreak(password) || user.empty())
        return fail(MAIL_ERR_ARGUMENT, "IDかパスワードに使えない文字が含まれています。");
    std::string reply;
    int r;
    if (apop) {
        const std::string stamp = pop3reply::apopTimestamp(greeting_);
        if (stamp.empty())
            return fail(MAIL_ERR_AUTH, "受信サーバーがAPOPに対応していません。APOPを使わない設定でお試しください。",
                        greeting_);
        std::string seed = stamp + password;
        gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_MD5, seed.c_str(), static_cast<gssize>(seed.size()));
        r = command("APOP " + user + " " + digest, reply);
        g_free(digest);
    } else {
        r = command("USER " + user, reply);
        if (r == MAIL_OK)
            r = command("PASS " + password, reply);
    }
    if (r != MAIL_OK) {
        if (broken_)
            return r;
        return fail(MAIL_ERR_AUTH, "受信サーバーにログインできませんでした。IDとパスワードを確かめてください。", reply);
    }
    loggedIn_ = true;
    r = command("STAT", reply);
    if (r != MAIL_OK)
        return broken_ ? r : fail(r, "受信サーバーからメールの件数を受け取れませんでした。", reply);
    int count = -1;
    if (!pop3reply::statCount(reply, count))
        return outOfStep(reply);
    count_ = count;
    return count;
}

int Pop3Session::checkNumber(int number)
{
    if (!loggedIn_)
        return fail(MAIL_ERR_ARGUMENT, "受信サーバーにログインしていません。");
    if (number < 1)
        return fail(MAIL_ERR_ARGUMENT, "メールの番号が正しくありません。");
    return MAIL_OK;
}

int Pop3Session::retrieve(int number)
{
    if (int r = checkNumber(number); r != MAIL_OK)
        return r;
    if (number == cachedNumber_)
        return MAIL_OK;
    cachedNumber_ = 0;
    cached_ = std::string();
    const size_t limit = settings_.maxMessageBytes;
    // Decided from LIST before anything is fetched: a message too big for the limit stays on
    // the server and the session goes on with the next one.
    const long listed = size(number);
    if (listed < 0) {
        failed_.insert(number);
        return static_cast<int>(listed);
    }
    if (static_cast<unsigned long>(listed) > limit) {
        failed_.insert(number);
        return fail(MAIL_ERR_TOO_LARGE, "メールが大きすぎるため（" + std::to_string(listed) + "バイト、上限"
                                            + std::to_string(limit) + "バイト）受信しませんでした。"
                                            + "メールはサーバーに残っています。");
    }
    std::string msg, reply;
    int r;
    if (ahead_.number == number) {
        // Asked for ahead: its reply may already be here.
        settle();
        r = ahead_.result;
        msg = std::move(ahead_.message);
        reply = std::move(ahead_.reply);
        ahead_ = Ahead();
    } else {
        if (!curl_ || broken_)
            return notInStep();
        if ((r = settle()) != MAIL_OK)
            return r;
        ahead_ = Ahead(); // asked for ahead, but the caller went elsewhere
        if ((r = sendAll("RETR " + std::to_string(number) + "\r\n")) == MAIL_OK) {
            // Room for the whole message at once: growing by doubling would need up to twice its size.
            msg.reserve(std::min(static_cast<size_t>(listed) + 1024, limit + 1024));
            r = readRetrieved(msg, reply, static_cast<size_t>(listed));
        }
    }
    if (r != MAIL_OK) {
        failed_.insert(number);
        if (r == MAIL_ERR_TOO_LARGE)
            return fail(r, "メールが大きすぎるため受信を中止しました。メールはサーバーに残っています。");
        return broken_ ? r : fail(r, "受信サーバーからメールを受け取れませんでした。", reply);
    }
    cachedNumber_ = number;
    cached_ = std::move(msg);
    askAhead(number + 1);
    return MAIL_OK;
}

int Pop3Session::readRetrieved(std::string& message, std::string& reply, size_t listed)
{
    // The whole message within its deadline, however the server paces it.
    startDeadline(listed);
    int r = readLine(reply, kReplyLineLimit);
    if (r != MAIL_OK || (r = judge(reply)) != MAIL_OK)
        return r;
    const size_t limit = settings_.maxMessageBytes;
    std::string line;
    bool tooLarge = false;
    size_t drained = 0;
    for (;;) {
        r = readLine(line, limit);
        if (r != MAIL_OK)
            return r;
        if (line == ".")
            break;
        if (tooLarge) {
            // The server listed it smaller than it is: read it to its end to stay in step,
            // within reason.
            drained += line.size() + 2;
            if (drained > limit) {
                broken_ = true;
                break;
            }
            continue;
        }
        pop3reply::appendDataLine(line, message);
        message += "\r\n";
        if (message.size() > limit) {
            tooLarge = true;
            drained = message.size();
            message = std::string();
        }
    }
    return tooLarge ? MAIL_ERR_TOO_LARGE : MAIL_OK;
}

void Pop3Session::askAhead(int number)
{
    // Only a message the session would fetch anyway, and a small one: a big message is not
    // held while the one before it is still being worked on.
    constexpr long kAheadLimit = 1024 * 1024;
    if (!pipelining_ || broken_ || ahead_.number != 0 || number > count_ || failed_.count(number))
        return;
    const long listed = listedSize(number);
    if (listed < 0 || listed > kAheadLimit || static_cast<unsigned long>(listed) > settings_.maxMessageBytes)
        return;
    if (sendAll("RETR " + std::to_string(number) + "\r\n") == MAIL_OK) {
        ahead_.number = number;
        ahead_.listed = static_cast<size_t>(listed);
    }
}

int Pop3Session::settle()
{
    if (ahead_.number == 0 || ahead_.read)
        return MAIL_OK;
    ahead_.read = true;
    if (!curl_ || broken_) {
        ahead_.result = MAIL_ERR_PROTOCOL;
        return MAIL_ERR_PROTOCOL;
    }
    ahead_.message.reserve(ahead_.listed + 1024);
    ahead_.result = readRetrieved(ahead_.message, ahead_.reply, ahead_.listed);
    if (ahead_.result != MAIL_OK)
        ahead_.message = std::string();
    return broken_ ? ahead_.result : MAIL_OK;
}

std::string Pop3Session::takeRetrieved()
{
    cachedNumber_ = 0;
    return std::move(cached_);
}

int Pop3Session::listAll(const std::string& cmd, std::map<int, std::string>& values)
{
    values.clear();
    std::string reply;
    int r = command(cmd, reply);
    if (r != MAIL_OK)
        return broken_ ? r : MAIL_OK; // refused: the caller asks message by message
    // Only the numbers the server actually lists are kept: a count in the billions from a
    // broken server must not turn into a table of that size.
    std::map<int, std::string> found;
    std::string line;
    const bool ids = cmd == "UIDL";
    // A line of a listing is some twenty bytes, an id line at most some eighty.
    startDeadline(static_cast<size_t>(count_) * (ids ? 80 : 24));
    for (size_t lines = 0;; ++lines) {
        if ((r = readLine(line, kReplyLineLimit)) != MAIL_OK)
            return r;
        if (line == ".")
            break;
        if (lines > static_cast<size_t>(count_) + 16)
            return outOfStep();
        // Lines the session cannot use are ignored, as if the server had not listed them.
        int n = 0;
        std::string value;
        if (pop3reply::listingLine(line, n, value) && n <= count_)
            found[n] = ids && !validUid(value) ? std::string() : std::move(value); // "": no usable id
    }
    values = std::move(found);
    return MAIL_OK;
}

long Pop3Session::listedSize(int number) const
{
    long bytes = -1;
    const auto it = sizes_.find(number);
    return it != sizes_.end() && pop3reply::byteCount(it->second, bytes) ? bytes : -1;
}

long Pop3Session::size(int number)
{
    if (int r = checkNumber(number); r != MAIL_OK)
        return r;
    if (!listed_) {
        listed_ = true;
        if (int r = listAll("LIST", sizes_); r != MAIL_OK)
            return r;
    }
    if (const long bytes = listedSize(number); bytes >= 0)
        return bytes;
    std::string reply;
    int r = command("LIST " + std::to_string(number), reply);
    if (r != MAIL_OK)
        return broken_ ? r : fail(r, "受信サーバーからメールの大きさを受け取れませんでした。", reply);
    long bytes = -1;
    if (!pop3reply::listSize(reply, bytes))
        return outOfStep(reply);
    return bytes;
}

int Pop3Session::uidl(int number, std::string& uid)
{
    if (int r = checkNumber(number); r != MAIL_OK)
        return r;
    if (!uidsListed_) {
        uidsListed_ = true;
        if (int r = listAll("UIDL", uids_); r != MAIL_OK)
            return r;
    }
    const auto noId = [this] {
        return fail(MAIL_ERR_PROTOCOL, "受信サーバーが渡したメールの識別子が正しくないため、識別子なしで受信します。");
    };
    if (const auto it = uids_.find(number); it != uids_.end()) {
        if (it->second.empty())
            return noId();
        uid = it->second;
        return MAIL_OK;
    }
    std::string reply;
    int r = command("UIDL " + std::to_string(number), reply);
    if (r != MAIL_OK)
        return broken_ ? r : fail(r, "受信サーバーからメールの識別子を受け取れませんでした。", reply);
    std::string value;
    if (!pop3reply::uniqueId(reply, value))
        return outOfStep(reply);
    if (!validUid(value))
        return noId();
    uid = std::move(value);
    return MAIL_OK;
}

int Pop3Session::remove(int number)
{
    if (int r = checkNumber(number); r != MAIL_OK)
        return r;
    if (failed_.count(number))
        return fail(MAIL_ERR_PROTOCOL, "このメールは正しく受信できなかったため、サーバーから削除しませんでした。");
    std::string reply;
    int r = command("DELE " + std::to_string(number), reply);
    if (r != MAIL_OK)
        return broken_ ? r : fail(r, "受信サーバーでメールを削除できませんでした。", reply);
    if (number == cachedNumber_) {
        cachedNumber_ = 0;
        cached_.clear();
    }
    if (number == ahead_.number && ahead_.read)
        ahead_ = Ahead();
    return MAIL_OK;
}

int Pop3Session::removeAll(const std::vector<int>& numbers, std::vector<int>& refused)
{
    if (!pipelining_) {
        for (int n : numbers) {
            if (int r = remove(n); r != MAIL_OK) {
                if (broken_)
                    return r;
                refused.push_back(n);
            }
        }
        return MAIL_OK;
    }
    if (!curl_ || broken_)
        return notInStep();
    if (int r = settle(); r != MAIL_OK)
        return r;
    ahead_ = Ahead();
    cachedNumber_ = 0;
    cached_ = std::string();
    // A few hundred commands at a time: the replies to a batch fit in the socket's buffers, so
    // neither side waits on a full buffer while the other one writes.
    constexpr size_t kBatch = 200;
    std::vector<int> asked;
    for (size_t i = 0; i < numbers.size();) {
        std::string batch;
        asked.clear();
        for (; i < numbers.size() && asked.size() < kBatch; ++i) {
            const int n = numbers[i];
            if (n < 1 || failed_.count(n)) {
                refused.push_back(n);
                continue;
            }
            batch += "DELE " + std::to_string(n) + "\r\n";
            asked.push_back(n);
        }
        if (batch.empty())
            continue;
        if (int r = sendAll(batch); r != MAIL_OK)
            return r;
        startDeadline(asked.size() * 32);
        for (int n : asked) {
            std::string reply;
            int r = readLine(reply, kReplyLineLimit);
            if (r == MAIL_OK && (r = judge(reply)) == MAIL_OK)
                continue;
            if (broken_)
                return r;
            refused.push_back(n);
        }
    }
    return MAIL_OK;
}

int Pop3Session::quit()
{
    if (!curl_ || broken_) {
        drop();
        return fail(MAIL_ERR_PROTOCOL, "受信サーバーとの接続が途中で切れたため、削除は確定していません。"
                                       "メールはサーバーに残っています。");
    }
    std::string reply;
    int r = command("QUIT", reply);
    drop();
    if (r != MAIL_OK)
        return broken_ ? r : fail(r, "受信サーバーが終了を受け付けなかったため、削除が確定していない可能性があります。", reply);
    return MAIL_OK;
}
