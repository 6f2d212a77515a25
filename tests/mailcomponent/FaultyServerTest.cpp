// Faults a real POP3 server will not show, from a scripted server. Every case must end in a
// negative result with a Japanese text, within the time-out, and never delete a message that
// did not arrive whole.
#include "MailComponent.h"
#include "ScriptedPop3Server.h"
#include "TestFiles.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <thread>
#include <gtest/gtest.h>

namespace {

using Answer = ScriptedPop3Server::Answer;
using Then = ScriptedPop3Server::Then;
using Transcript = std::vector<std::string>;

// What the client says to log in with "user"/"pass" and learn the count.
const Transcript kLogin = {"CAPA", "USER user", "PASS pass", "STAT"};

Transcript operator+(Transcript a, const Transcript& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class FaultyServer : public ::testing::Test {
protected:
    void SetUp() override { MailSetOption(2, 2); }
    void TearDown() override
    {
        MailSetOption(2, 60);
        MailSetOption(3, 64 * 1024 * 1024);
    }

    int login(ScriptedPop3Server& s)
    {
        int h = MailPop3Connect(s.address());
        EXPECT_GT(h, 0) << lastError();
        EXPECT_EQ(MailPop3Authenticate(h, "user", "pass", 0), 1) << lastError();
        return h;
    }

    // After a failed transfer: no DELE for that message, and close without QUIT, so the
    // client's whole dialogue is exactly `transcript`.
    void expectNothingDeleted(ScriptedPop3Server& s, int h, const Transcript& transcript)
    {
        EXPECT_LT(MailPop3DeleteMail(h, 1), 0);
        EXPECT_LT(MailPop3Close(h), 0);
        EXPECT_EQ(s.commands(), transcript);
    }

    std::string s, d, f, hd, body;
};

TEST_F(FaultyServer, MessageCutOffInTheMiddleIsAnErrorAndStaysOnTheServer)
{
    ScriptedPop3Server server([](const std::string& cmd) -> Answer {
        if (cmd == "RETR 1")
            return {"+OK\r\nSubject: cut\r\n\r\nthe first half of the bo", Then::Close};
        return {};
    });
    int h = login(server);
    EXPECT_EQ(MailPop3GetMail(h, 1, s, d, f, hd, body, 0, 0), MAIL_ERR_PROTOCOL);
    EXPECT_NE(lastError().find("切れました"), std::string::npos) << lastError();
    expectNothingDeleted(server, h, kLogin + Transcript{"LIST", "RETR 1"});
}

TEST_F(FaultyServer, WrongListSizeDoesNotCutOrPadTheMessage)
{
    std::string big(5000, 'x');
    ScriptedPop3Server server([&](const std::string& cmd) -> Answer {
        if (cmd == "LIST")
            return {"+OK\r\n1 10\r\n.\r\n"};
        if (cmd == "RETR 1")
            return {ScriptedPop3Server::message(big + "\r\n..a line that began with a dot\r\nEND")};
        return {};
    });
    int h = login(server);
    EXPECT_EQ(MailPop3GetMailSize(h, 1), 10);
    ASSERT_EQ(MailPop3GetMail(h, 1, s, d, f, hd, body, 0, 0), MAIL_OK);
    EXPECT_EQ(body, big + "\r\n.a line that began with a dot\r\nEND\r\n");
    EXPECT_EQ(MailPop3DeleteMail(h, 1), MAIL_OK);
    EXPECT_EQ(MailPop3Close(h), MAIL_OK);
    EXPECT_EQ(server.commands(), (kLogin + Transcript{"LIST", "RETR 1", "DELE 1", "QUIT"}));
}

TEST_F(FaultyServer, EndlessLineIsRefusedAtTheSizeLimit)
{
    MailSetOption(3, 1024 * 1024);
    ScriptedPop3Server server([](const std::string& cmd) -> Answer {
        if (cmd == "RETR 1")
            return {"+OK\r\nSubject: endless\r\n\r\n", Then::Endless};
        return {};
    });
    int h = login(server);
    EXPECT_EQ(MailPop3GetMail(h, 1, s, d, f, hd, body, 0, 0), MAIL_ERR_TOO_LARGE);
    EXPECT_NE(lastError().find("中止しました"), std::string::npos) << lastError();
    expectNothingDeleted(server, h, kLogin + Transcript{"LIST", "RETR 1"});
}

TEST_F(FaultyServer, EndlessReplyLineIsRefused)
{
    ScriptedPop3Server server([](const std::string& cmd) -> Answer {
        if (cmd.rfind("USER", 0) == 0)
            return {"+OK ", Then::Endless};
        return {};
    });
    int h = MailPop3Connect(server.address());
    ASSERT_GT(h, 0);
    EXPECT_EQ(MailPop3Authenticate(h, "user", "pass", 0), MAIL_ERR_TOO_LARGE);
    EXPECT_LT(MailPop3Close(h), 0);
    EXPECT_EQ(server.commands(), (Transcript{"CAPA", "USER user"}));
}

TEST_F(FaultyServer, SilentServerEndsInTheTimeOut)
{
    {
        // Accepts the connection and never greets.
        ScriptedPop3Server server([](const std::string&) -> Answer { return {}; }, "");
        EXPECT_EQ(MailPop3Connect(server.address()), -1);
        EXPECT_NE(lastError().find("応答がない"), std::string::npos) << lastError();
        EXPECT_EQ(server.commands(), Transcript{});
    }
    {
        // Stops in the middle of a message.
        ScriptedPop3Server server([](const std::string& cmd) -> Answer {
            if (cmd == "RETR 1")
                return {"+OK\r\nSubject: stalled\r\n", Then::Stall};
            return {};
        });
        int h = login(server);
        EXPECT_EQ(MailPop3GetMail(h, 1, s, d, f, hd, body, 0, 0), MAIL_ERR_TIMEOUT);
        EXPECT_NE(lastError().find("時間切れ"), std::string::npos) << lastError();
        expectNothingDeleted(server, h, kLogin + Transcript{"LIST", "RETR 1"});
    }
}

TEST_F(FaultyServer, RefusedRetrShowsTheServersReplyAndKeepsTheMessage)
{
    ScriptedPop3Server server([](const std::string& cmd) -> Answer {
        if (cmd == "RETR 1")
            return {"-ERR [SYS/TEMP] message is locked\r\n"};
        return {};
    });
    int h = login(server);
    EXPECT_EQ(MailPop3GetMailStatus(h, 1, s, d, f, hd, 0), MAIL_ERR_PROTOCOL);
    EXPECT_NE(lastError().find("message is locked"), std::string::npos) << lastError();
    EXPECT_LT(MailPop3DeleteMail(h, 1), 0);
    EXPECT_EQ(MailPop3Close(h), MAIL_OK) << "the session itself is still in step";
    EXPECT_EQ(server.commands(), (kLogin + Transcript{"LIST", "RETR 1", "QUIT"}));
}

TEST_F(FaultyServer, StarttlsIsNeverSkippedSilently)
{
    ScriptedPop3Server server([](const std::string&) -> Answer { return {}; }); // CAPA without STLS
    EXPECT_EQ(MailPop3Connect("pop3+starttls://" + server.address()), -1);
    EXPECT_NE(lastError().find("STARTTLS"), std::string::npos) << lastError();
    EXPECT_EQ(server.commands(), Transcript{"CAPA"});
}

// A plain name speaks TLS whenever the server offers STLS. A server that offers it and then
// cannot set it up gets no ID or password: the connection ends with the reason. A server
// that offers no TLS at all is spoken to in clear text, as its name asks.
TEST_F(FaultyServer, APlainNameUsesStlsWhenOfferedAndNeverFallsBackFromAFailedOne)
{
    {
        ScriptedPop3Server server([](const std::string& cmd) -> Answer {
            if (cmd == "CAPA")
                return {"+OK\r\nUSER\r\nSTLS\r\n.\r\n"};
            if (cmd == "STLS")
                return {"+OK begin TLS\r\n", Then::Close}; // and then no handshake at all
            return {};
        });
        EXPECT_EQ(MailPop3Connect(server.address()), -1);
        EXPECT_NE(lastError().find("暗号化通信"), std::string::npos) << lastError();
        EXPECT_EQ(server.commands(), (Transcript{"CAPA", "STLS"}));
    }
    {
        ScriptedPop3Server server([](const std::string& cmd) -> Answer {
            if (cmd == "CAPA")
                return {"+OK\r\nUSER\r\nSTLS\r\n.\r\n"};
            if (cmd == "STLS")
                return {"-ERR not now\r\n"};
            return {};
        });
        EXPECT_EQ(MailPop3Connect(server.address()), -1);
        EXPECT_NE(lastError().find("その開始を断った"), std::string::npos) << lastError();
        EXPECT_NE(lastError().find("-ERR not now"), std::string::npos) << lastError();
        EXPECT_EQ(server.commands(), (Transcript{"CAPA", "STLS"}));
    }
    {
        ScriptedPop3Server server([](const std::string&) -> Answer { return {}; }); // CAPA without STLS
        int h = login(server);
        EXPECT_EQ(MailPop3Close(h), MAIL_OK);
        EXPECT_EQ(server.commands(), (kLogin + Transcript{"QUIT"}));
    }
}

// The same for sending: a server that offers STARTTLS and then refuses it never hears the
// login or the message. (A scripted SMTP dialogue: the real server always begins TLS.)
TEST_F(FaultyServer, ASendingServerThatRefusesItsOfferedStarttlsGetsNoLogin)
{
    ScriptedPop3Server server(
        [](const std::string& cmd) -> Answer {
            if (cmd.rfind("EHLO", 0) == 0)
                return {"250-scripted\r\n250-STARTTLS\r\n250 AUTH PLAIN LOGIN\r\n"};
            if (cmd == "STARTTLS")
                return {"454 4.7.0 TLS not available due to temporary reason\r\n"};
            if (cmd == "QUIT")
                return {"221 bye\r\n", Then::Close};
            return {"502 5.5.1 not expected here\r\n"};
        },
        "220 scripted ESMTP\r\n");
    MailSetSmtpAccount("user", "pass");
    EXPECT_EQ(MailSmtpSendMail(server.address(), "to@example.jp", "", "", "from@example.jp", "x", "y", "", "", 0),
              MAIL_ERR_TLS);
    MailSetSmtpAccount("", "");
    EXPECT_NE(lastError().find("その開始を断った"), std::string::npos) << lastError();
    EXPECT_NE(lastError().find("454 4.7.0 TLS not available"), std::string::npos) << lastError();
    auto commands = server.commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands[0].rfind("EHLO ", 0), 0u) << commands[0];
    commands[0] = "EHLO";
    EXPECT_EQ(commands, (Transcript{"EHLO", "STARTTLS"}));
}

// Someone on the path who removes the STLS / STARTTLS offer must not get the password: a server
// name that offered TLS once is spoken to only with TLS afterwards, and the session ends before
// any login when the offer is missing. The offer is read as the transfer library reads it (a
// capability line that begins with the keyword). "pop3://" and "smtp://" still ask for plain text.
TEST_F(FaultyServer, AServerThatOfferedTlsOnceIsNeverLoggedIntoWithoutIt)
{
    const std::string memory = testing::TempDir() + "tlsservers-" + std::to_string(::getpid()) + ".ini";
    std::remove(memory.c_str());
    MailSetTlsMemory(memory);
    struct Case {
        bool smtp;
        std::string offer; // the capability line of the first session
    };
    for (const Case& c : {Case{false, "STLS"}, Case{false, "STLS extension"}, Case{true, "250-STARTTLS"},
                          Case{true, "250-STARTTLS now"}}) {
        SCOPED_TRACE(c.offer);
        std::atomic<int> sessions{0};
        auto script = [&](const std::string& cmd) -> Answer {
            const bool first = sessions == 1;
            if (cmd == "CAPA" || cmd.rfind("EHLO", 0) == 0) {
                ++sessions;
                const bool offer = sessions == 1;
                if (c.smtp)
                    return {std::string("250-scripted\r\n") + (offer ? c.offer + "\r\n" : "") + "250 AUTH PLAIN\r\n"};
                return {std::string("+OK\r\nUSER\r\n") + (offer ? c.offer + "\r\n" : "") + ".\r\n"};
            }
            if (cmd == "STLS" || cmd == "STARTTLS")
                return {first ? (c.smtp ? "454 4.7.0 not now\r\n" : "-ERR not now\r\n") : "-ERR\r\n"};
            if (c.smtp) // the login is all this test looks for: it is refused
                return {cmd == "QUIT" ? "221 bye\r\n" : "535 5.7.8 no\r\n", cmd == "QUIT" ? Then::Close : Then::Continue};
            return {};
        };
        ScriptedPop3Server server(script, c.smtp ? "220 scripted ESMTP\r\n" : ScriptedPop3Server::kGreeting);
        auto attempt = [&](const std::string& name) {
            if (!c.smtp) {
                const int h = MailPop3Connect(name);
                if (h < 0)
                    return h;
                const int n = MailPop3Authenticate(h, "user", "pass", 0);
                MailPop3Close(h);
                return n;
            }
            MailSetSmtpAccount("user", "pass");
            const int r = MailSmtpSendMail(name, "to@example.jp", "", "", "from@example.jp", "x", "y", "", "", 0);
            MailSetSmtpAccount("", "");
            return r;
        };
        auto logins = [&] {
            int n = 0;
            for (const std::string& cmd : server.commands())
                n += cmd.rfind("USER", 0) == 0 || cmd.rfind("PASS", 0) == 0 || cmd.rfind("AUTH", 0) == 0;
            return n;
        };

        EXPECT_LT(attempt(server.address()), 0); // offered, then refused: no login in any case
        EXPECT_EQ(logins(), 0);
        // The offer is gone now: the session ends after the capabilities, and says why.
        EXPECT_EQ(attempt(server.address()), c.smtp ? MAIL_ERR_TLS : MAIL_ERR_CONNECT);
        EXPECT_NE(lastError().find("以前は暗号化通信"), std::string::npos) << lastError();
        EXPECT_NE(lastError().find(c.smtp ? "smtp://" : "pop3://"), std::string::npos) << lastError();
        EXPECT_EQ(logins(), 0);
        // The user's explicit way to plain text.
        attempt((c.smtp ? "smtp://" : "pop3://") + server.address());
        EXPECT_GT(logins(), 0) << lastError();
    }
    // What is kept, one line per server name.
    std::ifstream in(memory, std::ios::binary);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 4) << kept;
    EXPECT_EQ(kept.rfind("POP3=127.0.0.1:", 0), 0u) << kept;
    MailSetTlsMemory("");
    std::remove(memory.c_str());
}

