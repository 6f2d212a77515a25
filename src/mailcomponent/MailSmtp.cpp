// Sending: the message (OutgoingMessage) goes out through libcurl, with SMTP AUTH when the
// server offers it.
#include "MailComponent.h"

#include "TlsMemory.h"
#include "CurlSetup.h"
#include "MailCharset.h"
#include "MailError.h"
#include "MailSettings.h"
#include "MimeText.h"
#include "OutgoingMessage.h"
#include "ServerName.h"

#include <algorithm>
#include <cstring>
#include <curl/curl.h>
#include <vector>

namespace {

struct Upload {
    const std::string& data;
    size_t pos = 0;
};

size_t readUpload(char* buf, size_t size, size_t n, void* userdata)
{
    auto* u = static_cast<Upload*>(userdata);
    size_t len = std::min(size * n, u->data.size() - u->pos);
    std::memcpy(buf, u->data.data() + u->pos, len);
    u->pos += len;
    return len;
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
    MailInitializeWinSock(); // GMime must be started; a no-op when the program did it
    ServerName name;
    if (!parseServerName(mailcharset::cp932ToUtf8(server), true, name)) {
        mailerror::set("送信サーバー名「" + mailcharset::cp932ToUtf8(server) + "」が正しくありません。");
        return MAIL_ERR_ARGUMENT;
    }
    if (tlsmemory::required(name, true)) {
        name.tls = ServerName::Tls::StartTls;
        name.tlsRemembered = true;
    }
    std::string sender = mimetext::trim(from);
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
    const std::string message = outgoing::buildMessage(sender, rcpts, subject, body, files);

    TlsThreadRelease release;
    CURL* curl = curl_easy_init();
    if (!curl) {
        mailerror::set("通信の準備ができませんでした。");
        return MAIL_ERR_CONNECT;
    }
    ServerReplies replies(name);
    char errbuf[CURL_ERROR_SIZE] = {};
    curl_slist* rcptList = nullptr;
    for (const outgoing::Recipient& r : rcpts)
        rcptList = curl_slist_append(rcptList, ("<" + r.address + ">").c_str());
    Upload upload{message};
    curl_easy_setopt(curl, CURLOPT_URL, name.url(true).c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, ("<" + sender + ">").c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcptList);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectServerReply);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &replies);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    const MailSettings& s = mailSettings();
    if (!s.smtpUser.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, s.smtpUser.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, s.smtpPassword.c_str());
    }
    applyCurlTransport(curl, name);
    CURLcode rc = curl_easy_perform(curl);
    if (replies.tlsOffered)
        tlsmemory::remember(name, true);
    curl_slist_free_all(rcptList);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK)
        return reportCurlFailure(rc, true, name, replies, errbuf);
    mailerror::clear();
    return MAIL_OK;
}
