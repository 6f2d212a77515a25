/*
 * Keeps one process-wide failure text in CP932: set builds it from a Japanese message plus
 * optional server-reply and detail lines, clear empties it, text copies it out and restore puts a
 * copied text back, each under one mutex.
 */
#include "MailError.h"

#include "MailCharset.h"

#include <mutex>

namespace mailerror {
namespace {
std::mutex g_lock;
std::string g_text;
}

void set(std::string_view japanese, std::string_view serverReply, std::string_view detail)
{
    // Everything is converted before the lock is taken, so the lock covers only the final move.
    std::string t = mailcharset::utf8ToCp932(japanese);
    std::string reply(serverReply);
    while (!reply.empty() && (reply.back() == '\r' || reply.back() == '\n'))
        reply.pop_back();
    if (!reply.empty()) {
        t += "\r\n";
        t += mailcharset::utf8ToCp932("サーバーの応答: ");
        t += mailcharset::toCp932(reply, "");
    }
    if (!detail.empty()) {
        t += "\r\n";
        t += mailcharset::utf8ToCp932("詳細: ");
        t += mailcharset::toCp932(detail, "");
    }
    std::lock_guard<std::mutex> g(g_lock);
    g_text = std::move(t);
}

void clear()
{
    std::lock_guard<std::mutex> g(g_lock);
    g_text.clear();
}

std::string text()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_text;
}

void restore(std::string cp932)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_text = std::move(cp932);
}

} // namespace mailerror
