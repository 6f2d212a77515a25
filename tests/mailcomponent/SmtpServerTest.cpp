// Sending through the real local SMTP server; what arrives is read back from the maildir with
// Python's email package, a parser independent of this component.
#include "MailComponent.h"
#include "MailServerEnv.h"
#include "TestFiles.h"

#include <algorithm>
#include <cstdio>
#include <glib.h>
#include <gtest/gtest.h>
#include <map>
#include <vector>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Parsed {
    std::map<std::string, std::string> fields;
    std::vector<std::vector<std::string>> to, attachments;
    std::vector<std::string> fieldNames;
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
        else if (parts[0] == "field")
            p.fieldNames.push_back(parts[1]);
        else if (parts[0] == "attachment")
            p.attachments.push_back({parts[1], parts[2], parts[3]});
        else if (parts.size() > 1)
            p.fields[parts[0]] = parts[1];
    }
    return p;
}

std::string base64Decoded(const std::string& text)
{
    gsize len = 0;
    guchar* raw = g_base64_decode(text.c_str(), &len);
    std::string bytes(reinterpret_cast<char*>(raw), len);
    g_free(raw);
    return bytes;
}

// The header block of a delivered message as its lines, without their CR LF (the lines the
// server put before the message, Return-Path and Delivered-To, included).
std::vector<std::string> headerLines(const std::string& file)
{
    std::string raw = readBytes(file);
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t end = raw.find("\r\n", start);
        if (end == std::string::npos || end == start)
            return lines;
        lines.push_back(raw.substr(start, end - start));
        start = end + 2;
    }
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
        MailSetSmtpAccount(user, env->password);
    }
    void TearDown() override { MailSetSmtpAccount("", ""); }
    std::string plain() const { return "127.0.0.1:" + std::to_string(env->smtp); }
    // The greeting the client sends: EHLO with this machine's name.
    static std::string ehlo()
    {
        char host[256] = {};
        gethostname(host, sizeof host - 1);
        return std::string("EHLO ") + host;
    }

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
    std::string body = base64Decoded(p.fields["body"]);
    // Line ends as the parser hands them out (it gives LF for 7bit text, the CR LF of the
    // canonical form for base64): the text itself is compared here, its line ends elsewhere.
    std::string lf;
    for (char ch : body)
        if (ch != '\r')
            lf += ch;
    while (!lf.empty() && lf.back() == '\n')
        lf.pop_back();
    std::string expectedBody;
    for (char ch : std::string(c.body))
        if (ch != '\r')
            expectedBody += ch;
    EXPECT_EQ(lf, expectedBody);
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

// The whole dialogue, in order: a plain name switches to TLS before it logs in, because the
// server offers STARTTLS; the explicit names keep their own way of starting TLS.
TEST_F(SmtpServer, TheWholeDialogueForEachKindOfServerName)
{
    const std::string rcpt = user + "@example.jp";
    const std::vector<std::string> afterTls = {
        ehlo(), "AUTH PLAIN " + user, "MAIL FROM:<s@example.jp> SIZE=n", "RCPT TO:<" + rcpt + ">", "DATA", "QUIT"};
    std::vector<std::string> starttls = {ehlo(), "STARTTLS"};
    starttls.insert(starttls.end(), afterTls.begin(), afterTls.end());
    const struct {
        std::string server;
        std::vector<std::string> dialogue;
    } cases[] = {
        {plain(), starttls},
        {"smtp+starttls://127.0.0.1:" + std::to_string(env->smtp), starttls},
        {"smtps://localhost:" + std::to_string(env->smtps), afterTls},
    };
    for (const auto& c : cases) {
        env->clear(user);
        const size_t before = env->smtpSessions(rcpt).size();
        ASSERT_EQ(MailSmtpSendMail(c.server, rcpt, "", "", "s@example.jp", "tls", "y", "", "", 0), MAIL_OK)
            << c.server << " " << lastError();
        const auto sessions = env->smtpSessions(rcpt);
        ASSERT_EQ(sessions.size(), before + 1) << c.server;
        EXPECT_EQ(sessions.back(), c.dialogue) << c.server;
        EXPECT_EQ(env->messageFiles(user).size(), 1u) << c.server;
    }
}