// The digest of RFC 1939's own example; a greeting without a timestamp cannot do APOP, and
// the password is then not sent in any form.
TEST_F(FaultyServer, ApopSendsTheDigestOfTheGreetingsTimestamp)
{
    {
        ScriptedPop3Server server([](const std::string&) -> Answer { return {}; });
        int h = MailPop3Connect(server.address());
        ASSERT_GT(h, 0);
        EXPECT_EQ(MailPop3Authenticate(h, "mrose", "tanstaaf", -1), 1) << lastError();
        EXPECT_EQ(MailPop3Close(h), MAIL_OK);
        EXPECT_EQ(server.commands(), (Transcript{"CAPA", "APOP mrose c4c9334bac560ecc979e58001b3e22fb", "STAT", "QUIT"}));
    }
    {
        ScriptedPop3Server server([](const std::string&) -> Answer { return {}; }, "+OK no timestamp here\r\n");
        int h = MailPop3Connect(server.address());
        ASSERT_GT(h, 0);
        EXPECT_EQ(MailPop3Authenticate(h, "mrose", "tanstaaf", -1), MAIL_ERR_AUTH);
        EXPECT_NE(lastError().find("APOP"), std::string::npos) << lastError();
        MailPop3Close(h);
        EXPECT_EQ(server.commands(), (Transcript{"CAPA", "QUIT"})) << "neither APOP nor the password";
    }
}

