/*
 * Holds the component's shared state in one Runtime built on first use: settings, whether libcurl
 * and GMime are started, the session table and a fingerprint of the last fetched message. The
 * table lock guards the map and these fields. Each session sits in a Slot with its own mutex, so
 * withSession and takeSession copy the slot pointer out under the table lock and then wait on the
 * slot lock alone. Both check for a null session after locking, because another call may have
 * taken it meanwhile.
 */
#include "MailRuntime.h"

#include "CurlSetup.h"

#include "MailComponent.h"
#include "MailError.h"
#include "MailSettings.h"
#include "Pop3Session.h"

#include <climits>
#include <curl/curl.h>
#include <gmime/gmime.h>
#include <map>
#include <mutex>

namespace {

// Shared so that a caller holding a copied pointer can still lock the mutex after takeSession has
// erased the slot from the map.
struct Slot {
    std::mutex use;
    std::unique_ptr<Pop3Session> session;
};

struct Runtime {
    std::mutex lock;
    MailSettings settings;
    bool started = false;
    std::map<int, std::shared_ptr<Slot>> sessions;
    // Wraps from INT_MAX to 1, so handles are always positive.
    int lastHandle = 0;
    std::string header;
    size_t bodySize = 0;
    size_t bodyHash = 0;
};

Runtime& runtime()
{
    static Runtime r;
    return r;
}

void unknownHandle()
{
    mailerror::set("受信の手続きが正しくありません（接続されていません）。");
}

} // namespace

const MailSettings mailSettings()
{
    Runtime& r = runtime();
    std::lock_guard<std::mutex> g(r.lock);
    return r.settings;
}

void changeMailSettings(const std::function<void(MailSettings&)>& change)
{
    Runtime& r = runtime();
    std::lock_guard<std::mutex> g(r.lock);
    change(r.settings);
}

namespace mailruntime {

int start()
{
    Runtime& r = runtime();
    std::lock_guard<std::mutex> g(r.lock);
    if (r.started)
        return 0;
    // On failure started stays false, so a later start tries again.
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return -1;
    g_mime_init();
    r.started = true;
    return 0;
}

int end()
{
    Runtime& r = runtime();
    std::lock_guard<std::mutex> g(r.lock);
    if (!r.started)
        return 0;
    g_mime_shutdown();
    curl_global_cleanup();
    r.started = false;
    return 0;
}

int addSession(std::unique_ptr<Pop3Session> session)
{
    Runtime& r = runtime();
    auto slot = std::make_shared<Slot>();
    slot->session = std::move(session);
    std::lock_guard<std::mutex> g(r.lock);
    // The next number that is not in use; the table never holds INT_MAX sessions.
    do
        r.lastHandle = r.lastHandle == INT_MAX ? 1 : r.lastHandle + 1;
    while (r.sessions.count(r.lastHandle));
    r.sessions.emplace(r.lastHandle, std::move(slot));
    return r.lastHandle;
}

long withSession(int handle, const std::function<long(Pop3Session&)>& use)
{
    std::shared_ptr<Slot> slot;
    {
        Runtime& r = runtime();
        std::lock_guard<std::mutex> g(r.lock);
        auto it = r.sessions.find(handle);
        if (it != r.sessions.end())
            slot = it->second;
    }
    if (!slot) {
        unknownHandle();
        return MAIL_ERR_ARGUMENT;
    }
    std::lock_guard<std::mutex> g(slot->use);
    if (!slot->session) { // closed while this call waited for it
        unknownHandle();
        return MAIL_ERR_ARGUMENT;
    }
    TlsThreadRelease release;
    return use(*slot->session);
}

std::unique_ptr<Pop3Session> takeSession(int handle)
{
    std::shared_ptr<Slot> slot;
    {
        Runtime& r = runtime();
        std::lock_guard<std::mutex> g(r.lock);
        auto it = r.sessions.find(handle);
        if (it == r.sessions.end()) {
            unknownHandle();
            return nullptr;
        }
        slot = std::move(it->second);
        r.sessions.erase(it);
    }
    std::lock_guard<std::mutex> g(slot->use);
    if (!slot->session)
        unknownHandle();
    // Leaves the slot's session null, and a withSession still waiting on this slot then reports an
    // unknown handle.
    return std::move(slot->session);
}

void rememberMessage(const std::string& header, std::string_view body)
{
    const size_t hash = std::hash<std::string_view>{}(body);
    Runtime& r = runtime();
    std::lock_guard<std::mutex> g(r.lock);
    r.header = header;
    r.bodySize = body.size();
    r.bodyHash = hash;
}

std::string fullHeader(const std::string& header, std::string_view body)
{
    Runtime& r = runtime();
    {
        std::lock_guard<std::mutex> g(r.lock);
        // Cheap checks come first. The hash of a large body is computed with the lock released,
        // and everything is checked again because rememberMessage may have run meanwhile. Example:
        // a 100-byte cut header that starts a remembered 5,000-byte header, with equal body size
        // and hash, returns the 5,000-byte one.
        if (body.size() != r.bodySize || r.header.size() <= header.size()
            || r.header.compare(0, header.size(), header) != 0)
            return header;
    }
    const size_t hash = std::hash<std::string_view>{}(body);
    std::lock_guard<std::mutex> g(r.lock);
    return hash == r.bodyHash && body.size() == r.bodySize && r.header.size() > header.size()
            && r.header.compare(0, header.size(), header) == 0
        ? r.header
        : header;
}

} // namespace mailruntime
