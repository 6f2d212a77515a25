#include "CurlSetup.h"

#include "MailComponent.h"
#include "MailError.h"
#include "MailSettings.h"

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
    if (!s.caFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, s.caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_USE_SSL,
                     server.tls == ServerName::Tls::StartTls ? static_cast<long>(CURLUSESSL_ALL)
                                                             : static_cast<long>(CURLUSESSL_NONE));
}

std::string ServerReplies::last() const
{
    std::string s = lines;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    size_t nl = s.rfind('\n');
    return nl == std::string::npos ? s : s.substr(nl + 1);
}

size_t collectServerReply(char* data, size_t size, size_t n, void* userdata)
{
    auto* r = static_cast<ServerReplies*>(userdata);
    if (r->lines.size() < 65536)
        r->lines.append(data, size * n);
    return size * n;
}

int reportCurlFailure(CURLcode rc, bool smtp, const ServerName& server, const std::string& serverReply,
                      const char* curlDetail)
{
    const std::string who = smtp ? "送信サーバー" : "受信サーバー";
    const std::string where = "「" + server.display() + "」";
    std::string detail = curlDetail && *curlDetail ? curlDetail : curl_easy_strerror(rc);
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
        mailerror::set(who + "が暗号化通信（STARTTLS）に対応していないため、通信を中止しました。",
                       serverReply);
        return MAIL_ERR_TLS;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        mailerror::set(who + "の証明書を確認できなかったため、通信を中止しました。"
                             "サーバー名と証明書を確かめてください。",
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