// Two messages; the first listed larger than the limit.
Answer twoMessagesFirstTooBig(const std::string& cmd)
{
    if (cmd == "STAT")
        return {"+OK 2 5100\r\n"};
    if (cmd == "LIST")
        return {"+OK\r\n1 5000\r\n2 100\r\n.\r\n"};
    if (cmd == "UIDL")
        return {"+OK\r\n1 big\r\n2 small\r\n.\r\n"};
    return {};
}

TEST_F(FaultyServer, AMessageListedTooBigIsNeverFetchedAndTheSessionGoesOn)
{
    MailSetOption(3, 2048);
    ScriptedPop3Server server(twoMessagesFirstTooBig);
    int h = MailPop3Connect(server.address());
    ASSERT_GT(h, 0);
    ASSERT_EQ(MailPop3Authenticate(h, "user", "pass", 0), 2) << lastError();
    EXPECT_EQ(MailPop3GetMailStatus(h, 1, s, d, f, hd, 0), MAIL_ERR_TOO_LARGE);
    EXPECT_NE(lastError().find("5000"), std::string::npos) << lastError();
    EXPECT_EQ(MailPop3GetMail(h, 1, s, d, f, hd, body, 0, 0), MAIL_ERR_TOO_LARGE);
    EXPECT_EQ(MailPop3GetMailSize(h, 1), 5000);
    EXPECT_EQ(MailPop3Connected(h), 1);
    EXPECT_LT(MailPop3DeleteMail(h, 1), 0);
    ASSERT_EQ(MailPop3GetMail(h, 2, s, d, f, hd, body, 0, 0), MAIL_OK) << lastError();
    EXPECT_EQ(MailPop3DeleteMail(h, 2), MAIL_OK);
    EXPECT_EQ(MailPop3Close(h), MAIL_OK);
    // One LIST for the whole session; no RETR and no DELE of the message too big.
    EXPECT_EQ(server.commands(), (Transcript{"CAPA", "USER user", "PASS pass", "STAT", "LIST", "RETR 2", "DELE 2", "QUIT"}));
}