// Trust comes from the system's store or from SSL_CERT_FILE / SSL_CERT_DIR, as with other TLS
// programs. Without it, every kind of server name ends before the ID and password are sent,
// with a message that says the certificate is not trusted: never a quiet fall-back to clear text.
TEST_F(SmtpServer, AnUntrustedCertificateStopsTheSendBeforeTheLogin)
{
    ScopedEnv noFile("SSL_CERT_FILE", nullptr);
    const std::string rcpt = user + "@example.jp";
    for (const std::string& server : {plain(), "smtp+starttls://127.0.0.1:" + std::to_string(env->smtp),
                                      "smtps://localhost:" + std::to_string(env->smtps)}) {
        EXPECT_EQ(MailSmtpSendMail(server, rcpt, "", "", "s@example.jp", "x", "y", "", "", 0), MAIL_ERR_TLS) << server;
        EXPECT_NE(lastError().find("証明書が信頼できない"), std::string::npos) << lastError();
        EXPECT_NE(lastError().find("SSL_CERT_FILE"), std::string::npos) << lastError();
    }
    // No session of this test's account ever logged in or named a recipient.
    EXPECT_EQ(env->smtpSessions(user), std::vector<std::vector<std::string>>{});
    EXPECT_EQ(env->messageFiles(user).size(), 0u);
}

TEST_F(SmtpServer, ACertificateFolderInSslCertDirIsTrustedToo)
{
    TempFolder certs;
    // A folder of certificates is looked up by the hash of the issuer's name, as c_rehash names them.
    std::string cmd = "openssl x509 -hash -noout -in '" + env->caFile + "'";
    FILE* f = popen(cmd.c_str(), "r");
    char hash[64] = {};
    ASSERT_NE(fgets(hash, sizeof hash, f), nullptr);
    pclose(f);
    std::string name = hash;
    name.erase(name.find_last_not_of("\r\n") + 1);
    writeBytes(certs.path() / (name + ".0"), readBytes(env->caFile));

    ScopedEnv noFile("SSL_CERT_FILE", nullptr);
    ScopedEnv dir("SSL_CERT_DIR", certs.path().c_str());
    EXPECT_EQ(MailSmtpSendMail(plain(), user + "@example.jp", "", "", "s@example.jp", "x", "y", "", "", 0), MAIL_OK)
        << lastError();
    EXPECT_EQ(env->messageFiles(user).size(), 1u);
}

// A refused recipient: the user reads the server's refusal, not the goodbye that followed it,
// and nobody gets the message.
TEST_F(SmtpServer, ARefusedRecipientShowsTheServersRefusal)
{
    const std::string known = user + "@example.jp", unknown = "unknown-" + user + "@example.jp";
    EXPECT_LT(MailSmtpSendMail(plain(), known + ", " + unknown, "", "", "s@example.jp", "x", "y", "", "", 0), 0);
    const std::string error = lastError();
    EXPECT_NE(error.find("サーバーの応答: 550 5.1.1 <" + unknown + ">: Recipient address rejected: User unknown"),
              std::string::npos)
        << error;
    EXPECT_EQ(error.find("221"), std::string::npos) << error;
    EXPECT_EQ(env->messageFiles(user).size(), 0u);
    const auto sessions = env->smtpSessions(unknown);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0], (std::vector<std::string>{ehlo(), "STARTTLS", ehlo(), "AUTH PLAIN " + user,
                                                     "MAIL FROM:<s@example.jp> SIZE=n", "RCPT TO:<" + known + ">",
                                                     "RCPT TO:<" + unknown + ">", "QUIT"}));
}

