// Sending through the real local SMTP server; what arrives is read back from the maildir with
// Python's email package, a parser independent of this component.
#include "MailComponent.h"
#include "MailServerEnv.h"
#include "TestFiles.h"

#include <cstdio>
#include <glib.h>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Parsed {
    std::map<std::string, std::string> fields;
    std::vector<std::vector<std::string>> to, attachments;
};

std::vector<std::string> splitTabs(const std::string& line)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        parts.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos)
            return parts;
        start = tab + 1;
    }
}

Parsed parseWithPython(const std::string& file)
{
    Parsed p;
    std::string cmd = std::string("/usr/bin/python3 ") + KOSEI_TESTS_DIR + "/parse_sent.py '" + file + "'";
    FILE* f = popen(cmd.c_str(), "r");
    std::string text;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, f))
        text.append(buf, n);
    EXPECT_EQ(pclose(f), 0) << "python could not parse " << file;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        auto parts = splitTabs(line);
        if (parts[0] == "to")
            p.to.push_back({parts[1], parts[2]});
        else if (parts[0] == "attachment")
            p.attachments.push_back({parts[1], parts[2], parts[3]});
        else if (parts.size() > 1)
            p.fields[parts[0]] = parts[1];
    }
    return p;
}

std::string sha256(const std::string& bytes)
{
    gchar* h = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string s(h);
    g_free(h);
    return s;
}

class SmtpServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        env = MailServerEnv::get();
        ASSERT_NE(env, nullptr);
        user = MailServerEnv::userForTest();
        for (const char* suffix : {"", "-a", "-b"})
            env->clear(user + suffix);
        MailSetCaFile(env->caFile);
        MailSetSmtpAccount(user, env->password);
    }
    void TearDown() override
    {
        MailSetCaFile("");
        MailSetSmtpAccount("", "");
    }
    std::string plain() const { return "127.0.0.1:" + std::to_string(env->smtp); }

    const MailServerEnv* env = nullptr;
    std::string user;
};

struct SendCase {
    const char* subject; // UTF-8
    const char* body;    // UTF-8, CR LF
    const char* charset; // what the body should be sent as
};

class SmtpRoundTrip : public SmtpServer, public ::testing::WithParamInterface<SendCase> {};

TEST_P(SmtpRoundTrip, SubjectBodyRecipientsAndAttachmentsArriveIntact)
{
    const SendCase& c = GetParam();
    TempFolder files;
    std::string binary;
    for (int i = 0; i < 3000; ++i)
        binary += static_cast<char>(i * 7 % 256);
    writeBytes(files.path() / "見積書①.txt", sj("見積もりです"));
    writeBytes(files.path() / "data.bin", binary);
    std::string attachments = (files.path() / "見積書①.txt").string() + "," + (files.path() / "data.bin").string();
    std::string to = sj("日本太郎") + "<" + user + "@example.jp>";

    ASSERT_EQ(MailSmtpSendMail(plain(), to, "", "", "sender@example.jp", sj(c.subject), sj(c.body), "", attachments, 0),
              MAIL_OK)
        << lastError();
    auto delivered = env->messageFiles(user);
    ASSERT_EQ(delivered.size(), 1u);
    Parsed p = parseWithPython(delivered[0]);
    EXPECT_EQ(p.fields["subject"], c.subject);
    EXPECT_EQ(p.fields["from"], "sender@example.jp");
    EXPECT_EQ(p.fields["return-path"], "<sender@example.jp>");
    EXPECT_EQ(p.fields["has-date"], "yes");
    EXPECT_EQ(p.fields["has-message-id"], "yes");
    EXPECT_EQ(p.fields["charset"], c.charset);
    std::string body;
    gsize len = 0;
    guchar* raw = g_base64_decode(p.fields["body"].c_str(), &len);
    body.assign(reinterpret_cast<char*>(raw), len);
    g_free(raw);
    std::string expectedBody = c.body;
    size_t pos;
    while ((pos = expectedBody.find("\r\n")) != std::string::npos)
        expectedBody.replace(pos, 2, "\n");
    while (!body.empty() && body.back() == '\n')
        body.pop_back();
    EXPECT_EQ(body, expectedBody);
    ASSERT_EQ(p.to.size(), 1u);
    EXPECT_EQ(p.to[0], (std::vector<std::string>{"日本太郎", user + "@example.jp"}));
    ASSERT_EQ(p.attachments.size(), 2u);
    EXPECT_EQ(p.attachments[0], (std::vector<std::string>{"見積書①.txt", sha256(sj("見積もりです")), std::to_string(sj("見積もりです").size())}));
    EXPECT_EQ(p.attachments[1], (std::vector<std::string>{"data.bin", sha256(binary), "3000"}));
}