TEST_F(FaultyServer, AServerThatRefusesTheWholeListIsAskedMessageByMessage)
{
    ScriptedPop3Server server([](const std::string& cmd) -> Answer {
        if (cmd == "LIST" || cmd == "UIDL")
            return {"-ERR not here\r\n"};
        if (cmd == "LIST 1")
            return {"+OK 1 321\r\n"};
        if (cmd == "UIDL 1")
            return {"+OK 1 one\r\n"};
        return {};
    });
    int h = login(server);
    std::string uid;
    EXPECT_EQ(MailPop3GetMailSize(h, 1), 321);
    EXPECT_EQ(MailPop3GetUidl(h, 1, uid), MAIL_OK);
    EXPECT_EQ(uid, "one");
    ASSERT_EQ(MailPop3GetMail(h, 1, s, d, f, hd, body, 0, 0), MAIL_OK) << lastError();
    EXPECT_EQ(MailPop3Close(h), MAIL_OK);
    EXPECT_EQ(server.commands(),
              (kLogin + Transcript{"LIST", "LIST 1", "UIDL", "UIDL 1", "LIST 1", "RETR 1", "QUIT"}));
}

// A handle closed on one thread while another thread's transfer still uses the session: the
// close waits for the transfer instead of freeing the session under it.
TEST_F(FaultyServer, ClosingAHandleWaitsForTheCallThatUsesIt)
{
    std::atomic<bool> retrSeen{false};
    ScriptedPop3Server server([&](const std::string& cmd) -> Answer {
        if (cmd == "RETR 1") {
            retrSeen = true;
            return {"+OK\r\nSubject: slow\r\n", Then::Stall};
        }
        return {};
    });
    int h = login(server);
    int got = 0;
    std::thread transfer([&] { got = MailPop3GetMail(h, 1, s, d, f, hd, body, 0, 0); });
    while (!retrSeen)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int closed = MailPop3Close(h);
    transfer.join();
    EXPECT_EQ(got, MAIL_ERR_TIMEOUT);
    EXPECT_LT(closed, 0) << "the broken session ends without QUIT";
    EXPECT_EQ(server.commands(), (kLogin + Transcript{"LIST", "RETR 1"}));
    EXPECT_EQ(MailPop3GetMailSize(h, 1), MAIL_ERR_ARGUMENT);
    EXPECT_EQ(MailPop3Connected(h), MAIL_ERR_ARGUMENT);
}

