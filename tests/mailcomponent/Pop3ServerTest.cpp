// Receiving from the real local Dovecot, in the order the program's receive procedure uses.
#include "MailComponent.h"
#include "MailServerEnv.h"
#include "MimeText.h"
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Builds a message whose sender name and subject are B-encoded UTF-8 and whose body is raw 8-bit
// UTF-8. `extraHeader` goes in before the Subject field.
std::string message(const std::string& subjectUtf8, const std::string& bodyUtf8, const std::string& extraHeader = {})
{
    return "From: =?UTF-8?B?" + mimetext::base64Encode("差出人") + "?= <from@example.jp>\r\n"
        + "To: user@example.jp\r\nDate: Tue, 8 Dec 2026 09:30:00 +0900\r\n" + extraHeader
        + "Subject: =?UTF-8?B?" + mimetext::base64Encode(subjectUtf8) + "?=\r\n"
        + "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
        + bodyUtf8 + "\r\n";
}

class Pop3Server : public ::testing::Test {
protected:
    // The assertion stops the test when no server environment is available. Clearing the user's
    // mailbox means every test starts with an empty mailbox.
    void SetUp() override
    {
        env = MailServerEnv::get();
        ASSERT_NE(env, nullptr);
        user = MailServerEnv::userForTest();
        env->clear(user);
    }

    // A server name with no scheme, pointed at the plain POP3 port. The TLS test below shows that
    // it still switches to TLS through STLS when the server offers it.
    std::string plain() const { return "127.0.0.1:" + std::to_string(env->pop3); }

    // Connects and logs in; returns the handle (the count goes to `count`).
    int login(const std::string& server, int& count, int apop = 0, const std::string& password = {})
    {
        // If the connection fails, the handle is returned without logging in and `count` keeps the
        // caller's value, so callers check `count` as well.
        int h = MailPop3Connect(server);
        EXPECT_GT(h, 0) << lastError();
        if (h <= 0)
            return h;
        // An empty password means the environment's real one. The result is the message count, or
        // a negative error such as MAIL_ERR_AUTH.
        count = MailPop3Authenticate(h, user, password.empty() ? env->password : password, apop);
        return h;
    }

    const MailServerEnv* env = nullptr;
    std::string user;
};

TEST_F(Pop3Server, LogsInWithUserPassAndWithApop)
{
    env->deliver(user, message("件名", "本文"), 1);
    // 0 selects USER/PASS and -1 selects APOP, and both must log in to the same mailbox.
    for (int apop : {0, -1}) {
        int count = -100;
        int h = login(plain(), count, apop);
        EXPECT_EQ(count, 1) << "apop=" << apop << " " << lastError();
        EXPECT_EQ(MailPop3Close(h), MAIL_OK);
    }
    EXPECT_EQ(env->messageFiles(user).size(), 1u) << "logging in and out deletes nothing";
}

TEST_F(Pop3Server, WrongPasswordGivesNegativeCountAndTheServersReply)
{
    // A refused login gives MAIL_ERR_AUTH as the count. The error text must carry both the
    // program's own message and the server's "-ERR" line.
    for (int apop : {0, -1}) {
        int count = 0;
        int h = login(plain(), count, apop, "not-the-password");
        EXPECT_EQ(count, MAIL_ERR_AUTH) << "apop=" << apop;
        std::string text = lastError();
        EXPECT_NE(text.find("ログインできませんでした"), std::string::npos) << text;
        EXPECT_NE(text.find("-ERR"), std::string::npos) << "the server's own reply is shown: " << text;
        MailPop3Close(h);
    }
}

TEST_F(Pop3Server, RefusedConnectionGivesMinusOne)
{
    // A port this test holds bound without listening: it stays ours for the whole test, and a
    // connection to it is refused.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the system choose a free port, and getsockname reads it back. The socket is
    // bound but never listens, so the connection is refused, and it is closed only after the
    // attempt so the port stays held.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    EXPECT_EQ(MailPop3Connect("127.0.0.1:" + std::to_string(ntohs(a.sin_port))), -1);
    close(s);
    EXPECT_NE(lastError().find("接続できませんでした"), std::string::npos) << lastError();
    // A name that cannot be resolved and an empty name both give -1, just as a refused connection
    // does.
    EXPECT_EQ(MailPop3Connect("no such host name"), -1);
    EXPECT_EQ(MailPop3Connect(""), -1);
}

