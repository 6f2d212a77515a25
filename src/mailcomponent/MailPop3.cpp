// The POP3 functions of the component and the handle table behind them.
#include "MailComponent.h"

#include "LastMessage.h"
#include "MailCharset.h"
#include "MailError.h"
#include "MailSettings.h"
#include "MimeText.h"
#include "Pop3Session.h"

#include <map>
#include <memory>
#include <mutex>

namespace {

std::mutex g_lock;
std::map<int, std::unique_ptr<Pop3Session>> g_sessions;
int g_nextHandle = 1;

Pop3Session* session(int handle)
{
    std::lock_guard<std::mutex> g(g_lock);
    auto it = g_sessions.find(handle);
    if (it == g_sessions.end()) {
        mailerror::set("受信の手続きが正しくありません（接続されていません）。");
        return nullptr;
    }
    return it->second.get();
}

std::string cut(std::string_view cp932)
{
    size_t size = mailSettings().bufferSize;
    return mailcharset::cutCp932(cp932, size > 0 ? size - 1 : 0);
}

int fetch(int handle, int number, std::string& subject, std::string& date, std::string& sender,
          std::string& header, std::string* body)
{
    Pop3Session* s = session(handle);
    if (!s)
        return MAIL_ERR_ARGUMENT;
    std::string raw;
    if (int r = s->retrieve(number, raw); r != MAIL_OK)
        return r;
    std::string head, rest;
    mimetext::splitMessage(raw, head, rest);
    subject = cut(mimetext::decodeWords(mimetext::headerField(head, "Subject"), mimetext::Target::Cp932));
    sender = cut(mimetext::decodeWords(mimetext::headerField(head, "From"), mimetext::Target::Cp932));
    date = cut(mailcharset::toCp932(mimetext::headerField(head, "Date"), ""));
    header = cut(head);
    lastmessage::remember(head, rest);
    if (body)
        *body = std::move(rest);
    return MAIL_OK;
}

} // namespace

int MailPop3Connect(const std::string& server)
{
    ServerName name;
    if (!parseServerName(mailcharset::cp932ToUtf8(server), false, name)) {
        mailerror::set("受信サーバー名「" + mailcharset::cp932ToUtf8(server) + "」が正しくありません。");
        return MAIL_ERR_CONNECT;
    }
    auto s = std::make_unique<Pop3Session>();
    if (s->connect(name) != MAIL_OK)
        return MAIL_ERR_CONNECT;
    std::lock_guard<std::mutex> g(g_lock);
    int handle = g_nextHandle++;
    if (g_nextHandle > 30000)
        g_nextHandle = 1;
    g_sessions[handle] = std::move(s);
    return handle;
}

int MailPop3Authenticate(int handle, const std::string& user, const std::string& password, int apop)
{
    Pop3Session* s = session(handle);
    return s ? s->authenticate(user, password, apop != 0) : MAIL_ERR_ARGUMENT;
}

int MailPop3GetMailStatus(int handle, int number, std::string& subject, std::string& date, std::string& sender,
                          std::string& header, int)
{
    return fetch(handle, number, subject, date, sender, header, nullptr);
}

long MailPop3GetMailSize(int handle, int number)
{
    Pop3Session* s = session(handle);
    return s ? s->size(number) : static_cast<long>(MAIL_ERR_ARGUMENT);
}

int MailPop3GetMail(int handle, int number, std::string& subject, std::string& date, std::string& sender,
                    std::string& header, std::string& body, int, int)
{
    return fetch(handle, number, subject, date, sender, header, &body);
}

int MailPop3GetUidl(int handle, int number, std::string& uidl)
{
    Pop3Session* s = session(handle);
    return s ? s->uidl(number, uidl) : MAIL_ERR_ARGUMENT;
}

int MailPop3DeleteMail(int handle, int number)
{
    Pop3Session* s = session(handle);
    return s ? s->remove(number) : MAIL_ERR_ARGUMENT;
}

int MailPop3Close(int handle)
{
    std::unique_ptr<Pop3Session> s;
    {
        std::lock_guard<std::mutex> g(g_lock);
        auto it = g_sessions.find(handle);
        if (it == g_sessions.end()) {
            mailerror::set("受信の手続きが正しくありません（接続されていません）。");
            return MAIL_ERR_ARGUMENT;
        }
        s = std::move(it->second);
        g_sessions.erase(it);
    }
    return s->quit();
}

int MailGetMessage(int, std::string& text, int& size)
{
    size_t limit = size > 0 ? static_cast<size_t>(size) - 1 : 0;
    text = mailcharset::cutCp932(mailerror::text(), limit);
    return static_cast<int>(text.size());
}