TEST_F(FaultyServer, AbortEndsWithoutQuitSoNothingIsRemoved)
{
    ScriptedPop3Server server([](const std::string&) -> Answer { return {}; });
    int h = login(server);
    ASSERT_EQ(MailPop3GetMail(h, 1, s, d, f, hd, body, 0, 0), MAIL_OK);
    EXPECT_EQ(MailPop3DeleteMail(h, 1), MAIL_OK);
    EXPECT_EQ(MailPop3Abort(h), MAIL_OK);
    EXPECT_EQ(MailPop3Close(h), MAIL_ERR_ARGUMENT);
    EXPECT_EQ(server.commands(), (kLogin + Transcript{"LIST", "RETR 1", "DELE 1"}));
}

// The settings are read by worker threads while the interface thread changes them.
TEST_F(FaultyServer, SettingsChangedWhileSessionsRunAreReadWhole)
{
    ScriptedPop3Server server([](const std::string&) -> Answer { return {}; });
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; !done; ++i) {
            MailSetSmtpAccount(i % 2 ? std::string(300, 'x') : std::string(), "p");
            MailSetOption(2, 2 + i % 2);
        }
    });
    for (int i = 0; i < 20; ++i) {
        int h = MailPop3Connect(server.address());
        ASSERT_GT(h, 0) << lastError();
        MailPop3Close(h);
    }
    done = true;
    writer.join();
    MailSetSmtpAccount("", "");
}

// A server that sends one byte a second never lets a single wait run into the time-out (2 s
// here); the message's overall deadline (the time-out and the time its listed size takes at
// the slowest rate still taken) ends it all the same, and it stays on the server.
TEST_F(FaultyServer, ServerSendingOneByteAtATimeMeetsTheMessageDeadline)
{
    ScriptedPop3Server server([](const std::string& cmd) -> Answer {
        if (cmd == "RETR 1")
            return {ScriptedPop3Server::message(std::string(80, 'x')), Then::Trickle};
        return {};
    });
    int h = login(server);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(MailPop3GetMail(h, 1, s, d, f, hd, body, 0, 0), MAIL_ERR_TIMEOUT);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(6)) << "the whole message, not each byte, has a deadline";
    EXPECT_NE(lastError().find("時間切れ"), std::string::npos) << lastError();
    expectNothingDeleted(server, h, kLogin + Transcript{"LIST", "RETR 1"});
}

// Unique ids longer than RFC 1939's 70 characters (or holding blanks or controls) count as no
// id at all, in the listing and message by message; a valid one of exactly 70 is kept.
TEST_F(FaultyServer, UniqueIdsBeyondSeventyCharactersAreNoIds)
{
    const std::string seventy(70, 'u'), longer(64 * 1000, 'v');
    for (bool listed : {true, false}) {
        ScriptedPop3Server server([&](const std::string& cmd) -> Answer {
            if (cmd == "STAT")
                return {"+OK 3 300\r\n"};
            if (cmd == "UIDL")
                return listed ? Answer{"+OK\r\n1 " + seventy + "\r\n2 " + longer + "\r\n3 a\x01b\r\n.\r\n"}
                              : Answer{"-ERR not now\r\n"};
            if (cmd == "UIDL 1")
                return {"+OK 1 " + seventy + "\r\n"};
            if (cmd == "UIDL 2")
                return {"+OK 2 " + longer + "\r\n"};
            if (cmd == "UIDL 3")
                return {"+OK 3 a\x01b\r\n"};
            return {};
        });
        int h = MailPop3Connect(server.address());
        ASSERT_GT(h, 0);
        ASSERT_EQ(MailPop3Authenticate(h, "user", "pass", 0), 3);
        std::string uid;
        EXPECT_EQ(MailPop3GetUidl(h, 1, uid), MAIL_OK);
        EXPECT_EQ(uid, seventy);
        for (int n : {2, 3}) {
            uid = "unchanged";
            EXPECT_LT(MailPop3GetUidl(h, n, uid), 0) << n;
            EXPECT_EQ(uid, "unchanged");
        }
        EXPECT_EQ(MailPop3Connected(h), 1) << "a bad id does not break the session";
        EXPECT_EQ(MailPop3Close(h), MAIL_OK);
        const Transcript asked = listed ? Transcript{"UIDL"} : Transcript{"UIDL", "UIDL 1", "UIDL 2", "UIDL 3"};
        EXPECT_EQ(server.commands(), kLogin + asked + Transcript{"QUIT"});
    }
}

} // namespace

// A server's numbers are read within their range: a count in the billions does not become a
// table of that size, and listings with numbers out of range or without a value are not used.
TEST_F(FaultyServer, HugeOrBrokenNumbersFromTheServerAreNotTrusted)
{
    ScriptedPop3Server server([](const std::string& cmd) -> Answer {
        if (cmd == "STAT")
            return {"+OK 2000000000 0\r\n"};
        if (cmd == "LIST")
            return {"+OK\r\n1 99999999999999999999999\r\n2147483648 5\r\n-1 5\r\n3\r\n1999999999 77\r\n.\r\n"};
        if (cmd == "LIST 1")
            return {"+OK 1 123\r\n"};
        if (cmd == "LIST 3")
            return {"+OK 3 99999999999999999999999\r\n"};
        return {};
    });
    int h = MailPop3Connect(server.address());
    ASSERT_GT(h, 0);
    ASSERT_EQ(MailPop3Authenticate(h, "user", "pass", 0), 2000000000) << lastError();
    EXPECT_EQ(MailPop3GetMailSize(h, 1999999999), 77);
    // Listed with a size out of range: asked on its own.
    EXPECT_EQ(MailPop3GetMailSize(h, 1), 123);
    // A reply whose size is out of range puts the dialogue out of step.
    EXPECT_LT(MailPop3GetMailSize(h, 3), 0);
    EXPECT_NE(lastError().find("想定外の応答"), std::string::npos) << lastError();
    EXPECT_EQ(MailPop3Connected(h), 0);
    MailPop3Abort(h);
    EXPECT_EQ(server.commands(), (kLogin + Transcript{"LIST", "LIST 1", "LIST 3"}));
}

