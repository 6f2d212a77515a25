// The POP3 functions of the component. The sessions live in the component's runtime, which
// hands each call its session under the session's own lock.
#include "MailComponent.h"

#include "TlsMemory.h"
#include "CurlSetup.h"
#include "MailCharset.h"
#include "MailError.h"
#include "MailRuntime.h"
#include "MailSettings.h"
#include "MimeText.h"
#include "Pop3Session.h"

#include <memory>
#include <string_view>
#include <utility>

namespace {

std::string cut(std::string_view cp932, size_t bufferSize)
{
    return mailcharset::cutCp932(cp932, bufferSize > 0 ? bufferSize - 1 : 0);
}

// Splits a whole message into the texts a fetch returns: subject and sender decoded to CP932,
// the Date field as delivered, the header block (each cut below the buffer size), and the
// offset where the body starts. The full header is remembered for the attachment step.
size_t readFields(std::string_view raw, std::string& subject, std::string& date, std::string& sender,
                  std::string& header)
{
    const size_t bufferSize = mailSettings().bufferSize;
    size_t headerSize = 0, bodyStart = 0;
    mimetext::findHeaderEnd(raw, headerSize, bodyStart);
    const std::string head(raw.substr(0, headerSize));
    subject = cut(mimetext::decodeWords(mimetext::headerField(head, "Subject"), mimetext::Target::Cp932),
                  bufferSize);
    sender = cut(mimetext::decodeWords(mimetext::headerField(head, "From"), mimetext::Target::Cp932), bufferSize);
    // A control character in the date is marked as in every other text: the caller's texts
    // end at their first NUL.
    date = cut(mailcharset::replaceControls(mailcharset::toCp932(mimetext::headerField(head, "Date"), "")),
               bufferSize);
    header = cut(head, bufferSize);
    mailruntime::rememberMessage(head, raw.substr(bodyStart));
    return bodyStart;
}

int fetch(int handle, int number, std::string& subject, std::string& date, std::string& sender,
          std::string& header, std::string* body)
{
    return static_cast<int>(mailruntime::withSession(handle, [&](Pop3Session& s) -> long {
        if (int r = s.retrieve(number); r != MAIL_OK)
            return r;
        const size_t bodyStart = readFields(s.retrieved(), subject, date, sender, header);
        if (body) {
            // The body is cut out of the fetched message in place: a big message is never
            // held twice, and the session keeps nothing of it afterwards.
            std::string all = s.takeRetrieved();
            all.erase(0, bodyStart);
            *body = std::move(all);
        }
        return MAIL_OK;
    }));
}

} // namespace

int MailPop3Connect(const std::string& server)
{
    ServerName name;
    if (!parseServerName(mailcharset::cp932ToUtf8(server), false, name)) {
        mailerror::set("受信サーバー名「" + mailcharset::cp932ToUtf8(server) + "」が正しくありません。");
        return MAIL_ERR_CONNECT;
    }
    if (tlsmemory::required(name, false)) {
        name.tls = ServerName::Tls::StartTls;
        name.tlsRemembered = true;
    }
    TlsThreadRelease release;
    auto s = std::make_unique<Pop3Session>();
    if (s->connect(name) != MAIL_OK)
        return MAIL_ERR_CONNECT;
    return mailruntime::addSession(std::move(s));
}

int MailPop3Authenticate(int handle, const std::string& user, const std::string& password, int apop)
{
    return static_cast<int>(mailruntime::withSession(
        handle, [&](Pop3Session& s) -> long { return s.authenticate(user, password, apop != 0); }));
}

int MailPop3GetMailStatus(int handle, int number, std::string& subject, std::string& date, std::string& sender,
                          std::string& header, int)
{
    return fetch(handle, number, subject, date, sender, header, nullptr);
}

long MailPop3GetMailSize(int handle, int number)
{
    return mailruntime::withSession(handle, [&](Pop3Session& s) { return s.size(number); });
}

int MailPop3GetMail(int handle, int number, std::string& subject, std::string& date, std::string& sender,
                    std::string& header, std::string& body, int, int)
{
    return fetch(handle, number, subject, date, sender, header, &body);
}

int MailReadMessage(std::string&& raw, std::string& subject, std::string& date, std::string& sender,
                    std::string& header, std::string& body)
{
    const size_t bodyStart = readFields(raw, subject, date, sender, header);
    raw.erase(0, bodyStart);
    body = std::move(raw);
    return MAIL_OK;
}

int MailPop3GetUidl(int handle, int number, std::string& uidl)
{
    return static_cast<int>(
        mailruntime::withSession(handle, [&](Pop3Session& s) -> long { return s.uidl(number, uidl); }));
}

int MailPop3DeleteMail(int handle, int number)
{
    return static_cast<int>(
        mailruntime::withSession(handle, [&](Pop3Session& s) -> long { return s.remove(number); }));
}

int MailPop3DeleteMails(int handle, const std::vector<int>& numbers, std::vector<int>& refused)
{
    refused.clear();
    return static_cast<int>(mailruntime::withSession(
        handle, [&](Pop3Session& s) -> long { return s.removeAll(numbers, refused); }));
}

int MailPop3Connected(int handle)
{
    return static_cast<int>(
        mailruntime::withSession(handle, [](Pop3Session& s) -> long { return s.inStep() ? 1 : 0; }));
}

int MailPop3Close(int handle)
{
    TlsThreadRelease release;
    std::unique_ptr<Pop3Session> s = mailruntime::takeSession(handle);
    return s ? s->quit() : MAIL_ERR_ARGUMENT;
}

int MailPop3Abort(int handle)
{
    TlsThreadRelease release;
    std::unique_ptr<Pop3Session> s = mailruntime::takeSession(handle);
    if (!s)
        return MAIL_ERR_ARGUMENT;
    s->abort();
    return MAIL_OK;
}

int MailGetMessage(int, std::string& text, int& size)
{
    size_t limit = size > 0 ? static_cast<size_t>(size) - 1 : 0;
    text = mailcharset::cutCp932(mailerror::text(), limit);
    return static_cast<int>(text.size());
}
