#include "Pop3Session.h"

#include "TlsMemory.h"
#include "CurlSetup.h"
#include "MailComponent.h"
#include "MailError.h"
#include "MailSettings.h"
#include "Pop3Reply.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <glib.h>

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

// The messages asked for ahead: at most this many RETR commands, and this many listed bytes, in
// flight. The commands are a few bytes each, so they never fill the server's input while it
// waits for the program to read; the bytes cover the distance to a server far away many times
// over (1 MiB every round trip of 50 ms is 20 MB/s), while a big message is fetched on its own
// and never held beside others.
constexpr size_t kAheadCommands = 100;
constexpr size_t kAheadBytes = 1024 * 1024;

// A message asked for ahead is kept only up to about its listed size: a server that lists it far
// smaller than it is does not make the program hold many such messages at once. One that goes
// beyond is read to its end and asked for again when the caller comes to it.
size_t aheadKeepLimit(size_t listed) { return 2 * listed + 64 * 1024; }

bool isOk(const std::string& reply) { return reply.rfind("+OK", 0) == 0; }

bool hasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

} // namespace

Pop3Session::~Pop3Session() { drop(); }

void Pop3Session::drop()
{
    // libcurl's own farewell must not send a QUIT that would make the deletions of a broken
    // session take effect.
    wireDrop(curl_);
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
    if (replies.tlsOffered)
        tlsmemory::remember(server, false); // a name that offered TLS never goes without it again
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
    for (;;) {
        // Each wait lasts the time-out at most, and no longer than the reply's deadline.
        int timeoutMs = static_cast<int>(settings_.timeoutSeconds * 1000);
        bool deadlineFirst = false;
        if (deadline_ != std::chrono::steady_clock::time_point::max()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline_ - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0) {
                broken_ = true;
                return fail(MAIL_ERR_TIMEOUT, "受信サーバーからの応答が遅すぎるため、時間切れになりました。"
                                              "メールはサーバーに残っています。");
            }
            if (left < timeoutMs) {
                timeoutMs = static_cast<int>(left);
                deadlineFirst = true;
            }
        }
        CURLcode rc = CURLE_OK;
        switch (wireReceive(curl_, in_, timeoutMs, rc)) {
        case WireResult::Ok:
            return MAIL_OK;
        case WireResult::Closed:
            broken_ = true;
            return fail(MAIL_ERR_PROTOCOL, "受信サーバーとの接続が途中で切れました。"
                                           "削除の確定前に切れたメールはサーバーに残っています。");
        case WireResult::TimedOut:
            if (deadlineFirst)
                continue; // said above, as the deadline's own failure
            broken_ = true;
            return fail(MAIL_ERR_TIMEOUT, "受信サーバーから応答がないため、時間切れになりました。"
                                          "メールはサーバーに残っています。");
        case WireResult::Failed:
            break;
        }
        broken_ = true;
        return fail(MAIL_ERR_PROTOCOL, std::string("受信サーバーとの通信でエラーが発生しました。\r\n詳細: ")
                                           + curl_easy_strerror(rc));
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
    while (!wireTakeLine(in_, inPos_, scanned, line)) {
        if (scanned > limit) {
            broken_ = true;
            return fail(MAIL_ERR_TOO_LARGE, "受信サーバーから終わりのない行が届いたため、受信を中止しました。"
                                            "メールはサーバーに残っています。");
        }
        if (int r = fill(); r != MAIL_OK)
            return r;
    }
    return MAIL_OK;
}