// A server that takes commands in a row is asked for the messages ahead while the caller works on
// the one before: the server sends them meanwhile. What each call returns, and that nothing is
// deleted that did not arrive whole, stays as without it.
class Pipelined : public FaultyServer {
protected:
    // Three messages of their own text; `retr` may answer a RETR otherwise.
    static ScriptedPop3Server::Script script(std::function<Answer(int)> retr = {})
    {
        return [retr](const std::string& cmd) -> Answer {
            if (cmd == "CAPA")
                return {"+OK\r\nUSER\r\nUIDL\r\nPIPELINING\r\n.\r\n"};
            if (cmd == "STAT")
                return {"+OK 3 300\r\n"};
            if (cmd == "LIST")
                return {"+OK\r\n1 100\r\n2 100\r\n3 100\r\n.\r\n"};
            if (cmd.rfind("RETR ", 0) == 0) {
                const int n = std::stoi(cmd.substr(5));
                if (retr) {
                    Answer a = retr(n);
                    if (!a.reply.empty() || a.then != Then::Continue)
                        return a;
                }
                return {ScriptedPop3Server::message("body of " + std::to_string(n))};
            }
            return {};
        };
    }
    int loginThree(ScriptedPop3Server& server)
    {
        int h = MailPop3Connect(server.address());
        EXPECT_GT(h, 0) << lastError();
        EXPECT_EQ(MailPop3Authenticate(h, "user", "pass", 0), 3) << lastError();
        return h;
    }
    std::string bodyOf(int h, int n)
    {
        EXPECT_EQ(MailPop3GetMail(h, n, s, d, f, hd, body, 0, 0), MAIL_OK) << lastError();
        return body;
    }
};

const Transcript kPipelinedLogin = {"CAPA", "USER user", "PASS pass", "STAT", "LIST", "UIDL"};

TEST_F(Pipelined, TheMessagesAreAskedForAheadAndEachArrivesWhole)
{
    ScriptedPop3Server server(script());
    int h = loginThree(server);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(bodyOf(h, n), "body of " + std::to_string(n) + "\r\n") << n;
        EXPECT_EQ(MailPop3DeleteMail(h, n), MAIL_OK) << lastError();
    }
    EXPECT_EQ(MailPop3Close(h), MAIL_OK);
    EXPECT_EQ(server.commands(),
              (kPipelinedLogin + Transcript{"RETR 1", "RETR 2", "RETR 3", "DELE 1", "DELE 2", "DELE 3", "QUIT"}));
}

// The login and the listings take two round trips: USER with PASS, then STAT, LIST and UIDL
// together. The server waits before each answer, so what the client sent behind it is there.
TEST_F(Pipelined, TheLoginAndTheListingsGoInTwoFlights)
{
    ScriptedPop3Server server([base = script()](const std::string& cmd) -> Answer {
        if (cmd.rfind("USER", 0) == 0 || cmd == "STAT")
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        return base(cmd);
    });
    int h = loginThree(server);
    EXPECT_EQ(server.commands(), kPipelinedLogin);
    EXPECT_EQ(server.waitingBehind(), (std::vector<int>{0, 1, 0, 2, 1, 0}));
    MailPop3Abort(h);
}

// Many small messages: up to a hundred RETR commands are in flight, the replies are read in
// order, and each further command goes out as a reply has been taken.
TEST_F(Pipelined, ManyMessagesAreInFlightWithinTheWindowOfCommands)
{
    constexpr int kCount = 150;
    ScriptedPop3Server server([](const std::string& cmd) -> Answer {
        if (cmd == "CAPA")
            return {"+OK\r\nUSER\r\nUIDL\r\nPIPELINING\r\n.\r\n"};
        if (cmd == "STAT")
            return {"+OK " + std::to_string(kCount) + " 15000\r\n"};
        if (cmd == "LIST" || cmd == "UIDL") {
            std::string list = "+OK\r\n";
            for (int n = 1; n <= kCount; ++n)
                list += std::to_string(n) + (cmd == "LIST" ? " 100\r\n" : " id" + std::to_string(n) + "\r\n");
            return {list + ".\r\n"};
        }
        if (cmd.rfind("RETR ", 0) == 0) {
            if (cmd == "RETR 1")
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return {ScriptedPop3Server::message("body of " + cmd.substr(5))};
        }
        return {};
    });
    int h = MailPop3Connect(server.address());
    ASSERT_GT(h, 0) << lastError();
    ASSERT_EQ(MailPop3Authenticate(h, "user", "pass", 0), kCount) << lastError();
    std::vector<int> all;
    for (int n = 1; n <= kCount; ++n) {
        ASSERT_EQ(MailPop3GetMail(h, n, s, d, f, hd, body, 0, 0), MAIL_OK) << n << lastError();
        EXPECT_EQ(body, "body of " + std::to_string(n) + "\r\n");
        all.push_back(n);
    }
    std::vector<int> refused;
    EXPECT_EQ(MailPop3DeleteMails(h, all, refused), MAIL_OK) << lastError();
    EXPECT_TRUE(refused.empty());
    EXPECT_EQ(MailPop3Close(h), MAIL_OK);

    Transcript expected = kPipelinedLogin;
    for (int n = 1; n <= kCount; ++n)
        expected.push_back("RETR " + std::to_string(n));
    for (int n = 1; n <= kCount; ++n)
        expected.push_back("DELE " + std::to_string(n));
    expected.push_back("QUIT");
    EXPECT_EQ(server.commands(), expected);
    const std::vector<int> waiting = server.waitingBehind();
    const size_t firstRetr = kPipelinedLogin.size();
    EXPECT_EQ(waiting[firstRetr], 99); // RETR 2 … RETR 100 were sent with it
    EXPECT_LE(*std::max_element(waiting.begin() + firstRetr, waiting.begin() + firstRetr + kCount), 99);
}

