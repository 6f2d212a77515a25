// The receive killed at many moments: a whole program process ("メール受信" off-screen, the
// driver of bench/receive) against the real Dovecot, killed with SIGKILL after a growing or a
// random delay and run again, until every message has been received. Afterwards each message
// is in the store exactly once, whole, and none is left on the server.
#include "MailRecordStore.h"
#include "MailServerEnv.h"
#include "ShiftJis.h"
#include "TempProgramDir.h"

#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

namespace {

std::string message(int i)
{
    char subject[16];
    std::snprintf(subject, sizeof subject, "k%04d", i);
    std::string body;
    for (int line = 0; line < 40; ++line)
        body += "line " + std::to_string(line) + " of " + subject + " ------------------------------------\r\n";
    return "From: crash@example.jp\r\nSubject: " + std::string(subject) + "\r\nMessage-ID: <" + subject +
           "@example.jp>\r\n\r\n" + body;
}

class ReceiveKilled : public ::testing::Test {
protected:
    void SetUp() override
    {
        env = MailServerEnv::get();
        ASSERT_NE(env, nullptr);
        user = MailServerEnv::userForTest();
    }

    // One run of the receive; killed after `killAfter` unless it ends first. True when it ended
    // on its own, successfully.
    bool run(std::chrono::milliseconds killAfter)
    {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        e.insert(QStringLiteral("SSL_CERT_FILE"), QString::fromStdString(env->caFile));
        p.setProcessEnvironment(e);
        // What the driver says on failure (message boxes, sanitizer reports) goes to the test's log.
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral(KOSEI_RECEIVE_DRIVER),
                {dir.path(), QStringLiteral("127.0.0.1:%1").arg(env->pop3), QString::fromStdString(user),
                 QString::fromStdString(env->password)});
        EXPECT_TRUE(p.waitForStarted());
        if (p.waitForFinished(int(killAfter.count())))
            return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        p.kill();
        p.waitForFinished();
        ++kills;
        return false;
    }

    void deliver(int from, int to)
    {
        for (int i = from; i < to; ++i)
            env->deliver(user, message(i), i);
    }

    // Every record whole; each message stored once, with its own text.
    void expectEachStoredOnce(int messages)
    {
        ReceivedMailStore store(dir.path());
        const qint64 size = QFileInfo(store.path()).size();
        EXPECT_EQ(size % MailRecord::kLength, 0) << "a torn record";
        QMap<QString, int> seen;
        MailRecord r;
        for (qint64 n = 1; store.read(n, r) == records::ReadResult::Ok; ++n) {
            EXPECT_EQ(r.bytes().right(4), QByteArray("\r\n\x01\x00", 4)) << "record " << n;
            const QString subject = TrimSpaces(r.subject());
            EXPECT_TRUE(r.body().startsWith(QStringLiteral("line 0 of ") + subject)) << "record " << n;
            EXPECT_TRUE(TrimSpaces(r.body()).contains(QStringLiteral("line 39 of ") + subject)) << "record " << n;
            ++seen[subject];
        }
        int lost = 0, twice = 0;
        for (int i = 0; i < messages; ++i) {
            const int times = seen.value(QString::asprintf("k%04d", i));
            lost += times == 0;
            twice += times > 1;
        }
        EXPECT_EQ(lost, 0);
        EXPECT_EQ(twice, 0);
        EXPECT_EQ(seen.size(), messages);
        EXPECT_TRUE(env->messageFiles(user).empty());
    }

    const MailServerEnv* env = nullptr;
    std::string user;
    TempProgramDir dir;
    int kills = 0;
};

TEST_F(ReceiveKilled, AtManyMomentsLosesNothingAndStoresNothingTwice)
{
    using namespace std::chrono;
    // Kills after a growing delay, from the start-up to the end, until a run gets through.
    deliver(0, 300);
    // The receive of 300 messages takes well under a second, so the first kill comes early.
    auto delay = milliseconds(5);
    while (!run(delay)) {
        delay = delay * 5 / 4;
        ASSERT_LT(delay, milliseconds(60000));
    }
    expectEachStoredOnce(300);

    // More mail, and kills at random moments of the run.
    deliver(300, 500);
    std::mt19937 random(20261212);
    // Random moments within the time a whole run took above, so most of them cut a run short.
    const int longest = int(std::max<long long>(10, delay.count()));
    for (int i = 0; i < 12; ++i)
        run(milliseconds(std::uniform_int_distribution<int>(5, longest)(random)));
    ASSERT_TRUE(run(milliseconds(120000)));
    expectEachStoredOnce(500);
    EXPECT_GE(kills, 10);
    RecordProperty("kills", kills);
}

} // namespace