int Pop3Session::sendAll(const std::string& data)
{
    CURLcode rc = CURLE_OK;
    switch (wireSend(curl_, data, static_cast<int>(settings_.timeoutSeconds * 1000), rc)) {
    case WireResult::Ok:
        return MAIL_OK;
    case WireResult::TimedOut:
        broken_ = true;
        return fail(MAIL_ERR_TIMEOUT, "受信サーバーが応答しないため、時間切れになりました。");
    default:
        broken_ = true;
        return fail(MAIL_ERR_PROTOCOL, "受信サーバーとの接続が途中で切れました。");
    }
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
    } else if (pipelining_) {
        // Both in one flight: a refused USER makes the server refuse the PASS after it too.
        if (!curl_ || broken_)
            return notInStep();
        r = sendAll("USER " + user + "\r\nPASS " + password + "\r\n");
        for (int i = 0; i < 2 && !broken_; ++i) {
            std::string line;
            int got = readLine(line, kReplyLineLimit);
            if (got == MAIL_OK)
                got = judge(line);
            if (r == MAIL_OK && got != MAIL_OK) {
                r = got;
                reply = line;
            }
        }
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
    // The count, the sizes and the ids are all needed before the first message: with a server
    // that takes commands in a row they are asked for in one flight.
    const bool together = pipelining_;
    if (together) {
        if ((r = sendAll("STAT\r\nLIST\r\nUIDL\r\n")) != MAIL_OK)
            return r;
        if ((r = readLine(reply, kReplyLineLimit)) != MAIL_OK)
            return r;
        r = judge(reply);
    } else {
        r = command("STAT", reply);
    }
    int count = -1;
    if (r == MAIL_OK && !pop3reply::statCount(reply, count))
        return outOfStep(reply);
    if (r == MAIL_OK)
        count_ = count;
    if (together && !broken_) {
        // The listings are read whatever STAT said, so that the dialogue stays in step.
        listed_ = uidsListed_ = true;
        for (auto* values : {&sizes_, &uids_}) {
            std::string status;
            int got = readLine(status, kReplyLineLimit);
            if (got == MAIL_OK)
                got = readListing(judge(status), *values, values == &uids_);
            if (got != MAIL_OK)
                return got;
        }
    }
    if (r != MAIL_OK)
        return broken_ ? r : fail(r, "受信サーバーからメールの件数を受け取れませんでした。", reply);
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
    int r = MAIL_OK;
    bool fetched = false;
    auto queued = std::find_if(ahead_.begin(), ahead_.end(), [number](const Ahead& a) { return a.number == number; });
    if (queued == ahead_.end()) {
        // Not asked for ahead (the first message, or the caller went elsewhere): the replies on
        // their way are read and dropped, and this message goes out at the head of a new flight.
        if (!curl_ || broken_)
            return notInStep();
        if ((r = settle()) != MAIL_OK)
            return r;
        ahead_.clear();
        nextAhead_ = number;
        askAhead(number - 1);
        queued = std::find_if(ahead_.begin(), ahead_.end(), [number](const Ahead& a) { return a.number == number; });
    }
    if (queued != ahead_.end()) {
        // Its reply, and those before it, may already be here. Those before it the caller went
        // past; they are not kept any longer.
        const size_t index = static_cast<size_t>(queued - ahead_.begin());
        settle(index);
        Ahead a = std::move(ahead_[index]);
        ahead_.erase(ahead_.begin(), ahead_.begin() + static_cast<std::ptrdiff_t>(index) + 1);
        if (!a.again) {
            fetched = true;
            r = a.result;
            msg = std::move(a.message);
            reply = std::move(a.reply);
            if (r != MAIL_OK && !a.error.empty())
                mailerror::restore(std::move(a.error));
        }
    }
    if (!fetched && r == MAIL_OK) {
        if (!curl_ || broken_)
            return notInStep();
        // Its reply must come after every reply still on its way.
        if ((r = settle()) != MAIL_OK)
            return r;
        if ((r = sendAll("RETR " + std::to_string(number) + "\r\n")) == MAIL_OK) {
            // Room for the whole message at once: growing by doubling would need up to twice its size.
            msg.reserve(std::min(static_cast<size_t>(listed) + 1024, limit + 1024));
            r = readRetrieved(msg, reply, limit, static_cast<size_t>(listed));
        }
    }
    if (r != MAIL_OK) {
        failed_.insert(number);
        askAhead(number);
        if (r == MAIL_ERR_TOO_LARGE)
            return fail(r, "メールが大きすぎるため受信を中止しました。メールはサーバーに残っています。");
        if (broken_)
            return r;
        return fail(r, "受信サーバーからメールを受け取れませんでした。", reply);
    }
    cachedNumber_ = number;
    cached_ = std::move(msg);
    askAhead(number);
    return MAIL_OK;
}

int Pop3Session::readRetrieved(std::string& message, std::string& reply, size_t keep, size_t listed)
{
    // The whole message within its deadline, however the server paces it; the replies after it
    // have the time-out alone again.
    startDeadline(listed);
    const int r = readRetrievedLines(message, reply, keep);
    deadline_ = std::chrono::steady_clock::time_point::max();
    return r;
}