// Big messages: the listed bytes in flight stay within 1 MiB, and a message bigger than that is
// asked for on its own when the caller comes to it, with nothing else in flight.
TEST_F(Pipelined, TheWindowOfBytesHoldsBigMessagesBack)
{
    ScriptedPop3Server server([](const std::string& cmd) -> Answer {
        if (cmd == "CAPA")
            return {"+OK\r\nUSER\r\nUIDL\r\nPIPELINING\r\n.\r\n"};
        if (cmd == "STAT")
            return {"+OK 6 4000000\r\n"};
        if (cmd == "LIST")
            return {"+OK\r\n1 400000\r\n2 400000\r\n3 400000\r\n4 2000000\r\n5 400000\r\n6 400000\r\n.\r\n"};
        if (cmd.rfind("RETR ", 0) == 0) {
            // Waits, so that whatever was sent behind it has arrived.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            return {ScriptedPop3Server::message(std::string(cmd == "RETR 4" ? 1500000 : 300000, 'x'))};
        }
        return {};
    });
    int h = MailPop3Connect(server.address());
    ASSERT_GT(h, 0) << lastError();
    ASSERT_EQ(MailPop3Authenticate(h, "user", "pass", 0), 6) << lastError();
    for (int n = 1; n <= 6; ++n) {
        ASSERT_EQ(MailPop3GetMail(h, n, s, d, f, hd, body, 0, 0), MAIL_OK) << n << lastError();
        EXPECT_EQ(body.size(), (n == 4 ? 1500000u : 300000u) + 2) << n;
    }
    MailPop3Abort(h);
    EXPECT_EQ(server.commands(),
              (kPipelinedLogin + Transcript{"RETR 1", "RETR 2", "RETR 3", "RETR 4", "RETR 5", "RETR 6"}));
    const std::vector<int> waiting = server.waitingBehind();
    const std::vector<int> retrs(waiting.begin() + static_cast<std::ptrdiff_t>(kPipelinedLogin.size()), waiting.end());
    // 1 with 2 behind it (800,000 bytes; a third would pass 1 MiB); 3 goes out as 1 is taken; 4
    // alone; 5 and 6 together after it.
    EXPECT_EQ(retrs, (std::vector<int>{1, 1, 0, 0, 1, 0}));
}

// A message asked for ahead that turns out far longer than listed is not kept beside the others:
// it is read past and asked for again on its own, and arrives whole.
TEST_F(Pipelined, AMessageFarLongerThanListedIsAskedForAgainOnItsOwn)
{
    const std::string big(300000, 'y');
    ScriptedPop3Server server(script([&big](int n) -> Answer {
        if (n == 2)
            return {ScriptedPop3Server::message(big)};
        return {};
    }));
    int h = loginThree(server);
    EXPECT_EQ(bodyOf(h, 1), "body of 1\r\n");
    EXPECT_EQ(bodyOf(h, 2), big + "\r\n");
    EXPECT_EQ(bodyOf(h, 3), "body of 3\r\n");
    MailPop3Abort(h);
    EXPECT_EQ(server.commands(), (kPipelinedLogin + Transcript{"RETR 1", "RETR 2", "RETR 3", "RETR 2"}));
}

TEST_F(Pipelined, ARefusalOfTheMessageAskedAheadIsThatMessagesFailureOnly)
{
    ScriptedPop3Server server(script([](int n) -> Answer {
        if (n == 2)
            return {"-ERR message 2 is locked\r\n"};
        return {};
    }));
    int h = loginThree(server);
    EXPECT_EQ(bodyOf(h, 1), "body of 1\r\n");
    EXPECT_EQ(MailPop3DeleteMail(h, 1), MAIL_OK) << lastError();
    EXPECT_EQ(MailPop3GetMail(h, 2, s, d, f, hd, body, 0, 0), MAIL_ERR_PROTOCOL);
    EXPECT_NE(lastError().find("message 2 is locked"), std::string::npos) << lastError();
    EXPECT_LT(MailPop3DeleteMail(h, 2), 0);
    EXPECT_EQ(bodyOf(h, 3), "body of 3\r\n");
    EXPECT_EQ(MailPop3DeleteMail(h, 3), MAIL_OK);
    EXPECT_EQ(MailPop3Close(h), MAIL_OK);
    EXPECT_EQ(server.commands(), (kPipelinedLogin + Transcript{"RETR 1", "RETR 2", "RETR 3", "DELE 1", "DELE 3", "QUIT"}));
}