// The receive procedure's loop: status, size, get, attachment step, delete; close at the end.
TEST_F(Pop3Server, ThreeMessagesComeInServerOrderAndGoOnlyAtClose)
{
    const char* subjects[] = {"一通目", "二通目", "三通目"};
    for (int i = 0; i < 3; ++i)
        env->deliver(user, message(subjects[i], std::string("本文") + subjects[i]), i + 1);
    TempFolder attach;
    int count = 0;
    int h = login(plain(), count);
    ASSERT_EQ(count, 3) << lastError();
    for (int m = 1; m <= count; ++m) {
        std::string subject, date, sender, header, body;
        // Status reads only the header: the subject and sender come back decoded, while the date
        // and the Date field stay byte for byte as sent.
        ASSERT_EQ(MailPop3GetMailStatus(h, m, subject, date, sender, header, 0), MAIL_OK) << lastError();
        EXPECT_EQ(u8(subject), subjects[m - 1]);
        EXPECT_EQ(u8(sender), "差出人 <from@example.jp>");
        EXPECT_EQ(date, "Tue, 8 Dec 2026 09:30:00 +0900");
        EXPECT_EQ(mimetext::headerField(header, "Date"), date);
        long size = MailPop3GetMailSize(h, m);
        ASSERT_EQ(MailPop3GetMail(h, m, subject, date, sender, header, body, 0, 0), MAIL_OK);
        // The LIST size covers the whole message: the header, the 2 bytes of the empty CR LF line,
        // and the body.
        EXPECT_EQ(static_cast<size_t>(size), header.size() + 2 + body.size()) << "LIST size is the whole message";
        EXPECT_EQ(body, std::string("本文") + subjects[m - 1] + "\r\n") << "the body arrives as raw bytes";
        // A plain text message has no attachment, so the step returns 0 and writes nothing to the
        // folder.
        EXPECT_EQ(MailAttachmentFileFirst(0, subject, date, sender, header, body, attach.path().string() + "/",
                                          "", "", 0), 0);
        MailAttachmentFileClose(0);
        EXPECT_EQ(u8(body), std::string("本文") + subjects[m - 1] + "\r\n");
        // Deleting only marks the message; the file count stays at 3 until MailPop3Close ends the
        // session.
        EXPECT_EQ(MailPop3DeleteMail(h, m), MAIL_OK);
        EXPECT_EQ(env->messageFiles(user).size(), 3u) << "deleted only when the session ends";
    }
    EXPECT_EQ(MailPop3Close(h), MAIL_OK);
    EXPECT_EQ(env->messageFiles(user).size(), 0u);
}

