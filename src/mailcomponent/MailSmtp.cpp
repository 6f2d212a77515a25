// Sending: the message (OutgoingMessage) goes out over an SMTP session (SmtpSession), one per
// message, or one for a whole run of messages.
#include "MailComponent.h"

#include "MailError.h"
#include "MailSettings.h"
#include "SmtpSession.h"

#include <limits>
#include <map>
#include <memory>
#include <mutex>

namespace {

// The open sending sessions by handle. A session is used under its own lock, so that closing it
// waits for a send that is still using it.
struct Open {
    std::mutex lock;
    std::unique_ptr<SmtpSession> session;
};
std::mutex g_tableLock;
std::map<int, std::shared_ptr<Open>> g_sessions;
int g_nextHandle = 1;

std::shared_ptr<Open> find(int handle)
{
    std::lock_guard<std::mutex> g(g_tableLock);
    const auto it = g_sessions.find(handle);
    if (it == g_sessions.end()) {
        mailerror::set("送信の手続きが見つかりません。");
        return nullptr;
    }
    return it->second;
}

} // namespace

int MailSetSmtpAccount(const std::string& user, const std::string& password)
{
    changeMailSettings([&](MailSettings& s) {
        s.smtpUser = user;
        s.smtpPassword = password;
    });
    return 0;
}

int MailSmtpSendMail(const std::string& server, const std::string& to, const std::string&, const std::string&,
                     const std::string& from, const std::string& subject, const std::string& body,
                     const std::string&, const std::string& attachments, int)
{
    SmtpSession session(server);
    return session.send(to, from, subject, body, attachments);
}

int MailSmtpOpen(const std::string& server)
{
    std::lock_guard<std::mutex> g(g_tableLock);
    int handle = g_nextHandle;
    // A handle is never one still open, even after the numbers wrap.
    while (g_sessions.count(handle) || handle <= 0)
        handle = handle == std::numeric_limits<int>::max() || handle <= 0 ? 1 : handle + 1;
    g_nextHandle = handle == std::numeric_limits<int>::max() ? 1 : handle + 1;
    auto entry = std::make_shared<Open>();
    entry->session = std::make_unique<SmtpSession>(server);
    g_sessions[handle] = std::move(entry);
    return handle;
}

int MailSmtpSessionSend(int handle, const std::string& to, const std::string&, const std::string&,
                        const std::string& from, const std::string& subject, const std::string& body,
                        const std::string&, const std::string& attachments, int)
{
    std::shared_ptr<Open> entry = find(handle);
    if (!entry)
        return MAIL_ERR_ARGUMENT;
    std::lock_guard<std::mutex> g(entry->lock);
    return entry->session->send(to, from, subject, body, attachments);
}

int MailSmtpClose(int handle)
{
    std::shared_ptr<Open> entry;
    {
        std::lock_guard<std::mutex> g(g_tableLock);
        const auto it = g_sessions.find(handle);
        if (it == g_sessions.end()) {
            mailerror::set("送信の手続きが見つかりません。");
            return MAIL_ERR_ARGUMENT;
        }
        entry = std::move(it->second);
        g_sessions.erase(it);
    }
    std::lock_guard<std::mutex> g(entry->lock);
    entry->session->quit();
    return MAIL_OK;
}