TEST_F(Pipelined, AConnectionCutDuringTheMessageAskedAheadEndsWithoutQuit)
{
    ScriptedPop3Server server(script([](int n) -> Answer {
        if (n == 2)
            return {"+OK\r\nSubject: cut\r\n\r\nhalf of", Then::Close};
        return {};
    }));
    int h = loginThree(server);
    EXPECT_EQ(bodyOf(h, 1), "body of 1\r\n");
    // The removal waits for the reply before it, which never ends: nothing is removed.
    EXPECT_LT(MailPop3DeleteMail(h, 1), 0);
    EXPECT_EQ(MailPop3Connected(h), 0);
    EXPECT_LT(MailPop3GetMail(h, 2, s, d, f, hd, body, 0, 0), 0);
    EXPECT_LT(MailPop3Close(h), 0);
    // RETR 3 went out with them; the server closed before it read it.
    EXPECT_EQ(server.commands(), (kPipelinedLogin + Transcript{"RETR 1", "RETR 2"}));
}

TEST_F(Pipelined, AMessageRemovedWithoutFetchingOrFetchedOutOfTurnIsStillRight)
{
    ScriptedPop3Server server(script());
    int h = loginThree(server);
    EXPECT_EQ(bodyOf(h, 1), "body of 1\r\n");
    // Message 2 was stored by an earlier session: removed without fetching; what came ahead
    // for it is dropped.
    EXPECT_EQ(MailPop3DeleteMail(h, 2), MAIL_OK) << lastError();
    EXPECT_EQ(MailPop3DeleteMail(h, 1), MAIL_OK) << lastError();
    EXPECT_EQ(bodyOf(h, 3), "body of 3\r\n");
    EXPECT_EQ(MailPop3DeleteMail(h, 3), MAIL_OK) << lastError();
    EXPECT_EQ(MailPop3Close(h), MAIL_OK);
    EXPECT_EQ(server.commands(),
              (kPipelinedLogin + Transcript{"RETR 1", "RETR 2", "RETR 3", "DELE 2", "DELE 1", "DELE 3", "QUIT"}));
}

TEST_F(Pipelined, RemovalsGoOutTogetherAndTheRefusedOnesAreNamed)
{
    // DELE 2 is refused; the others are marked.
    ScriptedPop3Server refusing([](const std::string& cmd) -> Answer {
        if (cmd == "CAPA")
            return {"+OK\r\nUSER\r\nPIPELINING\r\n.\r\n"};
        if (cmd == "STAT")
            return {"+OK 3 300\r\n"};
        if (cmd == "DELE 2")
            return {"-ERR [IN-USE] message 2 is locked\r\n"};
        return {};
    });
    int h = MailPop3Connect(refusing.address());
    ASSERT_GT(h, 0);
    ASSERT_EQ(MailPop3Authenticate(h, "user", "pass", 0), 3) << lastError();
    std::vector<int> refused = {99};
    EXPECT_EQ(MailPop3DeleteMails(h, {1, 2, 3}, refused), MAIL_OK) << lastError();
    EXPECT_EQ(refused, std::vector<int>{2});
    EXPECT_EQ(MailPop3Close(h), MAIL_OK);
    EXPECT_EQ(refusing.commands(), (kPipelinedLogin + Transcript{"DELE 1", "DELE 2", "DELE 3", "QUIT"}));
}

TEST_F(FaultyServer, RemovalsOneByOneWithoutPipeliningAndNeverOfAFailedTransfer)
{
    ScriptedPop3Server server([](const std::string& cmd) -> Answer {
        if (cmd == "STAT")
            return {"+OK 3 300\r\n"};
        if (cmd == "LIST")
            return {"+OK\r\n1 100\r\n2 100\r\n3 100\r\n.\r\n"};
        if (cmd == "RETR 1")
            return {"-ERR gone\r\n"};
        if (cmd == "DELE 3")
            return {"-ERR no such message\r\n"};
        return {};
    });
    int h = MailPop3Connect(server.address());
    ASSERT_GT(h, 0);
    ASSERT_EQ(MailPop3Authenticate(h, "user", "pass", 0), 3) << lastError();
    EXPECT_EQ(MailPop3GetMail(h, 1, s, d, f, hd, body, 0, 0), MAIL_ERR_PROTOCOL);
    std::vector<int> refused;
    EXPECT_EQ(MailPop3DeleteMails(h, {1, 2, 3}, refused), MAIL_OK) << lastError();
    EXPECT_EQ(refused, (std::vector<int>{1, 3}));
    EXPECT_EQ(MailPop3Close(h), MAIL_OK);
    EXPECT_EQ(server.commands(), (kLogin + Transcript{"LIST", "RETR 1", "DELE 2", "DELE 3", "QUIT"}));
}