// A run of messages (the bulk send) goes over one session: the connection, TLS and the login
// once, RSET before each further message. A refused address in the middle is that message's
// failure alone, with the server's refusal; the messages before and after it arrive.
TEST_F(SmtpServer, ARunOfMessagesGoesOverOneSessionAndARefusalIsThatMessagesAlone)
{
    const std::string a = user + "@example.jp", unknown = "unknown-" + user + "@example.jp",
                      b = user + "-b@example.jp";
    const int h = MailSmtpOpen(plain());
    ASSERT_GT(h, 0);
    EXPECT_EQ(MailSmtpSessionSend(h, a, "", "", "s@example.jp", "one", "1", "", "", 0), MAIL_OK) << lastError();
    EXPECT_LT(MailSmtpSessionSend(h, unknown, "", "", "s@example.jp", "two", "2", "", "", 0), 0);
    EXPECT_NE(lastError().find("サーバーの応答: 550 5.1.1 <" + unknown + ">"), std::string::npos) << lastError();
    EXPECT_EQ(MailSmtpSessionSend(h, b, "", "", "s@example.jp", "three", "3", "", "", 0), MAIL_OK) << lastError();
    EXPECT_EQ(MailSmtpClose(h), MAIL_OK);
    EXPECT_EQ(MailSmtpClose(h), MAIL_ERR_ARGUMENT);

    ASSERT_EQ(env->messageFiles(user).size(), 1u);
    ASSERT_EQ(env->messageFiles(user + "-b").size(), 1u);
    EXPECT_EQ(parseWithPython(env->messageFiles(user)[0]).fields["subject"], "one");
    EXPECT_EQ(parseWithPython(env->messageFiles(user + "-b")[0]).fields["subject"], "three");
    const std::string mail = "MAIL FROM:<s@example.jp> SIZE=n";
    const auto sessions = env->smtpSessions(user);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0], (std::vector<std::string>{ehlo(), "STARTTLS", ehlo(), "AUTH PLAIN " + user, mail,
                                                     "RCPT TO:<" + a + ">", "DATA", "RSET", mail,
                                                     "RCPT TO:<" + unknown + ">", "DATA", "RSET", mail,
                                                     "RCPT TO:<" + b + ">", "DATA", "QUIT"}));
}

// The connection drops in the middle of a run: the message it dropped in is tried once more on a
// new connection (the server cannot have taken it before its end), fails when it drops again,
// and the run goes on with the next address over a new connection.
TEST_F(SmtpServer, ARunGoesOnOverANewConnectionAfterADrop)
{
    const std::string a = user + "@example.jp", dropping = "dropconn-" + user + "@example.jp",
                      b = user + "-b@example.jp";
    const int h = MailSmtpOpen(plain());
    ASSERT_GT(h, 0);
    EXPECT_EQ(MailSmtpSessionSend(h, a, "", "", "s@example.jp", "one", "1", "", "", 0), MAIL_OK) << lastError();
    EXPECT_LT(MailSmtpSessionSend(h, dropping, "", "", "s@example.jp", "two", "2", "", "", 0), 0);
    EXPECT_NE(lastError().find("切れました"), std::string::npos) << lastError();
    EXPECT_EQ(MailSmtpSessionSend(h, b, "", "", "s@example.jp", "three", "3", "", "", 0), MAIL_OK) << lastError();
    EXPECT_EQ(MailSmtpClose(h), MAIL_OK);

    EXPECT_EQ(env->messageFiles(user).size(), 1u);
    EXPECT_EQ(env->messageFiles(user + "-b").size(), 1u);
    const std::string mail = "MAIL FROM:<s@example.jp> SIZE=n";
    const std::vector<std::string> login = {ehlo(), "STARTTLS", ehlo(), "AUTH PLAIN " + user};
    auto then = [&login](std::vector<std::string> rest) {
        rest.insert(rest.begin(), login.begin(), login.end());
        return rest;
    };
    // What the server read after the command it dropped the connection at is not the client's.
    auto upToTheDrop = [&dropping](std::vector<std::string> s) {
        const auto at = std::find(s.begin(), s.end(), "RCPT TO:<" + dropping + ">");
        if (at != s.end())
            s.erase(at + 1, s.end());
        return s;
    };
    const auto sessions = env->smtpSessions(user);
    ASSERT_EQ(sessions.size(), 3u);
    EXPECT_EQ(upToTheDrop(sessions[0]),
              then({mail, "RCPT TO:<" + a + ">", "DATA", "RSET", mail, "RCPT TO:<" + dropping + ">"}));
    EXPECT_EQ(upToTheDrop(sessions[1]), then({mail, "RCPT TO:<" + dropping + ">"}));
    EXPECT_EQ(sessions[2], then({mail, "RCPT TO:<" + b + ">", "DATA", "QUIT"}));
}