INSTANTIATE_TEST_SUITE_P(Charsets, SmtpRoundTrip,
                         ::testing::Values(SendCase{"会議のお知らせ", "明日は会議です。\r\n.\r\n二行目", "iso-2022-jp"},
                                           SendCase{"丸数字①とｶﾅ", "㈱の本文\r\n半角ｶﾅ", "utf-8"}),
                         [](const auto& info) { return std::string(info.param.charset) == "utf-8" ? "Utf8" : "Jis"; });

TEST_F(SmtpServer, SeveralRecipientsEachGetTheMessage)
{
    std::string to = user + "-a@example.jp, " + sj("二郎") + "<" + user + "-b@example.jp>";
    ASSERT_EQ(MailSmtpSendMail(plain(), to, "", "", "s@example.jp", "hi", "body", "", "", 0), MAIL_OK) << lastError();
    EXPECT_EQ(env->messageFiles(user + "-a").size(), 1u);
    EXPECT_EQ(env->messageFiles(user + "-b").size(), 1u);
    Parsed p = parseWithPython(env->messageFiles(user + "-b")[0]);
    EXPECT_EQ(p.to.size(), 2u);
}

TEST_F(SmtpServer, MissingAttachmentSendsNothing)
{
    TempFolder files;
    std::string missing = (files.path() / "無い.pdf").string();
    EXPECT_EQ(MailSmtpSendMail(plain(), user + "@example.jp", "", "", "s@example.jp", "x", "y", "", missing, 0),
              MAIL_ERR_FILE);
    EXPECT_NE(lastError().find("無い.pdf"), std::string::npos) << lastError();
    EXPECT_EQ(env->messageFiles(user).size(), 0u);
}

TEST_F(SmtpServer, FailuresAreNegativeWithAJapaneseTextAndTheServersReply)
{
    MailSetSmtpAccount(user, "wrong");
    EXPECT_EQ(MailSmtpSendMail(plain(), user + "@example.jp", "", "", "s@example.jp", "x", "y", "", "", 0),
              MAIL_ERR_AUTH);
    EXPECT_NE(lastError().find("ログインできませんでした"), std::string::npos) << lastError();
    EXPECT_NE(lastError().find("535"), std::string::npos) << "the server's reply: " << lastError();

    MailSetSmtpAccount("", "");
    EXPECT_LT(MailSmtpSendMail(plain(), user + "@example.jp", "", "", "s@example.jp", "x", "y", "", "", 0), 0);
    EXPECT_NE(lastError().find("530"), std::string::npos) << "AUTH required: " << lastError();

    EXPECT_EQ(MailSmtpSendMail(plain(), "", "", "", "s@example.jp", "x", "y", "", "", 0), MAIL_ERR_ARGUMENT);
    EXPECT_NE(lastError().find("宛先"), std::string::npos);
    EXPECT_EQ(MailSmtpSendMail("127.0.0.1:1", user + "@example.jp", "", "", "s@example.jp", "x", "y", "", "", 0),
              MAIL_ERR_CONNECT);
    EXPECT_NE(lastError().find("接続できませんでした"), std::string::npos);
    EXPECT_EQ(env->messageFiles(user).size(), 0u);
}

TEST_F(SmtpServer, SmtpsAndStarttlsWithTheTestCertificate)
{
    const std::string servers[] = {
        "smtps://localhost:" + std::to_string(env->smtps),
        "smtp+starttls://127.0.0.1:" + std::to_string(env->smtp),
    };
    for (const std::string& server : servers)
        EXPECT_EQ(MailSmtpSendMail(server, user + "@example.jp", "", "", "s@example.jp", "tls", "y", "", "", 0), MAIL_OK)
            << server << " " << lastError();
    EXPECT_EQ(env->messageFiles(user).size(), 2u);
    MailSetCaFile("");
    EXPECT_EQ(MailSmtpSendMail(servers[0], user + "@example.jp", "", "", "s@example.jp", "tls", "y", "", "", 0),
              MAIL_ERR_TLS);
    EXPECT_NE(lastError().find("証明書"), std::string::npos) << lastError();
}

} // namespace