int Pop3Session::readRetrievedLines(std::string& message, std::string& reply, size_t keep)
{
    int r = readLine(reply, kReplyLineLimit);
    if (r != MAIL_OK || (r = judge(reply)) != MAIL_OK)
        return r;
    const size_t limit = std::min(keep, settings_.maxMessageBytes);
    std::string line;
    bool tooLarge = false;
    size_t drained = 0;
    for (;;) {
        // A line may be as long as a whole message, whatever was listed.
        r = readLine(line, settings_.maxMessageBytes);
        if (r != MAIL_OK)
            return r;
        if (line == ".")
            break;
        if (tooLarge) {
            // The server listed it smaller than it is: read it to its end to stay in step,
            // within reason.
            drained += line.size() + 2;
            if (drained > settings_.maxMessageBytes) {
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
    if (!pipelining_ || broken_ || !curl_)
        return;
    nextAhead_ = std::max(nextAhead_, number + 1);
    size_t bytes = 0;
    for (const Ahead& a : ahead_)
        bytes += a.listed;
    std::string batch;
    // Only messages the session would fetch anyway, in order. A big one (or one without a listed
    // size) stops the asking: it is fetched on its own when the caller comes to it, and the
    // asking goes on after it.
    while (ahead_.size() < kAheadCommands && nextAhead_ <= count_) {
        const int n = nextAhead_;
        if (failed_.count(n)) {
            ++nextAhead_;
            continue;
        }
        const long listed = listedSize(n);
        if (listed < 0 || static_cast<unsigned long>(listed) > settings_.maxMessageBytes
            || bytes + static_cast<size_t>(listed) > kAheadBytes)
            break;
        Ahead a;
        a.number = n;
        a.listed = static_cast<size_t>(listed);
        ahead_.push_back(std::move(a));
        bytes += static_cast<size_t>(listed);
        batch += "RETR " + std::to_string(n) + "\r\n";
        ++nextAhead_;
    }
    // A failed send breaks the session: the replies asked for are then read as failures.
    if (!batch.empty())
        sendAll(batch);
}

void Pop3Session::readAhead(Ahead& a)
{
    a.read = true;
    if (!curl_ || broken_) {
        a.result = MAIL_ERR_PROTOCOL;
        return;
    }
    a.message.reserve(a.listed + 1024);
    a.result = readRetrieved(a.message, a.reply, aheadKeepLimit(a.listed), a.listed);
    if (a.result == MAIL_ERR_TOO_LARGE && !broken_) {
        // Far longer than listed: read to its end, asked for again on its own when wanted.
        a.again = true;
        a.result = MAIL_OK;
    }
    if (a.result != MAIL_OK || a.again)
        a.message = std::string();
    if (a.result != MAIL_OK)
        a.error = mailerror::text();
}

int Pop3Session::settle(size_t index)
{
    for (size_t i = 0; i < ahead_.size() && i <= index; ++i) {
        if (ahead_[i].read)
            continue;
        readAhead(ahead_[i]);
        if (broken_)
            return ahead_[i].result;
    }
    return MAIL_OK;
}

std::string Pop3Session::takeRetrieved()
{
    cachedNumber_ = 0;
    return std::move(cached_);
}

int Pop3Session::listAll(const std::string& cmd, std::map<int, std::string>& values)
{
    std::string reply;
    return readListing(command(cmd, reply), values, cmd == "UIDL");
}

int Pop3Session::readListing(int status, std::map<int, std::string>& values, bool ids)
{
    values.clear();
    if (status != MAIL_OK)
        return broken_ ? status : MAIL_OK; // refused: the caller asks message by message
    // The whole listing within its deadline: a line of a listing is some twenty bytes, an id
    // line at most some eighty. The replies after it have the time-out alone again.
    startDeadline(static_cast<size_t>(std::max(count_, 0)) * (ids ? 80 : 24));
    const int r = readListingLines(values, ids);
    deadline_ = std::chrono::steady_clock::time_point::max();
    return r;
}

int Pop3Session::readListingLines(std::map<int, std::string>& values, bool ids)
{
    int r = MAIL_OK;
    // Only the numbers the server actually lists are kept: a count in the billions from a
    // broken server must not turn into a table of that size.
    std::map<int, std::string> found;
    std::string line;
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
    // What came ahead for it is not wanted any more (command() has read every reply ahead).
    std::erase_if(ahead_, [number](const Ahead& a) { return a.number == number; });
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
    ahead_.clear();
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