// A session that ends without close (the program dies, the line drops) deletes nothing.
TEST_F(Pop3Server, SessionCutBeforeCloseLeavesEveryMessage)
{
    for (int i = 1; i <= 3; ++i)
        env->deliver(user, message("残る" + std::to_string(i), "本文"), i);
    // The child gets and deletes every message, then leaves through _exit without MailPop3Close,
    // so the session ends without a close. It exits with 0 only if it saw all three messages. The
    // parent then checks that all three files remain and that a fresh login still counts 3.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int count = 0;
        int h = MailPop3Connect(plain());
        count = MailPop3Authenticate(h, user, env->password, 0);
        for (int m = 1; m <= count; ++m) {
            std::string s, d, f, hd, b;
            MailPop3GetMail(h, m, s, d, f, hd, b, 0, 0);
            MailPop3DeleteMail(h, m);
        }
        _exit(count == 3 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(env->messageFiles(user).size(), 3u);
    int count = 0;
    int h = login(plain(), count);
    EXPECT_EQ(count, 3);
    MailPop3Close(h);
}

TEST_F(Pop3Server, EveryKindOfServerNameUsesTlsWithTheTrustedCertificate)
{
    env->deliver(user, message("暗号化", "本文"), 1);
    // The three forms are implicit TLS (pop3s), STARTTLS on the plain port, and the bare
    // host:port.
    const std::string servers[] = {
        "pop3s://localhost:" + std::to_string(env->pop3s),
        "pop3+starttls://127.0.0.1:" + std::to_string(env->pop3),
        plain(),
    };
    for (const std::string& server : servers) {
        int count = 0;
        int h = login(server, count);
        EXPECT_EQ(count, 1) << server << " " << lastError();
        std::string s, d, f, hd, b;
        EXPECT_EQ(MailPop3GetMail(h, 1, s, d, f, hd, b, 0, 0), MAIL_OK);
        EXPECT_EQ(u8(s), "暗号化");
        EXPECT_EQ(MailPop3Close(h), MAIL_OK);
    }
    // Without trusting the test certificate the same servers are refused, with a reason; so is
    // the plain name, since the server offers STLS: the password is never sent in clear text
    // because the certificate could not be trusted.
    ScopedEnv untrusted("SSL_CERT_FILE", nullptr);
    // With SSL_CERT_FILE unset, each form must fail to connect and the error must mention the
    // certificate.
    for (const std::string& server : {servers[0], servers[1], plain()}) {
        EXPECT_EQ(MailPop3Connect(server), -1) << server;
        EXPECT_NE(lastError().find("証明書"), std::string::npos) << lastError();
    }
}

// Headers longer than the 8192-byte buffer are cut in the output, but the attachment step
// still sees the whole header and finds the attachment declared at its end.
TEST_F(Pop3Server, AttachmentIsFoundBehindAHeaderLongerThanTheBuffer)
{
    std::string received;
    // 120 Received fields of roughly 70 bytes each make the header much longer than the 8192-byte
    // buffer.
    for (int i = 0; i < 120; ++i)
        received += "Received: from relay" + std::to_string(i) + ".example.jp by mx.example.jp; Tue, 8 Dec 2026\r\n";
    std::string raw = "From: a@example.jp\r\nSubject: long\r\n" + received
        + "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"zz\"\r\n\r\n"
          "--zz\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nsee the attachment\r\n"
          "--zz\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"a.bin\"\r\n"
          "Content-Transfer-Encoding: base64\r\n\r\nAAECAw==\r\n--zz--\r\n";
    env->deliver(user, raw, 1);
    TempFolder attach;
    int count = 0;
    int h = login(plain(), count);
    ASSERT_EQ(count, 1);
    std::string s, d, f, hd, b;
    ASSERT_EQ(MailPop3GetMail(h, 1, s, d, f, hd, b, 0, 0), MAIL_OK);
    // The header returned by MailPop3GetMail is cut to 8191 bytes.
    EXPECT_EQ(hd.size(), 8191u);
    EXPECT_NE(b.find("attachment"), std::string::npos);
    // The attachment step still finds the attachment declared after the cut and returns 1. It
    // writes a.bin with the four decoded bytes and replaces the body with the text part alone.
    EXPECT_EQ(MailAttachmentFileFirst(0, s, d, f, hd, b, attach.path().string() + "/", "", "", 0), 1);
    EXPECT_EQ(readBytes(attach.path() / "a.bin"), std::string("\0\1\2\3", 4));
    EXPECT_EQ(b, "see the attachment");
    MailPop3Close(h);
}

TEST_F(Pop3Server, UniqueIdsAreStableAcrossSessions)
{
    env->deliver(user, message("a", "1"), 1);
    env->deliver(user, message("b", "2"), 2);
    std::string first[2], second[2];
    // The two arrays decay to pointers, so each session fills its own pair of ids. The ids must be
    // non-empty, different from each other and the same in both sessions.
    for (std::string* ids : {first, second}) {
        int count = 0;
        int h = login(plain(), count);
        ASSERT_EQ(count, 2);
        for (int m = 1; m <= 2; ++m)
            EXPECT_EQ(MailPop3GetUidl(h, m, ids[m - 1]), MAIL_OK);
        MailPop3Close(h);
    }
    EXPECT_FALSE(first[0].empty());
    EXPECT_NE(first[0], first[1]);
    EXPECT_EQ(first[0], second[0]);
    EXPECT_EQ(first[1], second[1]);
}

} // namespace