// Pasted text with line breaks (and a NUL) in the subject or in a display name never makes a
// header of its own: the breaks become blanks. An address with a line break is refused.
TEST_F(SmtpServer, LineBreaksInSubjectsAndNamesNeverMakeHeaders)
{
    const std::string rcpt = user + "@example.jp";
    ASSERT_EQ(MailSmtpSendMail(plain(), rcpt, "", "", "s@example.jp", "clean", "y", "", "", 0), MAIL_OK) << lastError();
    const std::vector<std::string> cleanFields = parseWithPython(env->messageFiles(user)[0]).fieldNames;
    env->clear(user);

    const struct {
        std::string subject, name; // UTF-8
        std::string shownSubject, shownName;
    } cases[] = {
        {"Minutes\r\nheld on Monday", "Taro\r\nReply-To: evil@example.org", "Minutes held on Monday",
         "Taro Reply-To: evil@example.org"},
        {"議事録\r\nBcc: evil@example.org", "太郎\nReply-To: evil@example.org", "議事録 Bcc: evil@example.org",
         "太郎 Reply-To: evil@example.org"},
        {std::string("nul\0inside\rlone CR", 18), std::string("Na\0me", 5), "nulinside lone CR", "Name"},
    };
    for (const auto& c : cases) {
        env->clear(user);
        ASSERT_EQ(MailSmtpSendMail(plain(), sj(c.name) + "<" + rcpt + ">", "", "", "s@example.jp", sj(c.subject),
                                   "y", "", "", 0),
                  MAIL_OK)
            << lastError();
        auto delivered = env->messageFiles(user);
        ASSERT_EQ(delivered.size(), 1u);
        Parsed p = parseWithPython(delivered[0]);
        EXPECT_EQ(p.fieldNames, cleanFields) << c.shownSubject;
        EXPECT_EQ(p.fields["subject"], c.shownSubject);
        ASSERT_EQ(p.to.size(), 1u);
        EXPECT_EQ(p.to[0], (std::vector<std::string>{c.shownName, rcpt}));
    }

    // A file name may hold a line break too; the name it is announced under does not.
    TempFolder files;
    const fs::path odd = files.path() / "line\r\nContent-Type: text-html.txt";
    writeBytes(odd, "text");
    env->clear(user);
    ASSERT_EQ(MailSmtpSendMail(plain(), rcpt, "", "", "s@example.jp", "x", "y", "", odd.string(), 0), MAIL_OK)
        << lastError();
    Parsed withFile = parseWithPython(env->messageFiles(user)[0]);
    ASSERT_EQ(withFile.attachments.size(), 1u);
    EXPECT_EQ(withFile.attachments[0][0], "line__Content-Type: text-html.txt");

    env->clear(user);
    EXPECT_EQ(MailSmtpSendMail(plain(), rcpt + "\r\nBcc: evil@example.org", "", "", "s@example.jp", "x", "y", "", "", 0),
              MAIL_ERR_ARGUMENT);
    EXPECT_NE(lastError().find("宛先"), std::string::npos) << lastError();
    EXPECT_EQ(MailSmtpSendMail(plain(), rcpt, "", "", "s@example.jp\r\nBcc: evil@example.org", "x", "y", "", "", 0),
              MAIL_ERR_ARGUMENT);
    EXPECT_EQ(env->messageFiles(user).size(), 0u);
}

// Long subjects are folded: no header line over 78 characters, no encoded word over 75, and
// the subject reads back exactly as it was written.
TEST_F(SmtpServer, LongSubjectsAreFoldedAndReadBackWhole)
{
    std::string words, oneWord(100, 'x'), japanese, withCircled;
    for (int i = 0; words.size() < 200; ++i)
        words += (i ? " " : "") + std::string("word") + std::to_string(i);
    std::string longWords;
    while (longWords.size() < 1200)
        longWords += "Lorem ipsum  dolor sit amet, ";
    for (int i = 0; i < 8; ++i)
        japanese += "とても長い件名が何度も折り返されます。";
    for (int i = 0; i < 6; ++i)
        withCircled += "丸数字①と半角ｶﾅの長い件名です。";
    const std::string subjects[] = {words, longWords, oneWord + " " + oneWord, japanese, withCircled,
                                    "Re:  " + japanese, "=?looks-like?Q?an_encoded_word?="};
    const std::string rcpt = user + "@example.jp";
    for (const std::string& subject : subjects) {
        env->clear(user);
        ASSERT_EQ(MailSmtpSendMail(plain(), sj("長い名前の受取人さん、いつもお世話になっております") + "<" + rcpt + ">", "",
                                   "", "s@example.jp", sj(subject), "y", "", "", 0),
                  MAIL_OK)
            << subject << " " << lastError();
        auto delivered = env->messageFiles(user);
        ASSERT_EQ(delivered.size(), 1u);
        EXPECT_EQ(parseWithPython(delivered[0]).fields["subject"], subject);
        for (const std::string& line : headerLines(delivered[0])) {
            EXPECT_LE(line.size(), 78u) << line;
            for (size_t w = line.find("=?"); w != std::string::npos; w = line.find("=?", w + 2)) {
                size_t end = line.find("?=", line.find('?', line.find('?', w + 2) + 1) + 1);
                ASSERT_NE(end, std::string::npos) << line;
                EXPECT_LE(end + 2 - w, 75u) << line;
                w = end;
            }
        }
    }
}

// A name card whose name holds a comma, or a quoted name with quotes and backslashes in it,
// is one recipient; the name goes out quoted and reads back as it was.
TEST_F(SmtpServer, NamesWithCommasAndQuotesStayOneRecipient)
{
    const std::string a = user + "-a@example.jp", b = user + "-b@example.jp", c = user + "@example.jp";
    const std::string to = "Taro, Jr. <" + a + ">, " + sj("山田、花子") + "<" + b + ">,\"Say \\\"Hi\\\", \\\\o/\" <" + c + ">";
    ASSERT_EQ(MailSmtpSendMail(plain(), to, "", "", "s@example.jp", "x", "y", "", "", 0), MAIL_OK) << lastError();
    for (const std::string& box : {user + "-a", user + "-b", user})
        ASSERT_EQ(env->messageFiles(box).size(), 1u) << box;
    Parsed p = parseWithPython(env->messageFiles(user)[0]);
    EXPECT_EQ(p.to, (std::vector<std::vector<std::string>>{{"Taro, Jr.", a}, {"山田、花子", b}, {"Say \"Hi\", \\o/", c}}));
    const auto sessions = env->smtpSessions(c);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(std::vector<std::string>(sessions[0].begin() + 5, sessions[0].end() - 2),
              (std::vector<std::string>{"RCPT TO:<" + a + ">", "RCPT TO:<" + b + ">", "RCPT TO:<" + c + ">"}));

    // A name without any address is still an error, not a message to nobody.
    EXPECT_EQ(MailSmtpSendMail(plain(), "Taro, Jr.", "", "", "s@example.jp", "x", "y", "", "", 0), MAIL_ERR_ARGUMENT);
}

// Text bodies travel in their canonical form, CR LF line ends, whatever the transfer encoding
// and whatever line ends the text came with: base64 carries the CR LF inside, and the whole
// message as delivered has no bare CR or LF.
TEST_F(SmtpServer, TextBodiesHaveCrLfLineEndsInEveryEncoding)
{
    const std::string longLine(1000, 'a');
    const struct {
        std::string body; // UTF-8
        const char* charset;
        const char* encoding;
    } cases[] = {
        {"一行目\n二行目\r三行目\r\n四行目", "iso-2022-jp", "7bit"},
        {"一行目\n" + longLine + "\r\n最後\r", "iso-2022-jp", "base64"}, // a line too long for 7bit
        {"丸数字①\n二行目\r三行目\r\n", "utf-8", "base64"},
    };
    for (const auto& c : cases) {
        env->clear(user);
        ASSERT_EQ(MailSmtpSendMail(plain(), user + "@example.jp", "", "", "s@example.jp", "x", sj(c.body), "", "", 0),
                  MAIL_OK)
            << lastError();
        const std::string file = env->messageFiles(user)[0];
        Parsed p = parseWithPython(file);
        EXPECT_EQ(p.fields["charset"], c.charset);
        ASSERT_EQ(p.fields["cte"], c.encoding);
        std::string expected;
        for (size_t i = 0; i < c.body.size(); ++i) {
            if (c.body[i] == '\r' || c.body[i] == '\n') {
                if (c.body[i] == '\r' && i + 1 < c.body.size() && c.body[i + 1] == '\n')
                    ++i;
                expected += "\r\n";
            } else {
                expected += c.body[i];
            }
        }
        if (std::string(c.encoding) == "base64") {
            EXPECT_EQ(mailcharset::toUtf8(base64Decoded(p.fields["rawbody"]), c.charset), expected);
        }
        const std::string raw = readBytes(file);
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\n') {
                ASSERT_TRUE(i > 0 && raw[i - 1] == '\r') << "bare LF at " << i << " (" << c.encoding << ")";
            }
            if (raw[i] == '\r') {
                ASSERT_TRUE(i + 1 < raw.size() && raw[i + 1] == '\n') << "bare CR at " << i << " (" << c.encoding << ")";
            }
        }
    }
}

} // namespace
