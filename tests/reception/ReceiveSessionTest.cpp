// The receive session end to end, without a window: the real Dovecot of the test fixture (or a
// scripted POP3 server for faults Dovecot does not show), the real mail component, real stores
// and files. What the user is told is collected from the session's callbacks.
#include "MailComponent.h"
#include "MailRecordStore.h"
#include "MailServerEnv.h"
#include "ReceiveTestMail.h"
#include "MailService.h"
#include "ReceiveSession.h"
#include "ReceivedFilesIndex.h"
#include "ReceivedRecord.h"
#include "ScriptedPop3Server.h"
#include "ShiftJis.h"
#include "TempProgramDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <atomic>

namespace {

using receivetest::messageWithTwoAttachments;
using receivetest::plainMessage;

const QString kJournal = QStringLiteral("★MailData/uidl.dat");

// A Japanese subject and body in ISO-2022-JP, and a file attached.
std::string messageWithAttachment()
{
    return "From: =?ISO-2022-JP?B?GyRCRnxLXDJWO1IbKEI=?= <hanako@example.jp>\r\n"
           "To: me@example.jp\r\n"
           "Subject: =?ISO-2022-JP?B?GyRCRTpJVSVVJSElJCVrJEckORsoQg==?=\r\n"
           "Date: Sat, 12 Dec 2026 11:00:00 +0900\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
           "--b1\r\nContent-Type: text/plain; charset=ISO-2022-JP\r\nContent-Transfer-Encoding: 7bit\r\n\r\n"
           "\x1b$B$3$s$K$A$O\x1b(B\r\n"
           "--b1\r\nContent-Type: text/plain; name=\"note.txt\"\r\n"
           "Content-Disposition: attachment; filename=\"note.txt\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
           "bWVtbwo=\r\n--b1--\r\n";
}

class Receive : public ::testing::Test {
protected:
    void SetUp() override
    {
        env = MailServerEnv::get();
        ASSERT_NE(env, nullptr);
        user = MailServerEnv::userForTest();
        QDir(dir.path()).mkdir(QStringLiteral("★MailData"));
        QDir(dir.path()).mkdir(QStringLiteral("添付フォルダ"));
        server = QStringLiteral("127.0.0.1:%1").arg(env->pop3);
        setAccount(user, env->password);
        mail.initialize();
    }
    void TearDown() override { mail.end(); }

    void setAccount(const std::string& id, const std::string& password) { receivetest::writeAccount(dir, id, password); }
    // One receive; what it said is in `notices` and `progress`.
    ReceiveReport receive(MailService& through)
    {
        notices.clear();
        progress.clear();
        ReceiveSession::Hooks hooks;
        hooks.progress = [this](const QString& text) { progress.push_back(text); };
        hooks.notify = [this](const ReceiveNotice& notice) { notices.push_back(notice); };
        return ReceiveSession(through, {dir.path(), server, false}, hooks).run();
    }
    ReceiveReport receive() { return receive(mail); }

    std::vector<MailRecord> records() const
    {
        std::vector<MailRecord> all;
        ReceivedMailStore store(dir.path());
        MailRecord r;
        for (int n = 1; store.read(n, r) == records::ReadResult::Ok; ++n)
            all.push_back(r);
        return all;
    }
    static QString subjectOf(const MailRecord& r) { return TrimSpaces(r.subject()); }

    TempProgramDir dir;
    const MailServerEnv* env = nullptr;
    std::string user;
    QString server;
    ComponentMailService mail;
    std::vector<ReceiveNotice> notices;
    std::vector<QString> progress;
};

TEST_F(Receive, ThreeMessagesAreStoredInServerOrderAndRemovedFromTheServer)
{
    ReceivedMailStore(dir.path()).append(MailRecord::fromTexts(QStringLiteral("old"), {}, {}, {}));
    env->deliver(user, plainMessage("first", "no files here, only the word Attachment"), 1);
    env->deliver(user, messageWithAttachment(), 2);
    env->deliver(user, plainMessage("third", "  third body  "), 3);

    const ReceiveReport report = receive();

    const auto stored = records();
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(subjectOf(stored[0]), QStringLiteral("old"));
    EXPECT_EQ(subjectOf(stored[1]), QStringLiteral("first"));
    EXPECT_EQ(subjectOf(stored[2]), QStringLiteral("添付ファイルです"));
    EXPECT_EQ(subjectOf(stored[3]), QStringLiteral("third"));
    EXPECT_EQ(TrimSpaces(stored[2].from()), QStringLiteral("日本花子 <hanako@example.jp>"));
    EXPECT_EQ(TrimSpaces(stored[2].date()), QStringLiteral("Sat, 12 Dec 2026 11:00:00 +0900"));
    // The readable text, and the line that says the files were expanded.
    EXPECT_TRUE(stored[2].body().startsWith(QStringLiteral("こんにちは")));
    EXPECT_TRUE(TrimSpaces(stored[2].body()).endsWith(QStringLiteral("\r\n") + ReceivedRecord::attachmentLine()));
    EXPECT_FALSE(stored[1].body().contains(QStringLiteral("♪♪♪"))); // "Attachment" is not "attachment"
    // Blanks are taken off both ends of the stored text; the line end stays.
    EXPECT_EQ(TrimSpaces(stored[3].body()), QStringLiteral("third body  \r\n"));
    for (const MailRecord& r : stored)
        EXPECT_EQ(r.bytes().right(4), QByteArray("\r\n\x01\x00", 4));
    EXPECT_EQ(dir.read(QStringLiteral("添付フォルダ/note.txt")), QByteArray("memo\n"));
    EXPECT_FALSE(dir.exists(QStringLiteral("添付フォルダ/0.txt")));
    EXPECT_TRUE(env->messageFiles(user).empty());

    EXPECT_EQ(report.stop, ReceiveReport::Stop::None);
    EXPECT_EQ(report.waiting, 3);
    EXPECT_EQ(report.stored, 3);
    EXPECT_TRUE(report.newMail());
    EXPECT_TRUE(report.left.isEmpty());
    EXPECT_FALSE(report.keptOnServer);
    ASSERT_TRUE(report.last.has_value());
    EXPECT_EQ(report.last->subject, QStringLiteral("third"));
    EXPECT_EQ(report.lastNumber, 4);
    EXPECT_EQ(report.userId, QString::fromStdString(user));
    EXPECT_TRUE(notices.empty());
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), QStringLiteral("メールのチェックをしています。"));
    EXPECT_TRUE(std::find(progress.begin(), progress.end(), QStringLiteral("3 / 3 件受信中")) != progress.end());
    EXPECT_EQ(progress.back(), QStringLiteral("3 件のメールを受信しました。"));
    EXPECT_FALSE(dir.exists(kJournal)); // the server confirmed every removal

    // An empty mailbox: nothing new.
    const ReceiveReport empty = receive();
    EXPECT_EQ(empty.waiting, 0);
    EXPECT_FALSE(empty.newMail());
    EXPECT_TRUE(notices.empty());
}

TEST_F(Receive, AWrongPasswordShowsTheServersAnswer)
{
    env->deliver(user, plainMessage("kept", "body"), 1);
    setAccount(user, "wrong-password");
    const ReceiveReport report = receive();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].title, QStringLiteral("エラー"));
    EXPECT_FALSE(notices[0].text.isEmpty());
    EXPECT_EQ(report.stop, ReceiveReport::Stop::LoginFailed);
    EXPECT_LT(report.waiting, 0);
    EXPECT_FALSE(report.newMail());
    EXPECT_EQ(env->messageFiles(user).size(), 1u);
    EXPECT_TRUE(records().empty());
}

TEST_F(Receive, WithoutAServerOrAnAccountNothingIsFetched)
{
    env->deliver(user, plainMessage("kept", "body"), 1);

    // No server name: nothing is contacted, nothing said.
    server.clear();
    ReceiveReport report = receive();
    EXPECT_EQ(report.stop, ReceiveReport::Stop::NoServer);
    EXPECT_TRUE(progress.empty());
    EXPECT_TRUE(notices.empty());
    EXPECT_FALSE(report.accountRead);

    // A server that does not answer is said plainly, so it is not taken for an empty mailbox.
    server = QStringLiteral("127.0.0.1:1");
    report = receive();
    EXPECT_EQ(report.stop, ReceiveReport::Stop::NotConnected);
    EXPECT_EQ(progress, std::vector<QString>{QStringLiteral("メールのチェックをしています。")});
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].text.startsWith(QStringLiteral("POP3サーバーに接続できませんでした。")));
    EXPECT_EQ(notices[0].title, QStringLiteral("エラー"));

    // No password in the account file: the session ends before logging in.
    server = QStringLiteral("127.0.0.1:%1").arg(env->pop3);
    setAccount(user, "");
    report = receive();
    EXPECT_EQ(report.stop, ReceiveReport::Stop::NoAccount);
    EXPECT_TRUE(report.accountRead);
    EXPECT_EQ(report.userId, QString::fromStdString(user));
    EXPECT_EQ(report.waiting, 0);
    EXPECT_TRUE(notices.empty());

    EXPECT_EQ(env->messageFiles(user).size(), 1u);
    EXPECT_TRUE(records().empty());
}

// The real component, with a transfer that breaks off at one message and a session that ends
// without the server confirming anything: what a dropped connection looks like.
class DroppingMail : public ComponentMailService {
public:
    int failAt = 0;
    bool dropSession = false;
    int MailPop3GetMail(int handle, int number, std::string& subject, std::string& date, std::string& sender,
                        std::string& header, std::string& body, int f1, int f2) override
    {
        if (number == failAt)
            return -3;
        return ComponentMailService::MailPop3GetMail(handle, number, subject, date, sender, header, body, f1, f2);
    }
    int MailPop3Close(int handle) override
    {
        if (dropSession)
            return -3; // the connection is gone: no QUIT, so no removal takes effect
        return ComponentMailService::MailPop3Close(handle);
    }
};

TEST_F(Receive, ACutSessionLosesNothingAndStoresNothingTwice)
{
    DroppingMail dropping;
    for (int i = 1; i <= 3; ++i)
        env->deliver(user, plainMessage("m" + std::to_string(i), "body"), i);

    dropping.failAt = 2;
    dropping.dropSession = true;
    ReceiveReport report = receive(dropping);
    auto stored = records();
    ASSERT_EQ(stored.size(), 2u); // message 2 is left on the server, the run goes on with 3
    EXPECT_EQ(subjectOf(stored[1]), QStringLiteral("m3"));
    ASSERT_EQ(report.left.size(), 1);
    EXPECT_EQ(report.left[0].number, 2);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].text.contains(QStringLiteral("サーバーに残してあります")));
    EXPECT_TRUE(notices[0].text.contains(QStringLiteral("2件目")));
    EXPECT_EQ(env->messageFiles(user).size(), 3u); // the session ended unconfirmed: nothing removed
    EXPECT_TRUE(dir.exists(kJournal));

    report = receive(); // an ordinary session
    stored = records();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(subjectOf(stored[0]), QStringLiteral("m1"));
    EXPECT_EQ(subjectOf(stored[1]), QStringLiteral("m3"));
    EXPECT_EQ(subjectOf(stored[2]), QStringLiteral("m2"));
    EXPECT_TRUE(env->messageFiles(user).empty());
    EXPECT_EQ(report.stored, 1);
    EXPECT_FALSE(dir.exists(kJournal));
}

TEST_F(Receive, AMissingAttachmentFolderIsMadeAgain)
{
    QDir(dir.file(QStringLiteral("添付フォルダ"))).removeRecursively();
    env->deliver(user, messageWithAttachment(), 1);
    receive();
    EXPECT_EQ(dir.read(QStringLiteral("添付フォルダ/note.txt")), QByteArray("memo\n"));
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(records().size(), 1u);
}

// A message whose attachment cannot be written stays on the server, whole; the run goes on with
// the others and the user hears once which and why.
TEST_F(Receive, AMessageWhoseAttachmentCannotBeWrittenStaysOnTheServer)
{
    // A file where the folder should be: no attachment can be made.
    QDir(dir.file(QStringLiteral("添付フォルダ"))).removeRecursively();
    dir.write(QStringLiteral("添付フォルダ"), "not a folder");
    env->deliver(user, plainMessage("before", "plain text"), 1);
    env->deliver(user, messageWithAttachment(), 2);
    env->deliver(user, plainMessage("after", "plain text"), 3);
    ReceiveReport report = receive();

    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].text.startsWith(QStringLiteral("次のメールは受信できなかったため、サーバーに残してあります。")))
        << notices[0].text.toStdString();
    EXPECT_TRUE(notices[0].text.contains(QStringLiteral("・2件目のメール"))) << notices[0].text.toStdString();
    EXPECT_TRUE(notices[0].text.contains(QStringLiteral("添付フォルダ"))) << notices[0].text.toStdString();
    const auto stored = records();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(subjectOf(stored[0]), QStringLiteral("before"));
    EXPECT_EQ(subjectOf(stored[1]), QStringLiteral("after"));
    ASSERT_EQ(env->messageFiles(user).size(), 1u); // the one with the attachment, still there
    EXPECT_EQ(dir.read(QStringLiteral("添付フォルダ")), QByteArray("not a folder"));
    EXPECT_EQ(report.stored, 2);

    // Once the folder can take it, the next receive stores it.
    QFile::remove(dir.file(QStringLiteral("添付フォルダ")));
    report = receive();
    EXPECT_TRUE(notices.empty());
    ASSERT_EQ(records().size(), 3u);
    EXPECT_EQ(subjectOf(records()[2]), QStringLiteral("添付ファイルです"));
    EXPECT_EQ(dir.read(QStringLiteral("添付フォルダ/note.txt")), QByteArray("memo\n"));
    EXPECT_TRUE(env->messageFiles(user).empty());
}

// The same when the disk fills up while the files are written (a file-size limit stands in for a
// full disk): the files already written for that message are removed again, nothing of it is stored.
TEST_F(Receive, AFullDiskDuringTheAttachmentsLeavesThatMessageOnTheServer)
{
    const std::string big(256 * 1024, 'x');
    env->deliver(user,
                 "From: a@example.jp\r\nSubject: big\r\nMIME-Version: 1.0\r\n"
                 "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                 "--b\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\ntwo files\r\n"
                 "--b\r\nContent-Type: text/plain; name=\"small.txt\"\r\nContent-Disposition: attachment; filename=\"small.txt\"\r\n\r\n"
                 "small one\r\n"
                 "--b\r\nContent-Type: application/octet-stream; name=\"big.bin\"\r\nContent-Disposition: attachment; filename=\"big.bin\"\r\n\r\n"
                     + big + "\r\n--b--\r\n",
                 1);
    env->deliver(user, messageWithAttachment(), 2);

    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 128 * 1024; // the store's records and the small files fit, the big one does not
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    receive();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].text.contains(QStringLiteral("・1件目のメール"))) << notices[0].text.toStdString();
    EXPECT_TRUE(notices[0].text.contains(QStringLiteral("big.bin"))) << notices[0].text.toStdString();
    const auto stored = records();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(subjectOf(stored[0]), QStringLiteral("添付ファイルです"));
    EXPECT_EQ(dir.read(QStringLiteral("添付フォルダ/note.txt")), QByteArray("memo\n"));
    EXPECT_FALSE(dir.exists(QStringLiteral("添付フォルダ/small.txt")));
    EXPECT_FALSE(dir.exists(QStringLiteral("添付フォルダ/big.bin")));
    ASSERT_EQ(env->messageFiles(user).size(), 1u);
    EXPECT_FALSE(dir.exists(kJournal));
}

// Mail is the user's alone: the attachment folder is 0700, every file the receive writes 0600,
// also a store rewritten by a delete; a rewrite keeps the mode the store had.
TEST_F(Receive, WhatIsReceivedIsReadableByTheUserOnly)
{
    auto mode = [this](const QString& relative) {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(dir.file(relative)).constData(), &st), 0) << relative.toStdString();
        return st.st_mode & 07777;
    };
    // The attachment folder was made by the test as an older version made it (open to all).
    ::chmod(QFile::encodeName(dir.file(QStringLiteral("添付フォルダ"))).constData(), 0755);
    env->deliver(user, messageWithAttachment(), 1);
    env->deliver(user, plainMessage("long", std::string(40000, 'x')), 2);
    env->deliver(user, plainMessage("third", "body"), 3);
    receive();
    ASSERT_EQ(records().size(), 3u);
    EXPECT_EQ(mode(QStringLiteral("添付フォルダ")), 0700u);
    EXPECT_EQ(mode(QStringLiteral("★MailData/plmdata2.data")), 0600u);
    EXPECT_EQ(mode(QStringLiteral("添付フォルダ/note.txt")), 0600u);
    EXPECT_EQ(mode(QStringLiteral("添付フォルダ/long.txt")), 0600u);

    ReceivedMailStore store(dir.path());
    ASSERT_EQ(store.remove(1), ReceivedMailStore::Removal::Removed);
    EXPECT_EQ(mode(QStringLiteral("★MailData/plmdata2.data")), 0600u);
    ::chmod(QFile::encodeName(store.path()).constData(), 0640); // the user's own choice stays
    ASSERT_EQ(store.remove(1), ReceivedMailStore::Removal::Removed);
    EXPECT_EQ(mode(QStringLiteral("★MailData/plmdata2.data")), 0640u);
    EXPECT_EQ(records().size(), 1u);
}

TEST_F(Receive, AFullStoreLeavesTheRestOnTheServer)
{
    // A store of 32767 records (sparse on disk: only its size matters for the count).
    QFile f(dir.file(QStringLiteral("★MailData/plmdata2.data")));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.resize(qint64(MailRecord::kLength) * ReceivedMailStore::kMaxRecords));
    f.close();
    env->deliver(user, plainMessage("waits", "body"), 1);
    const ReceiveReport report = receive();
    EXPECT_EQ(report.stop, ReceiveReport::Stop::StoreFull);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].text.contains(QStringLiteral("32767")));
    EXPECT_TRUE(notices[0].text.contains(QStringLiteral("残りの1件")));
    EXPECT_EQ(env->messageFiles(user).size(), 1u);
    EXPECT_EQ(ReceivedMailStore(dir.path()).count(), ReceivedMailStore::kMaxRecords);
}

TEST_F(Receive, OddMessagesAreStoredCutToTheFieldsWithoutHarm)
{
    std::string big(2 * 1024 * 1024, 'x');
    for (size_t i = 76; i < big.size(); i += 78)
        big[i] = '\r', big[i + 1] = '\n';
    env->deliver(user, "From: a@example.jp\r\nSubject: big\r\n\r\n" + big + "\r\n", 1);
    env->deliver(user, "X-Nothing: at all\r\n\r\nno subject, no date, no sender\r\n", 2);
    env->deliver(user, "Subject: " + std::string(100 * 1024, 'h') + "\r\n\r\nlong header\r\n", 3);
    env->deliver(user, std::string("Subject: nul\r\n\r\nbefore\0after\r\n", 31), 4);
    receive();
    const auto stored = records();
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(subjectOf(stored[0]), QStringLiteral("big"));
    // The whole text is kept in a file named after the subject; the record says where.
    EXPECT_TRUE(TrimSpaces(stored[0].body()).endsWith(ReceivedRecord::wholeTextLine(QStringLiteral("big.txt"))));
    EXPECT_TRUE(stored[0].body().startsWith(QString::fromLatin1(big.substr(0, 1000))));
    EXPECT_EQ(dir.read(QStringLiteral("添付フォルダ/big.txt")), QByteArray::fromStdString(big + "\r\n"));
    EXPECT_EQ(subjectOf(stored[1]), QString());
    EXPECT_EQ(TrimSpaces(stored[1].body()).trimmed(), QStringLiteral("no subject, no date, no sender"));
    EXPECT_EQ(subjectOf(stored[2]), QString(100, u'h'));
    EXPECT_TRUE(TrimSpaces(stored[3].body()).startsWith(QStringLiteral("before")));
    EXPECT_TRUE(env->messageFiles(user).empty());
}

// A message over the size limit, as LIST gives it, is left on the server; the others are
// received and removed, and the user hears once which message stayed and why.
TEST_F(Receive, AMessageTooBigStaysOnTheServerAndTheRestIsReceived)
{
    ASSERT_EQ(MailSetOption(3, 20000), 0);
    struct Reset {
        ~Reset() { MailSetOption(3, 64 * 1024 * 1024); }
    } reset;
    env->deliver(user, plainMessage("small1", "body"), 1);
    env->deliver(user, plainMessage("huge", std::string(50000, 'z')), 2);
    env->deliver(user, plainMessage("small2", "body"), 3);

    for (int run = 1; run <= 2; ++run) {
        const ReceiveReport report = receive();
        const auto stored = records();
        ASSERT_EQ(stored.size(), 2u) << "run " << run;
        EXPECT_EQ(subjectOf(stored[0]), QStringLiteral("small1"));
        EXPECT_EQ(subjectOf(stored[1]), QStringLiteral("small2"));
        ASSERT_EQ(env->messageFiles(user).size(), 1u);
        ASSERT_EQ(notices.size(), 1u);
        const QString text = notices[0].text;
        EXPECT_TRUE(text.contains((run == 1 ? QStringLiteral("2件目") : QStringLiteral("1件目")))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("大きすぎる"))) << text.toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("（5\\d{4}バイト）")).match(text).hasMatch()) << text.toStdString();
        EXPECT_EQ(report.stored, run == 1 ? 2 : 0);
        ASSERT_EQ(report.left.size(), 1);
        EXPECT_GT(report.left[0].size, 50000);
    }
    EXPECT_FALSE(dir.exists(kJournal));
}

// Three messages on a scripted server whose second message is refused or never arrives. A
// time-out breaks the session: the receive connects again and goes on after that message.
// refuseAgain: every login after the first is refused.
class ScriptedMailbox {
public:
    explicit ScriptedMailbox(const std::string& retr2, bool refuseAgain = false)
        : server([this, retr2, refuseAgain](const std::string& cmd) { return answer(cmd, retr2, refuseAgain); })
    {
    }
    ScriptedPop3Server::Answer answer(const std::string& cmd, const std::string& retr2, bool refuseAgain)
    {
        using Then = ScriptedPop3Server::Then;
        if (cmd.rfind("USER", 0) == 0)
            ++sessions;
        if (refuseAgain && sessions > 1 && cmd.rfind("PASS", 0) == 0)
            return {"-ERR [SYS/TEMP] try again later\r\n"};
        if (cmd == "STAT")
            return {"+OK 3 300\r\n"};
        if (cmd == "LIST")
            return {"+OK\r\n1 100\r\n2 100\r\n3 100\r\n.\r\n"};
        if (cmd == "UIDL")
            return {"+OK\r\n1 u1\r\n2 u2\r\n3 u3\r\n.\r\n"};
        if (cmd == "RETR 2" && sessions == 1) {
            if (retr2 == "stall")
                return {"+OK\r\nSubject: m2\r\n", Then::Stall};
            return {retr2};
        }
        if (cmd.rfind("RETR ", 0) == 0)
            return {"+OK\r\nFrom: a@example.jp\r\nSubject: m" + cmd.substr(5) + "\r\n\r\nbody\r\n.\r\n"};
        return {};
    }
    // The commands of the last session.
    std::vector<std::string> lastSession()
    {
        const auto all = server.connections();
        return all.empty() ? std::vector<std::string>{} : all.back();
    }
    std::atomic<int> sessions{0};
    ScriptedPop3Server server;
};

TEST_F(Receive, AMessageRefusedOrTimedOutIsLeftAndTheRunGoesOn)
{
    ASSERT_EQ(MailSetOption(2, 1), 0);
    struct Reset {
        ~Reset() { MailSetOption(2, 60); }
    } reset;
    const struct {
        std::string retr2;
        int sessions;
        QString reason;
    } cases[] = {
        {"-ERR [IN-USE] message is locked\r\n", 1, QStringLiteral("message is locked")},
        {"stall", 2, QStringLiteral("時間切れ")},
    };
    for (const auto& c : cases) {
        QFile::remove(dir.file(QStringLiteral("★MailData/plmdata2.data")));
        ScriptedMailbox box(c.retr2);
        server = QString::fromStdString(box.server.address());
        const ReceiveReport report = receive();
        const auto stored = records();
        ASSERT_EQ(stored.size(), 2u) << c.retr2;
        EXPECT_EQ(subjectOf(stored[0]), QStringLiteral("m1"));
        EXPECT_EQ(subjectOf(stored[1]), QStringLiteral("m3"));
        EXPECT_EQ(box.sessions, c.sessions);
        const auto last = box.lastSession();
        auto has = [&](const std::string& cmd) { return std::find(last.begin(), last.end(), cmd) != last.end(); };
        EXPECT_TRUE(has("DELE 1")) << c.retr2;
        EXPECT_TRUE(has("DELE 3")) << c.retr2;
        EXPECT_FALSE(has("DELE 2")) << c.retr2;
        EXPECT_TRUE(has("QUIT")) << c.retr2;
        ASSERT_EQ(notices.size(), 1u) << c.retr2;
        EXPECT_TRUE(notices[0].text.contains(QStringLiteral("2件目のメール（100バイト）")))
            << notices[0].text.toStdString();
        EXPECT_TRUE(notices[0].text.contains(c.reason)) << notices[0].text.toStdString();
        EXPECT_EQ(report.stored, 2);
        EXPECT_EQ(report.stop, ReceiveReport::Stop::None);
        EXPECT_FALSE(dir.exists(kJournal));
    }
}

// A server that breaks off and cannot be reached again: the run stops there, says from which
// message on the mail stays on the server, and what it stored stays stored.
TEST_F(Receive, ASessionThatCannotBeOpenedAgainStopsAndSaysWhere)
{
    ASSERT_EQ(MailSetOption(2, 1), 0);
    struct Reset {
        ~Reset() { MailSetOption(2, 60); }
    } reset;
    ScriptedMailbox box("stall", true);
    server = QString::fromStdString(box.server.address());
    const ReceiveReport report = receive();
    EXPECT_EQ(report.stop, ReceiveReport::Stop::ConnectionLost);
    EXPECT_EQ(box.sessions, 2); // the first, and the one that could not log in
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].text.contains(QStringLiteral("2件目より後のメールもサーバーに残してあります")))
        << notices[0].text.toStdString();
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(subjectOf(records()[0]), QStringLiteral("m1"));
    EXPECT_EQ(report.stored, 1);
}

// An attachment named 0.txt, or a link of that name in the folder, is left alone by the
// messages that come after it: the attachment step writes no scratch file into the folder.
TEST_F(Receive, AFileNamedZeroTxtIsLeftAloneByTheNextMessages)
{
    auto zeroTxt = [](const std::string& subject, const std::string& content) {
        return "From: a@example.jp\r\nSubject: " + subject + "\r\nMIME-Version: 1.0\r\n"
               "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
               "--b\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nsee the file\r\n"
               "--b\r\nContent-Type: text/plain; name=\"0.txt\"\r\nContent-Disposition: attachment; filename=\"0.txt\"\r\n\r\n"
               + content + "\r\n--b--\r\n";
    };
    env->deliver(user, zeroTxt("zero", "the attached zero"), 1);
    env->deliver(user, plainMessage("second", "the next sender's text"), 2);
    receive();
    EXPECT_EQ(dir.read(QStringLiteral("添付フォルダ/0.txt")), QByteArray("the attached zero"));
    EXPECT_FALSE(dir.exists(QStringLiteral("添付フォルダ/0(2).txt")));
    ASSERT_EQ(records().size(), 2u);
    EXPECT_TRUE(records()[0].body().startsWith(QStringLiteral("see the file")));

    // A link named 0.txt that points out of the folder: nothing is written through it.
    QFile::remove(dir.file(QStringLiteral("添付フォルダ/0.txt")));
    dir.write(QStringLiteral("outside.txt"), "precious");
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("outside.txt")), dir.file(QStringLiteral("添付フォルダ/0.txt"))));
    env->deliver(user, plainMessage("third", "the third sender's text"), 3);
    env->deliver(user, zeroTxt("fourth", "another zero"), 4);
    receive();
    EXPECT_EQ(dir.read(QStringLiteral("outside.txt")), QByteArray("precious"));
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("添付フォルダ/0.txt"))).isSymLink());
    EXPECT_EQ(dir.read(QStringLiteral("添付フォルダ/0(2).txt")), QByteArray("another zero"));
    EXPECT_EQ(records().size(), 4u);
    EXPECT_TRUE(notices.empty());
}

// A removal the server refuses leaves that message on the server: the next receive removes it
// without storing it a second time.
TEST_F(Receive, AMessageWhoseRemovalIsRefusedIsNotStoredTwice)
{
    std::atomic<int> sessions{0};
    ScriptedPop3Server script([&sessions](const std::string& cmd) -> ScriptedPop3Server::Answer {
        if (cmd.rfind("USER", 0) == 0)
            ++sessions;
        const bool first = sessions == 1;
        if (cmd == "CAPA")
            return {"+OK\r\nUSER\r\nUIDL\r\nPIPELINING\r\n.\r\n"};
        if (cmd == "STAT")
            return {first ? "+OK 3 300\r\n" : "+OK 1 100\r\n"};
        if (cmd == "LIST")
            return {first ? "+OK\r\n1 100\r\n2 100\r\n3 100\r\n.\r\n" : "+OK\r\n1 100\r\n.\r\n"};
        if (cmd == "UIDL")
            return {first ? "+OK\r\n1 u1\r\n2 u2\r\n3 u3\r\n.\r\n" : "+OK\r\n1 u2\r\n.\r\n"};
        if (cmd == "DELE 2" && first)
            return {"-ERR [IN-USE] message 2 is locked\r\n"};
        if (cmd.rfind("RETR ", 0) == 0) {
            const std::string n = first ? cmd.substr(5) : "2";
            return {"+OK\r\nFrom: a@example.jp\r\nSubject: m" + n + "\r\n\r\nbody\r\n.\r\n"};
        }
        return {};
    });
    server = QString::fromStdString(script.address());

    receive();
    ASSERT_EQ(records().size(), 3u);
    EXPECT_TRUE(dir.exists(kJournal)); // it names the message still on the server
    receive();
    const auto stored = records();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(subjectOf(stored[1]), QStringLiteral("m2"));
    const auto all = script.connections();
    ASSERT_EQ(all.size(), 2u);
    const std::vector<std::string> second(all[1].begin() + 4, all[1].end()); // after the login
    EXPECT_EQ(second, (std::vector<std::string>{"LIST", "UIDL", "DELE 1", "QUIT"}));
    EXPECT_FALSE(dir.exists(kJournal));
}


// The problem messages of tests/data through Dovecot and the whole receive: each format is read
// right and each fault is put right where the user meets it, in the store and the folder.
TEST_F(Receive, ProblemMessagesAreReadRightEndToEnd)
{
    const auto data = [](const char* name) {
        QFile f(QStringLiteral(KOSEI_TEST_DATA_DIR "/") + QString::fromUtf8(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        return f.readAll().toStdString();
    };
    env->deliver(user, data("uuencoded-attachment-in-text-body.eml"), 1);
    env->deliver(user, data("iso2022jp2-jisx0212-and-latin1.eml"), 2);
    env->deliver(user, data("iso2022jp3-jisx0213-planes.eml"), 3);
    env->deliver(user, data("nul-and-controls-in-decoded-text.eml"), 4);
    env->deliver(user, data("huge-subject-unterminated-encoded-words.eml"), 5);
    env->deliver(user, data("message-partial-1-of-2.eml"), 6);
    env->deliver(user, data("message-partial-2-of-2-other-sender.eml"), 7);

    const ReceiveReport report = receive();

    EXPECT_EQ(report.stored, 7);
    const auto stored = records();
    ASSERT_EQ(stored.size(), 7u);
    // The uuencoded file is saved under its name, the text around it kept, the mark set.
    EXPECT_EQ(subjectOf(stored[0]), QStringLiteral("uuencode"));
    EXPECT_TRUE(stored[0].body().startsWith(QStringLiteral("ファイルを送ります。\r\n\r\n以上です。")))
        << stored[0].body().toStdString();
    EXPECT_FALSE(stored[0].body().contains(QStringLiteral("M  $")));
    EXPECT_TRUE(TrimSpaces(stored[0].body()).endsWith(ReceivedRecord::attachmentLine()));
    EXPECT_EQ(dir.read(QStringLiteral("添付フォルダ/資料①.bin")).size(), 512);
    // ISO-2022-JP-2 and -3.
    EXPECT_EQ(subjectOf(stored[1]), QStringLiteral("濵田と草彅"));
    EXPECT_TRUE(stored[1].body().startsWith(QStringLiteral("濵田さんと草彅さん、〓の字、caf〓 §1\r\n次の行もそのまま。")))
        << stored[1].body().toStdString();
    EXPECT_EQ(subjectOf(stored[2]), QStringLiteral("①Ⅰ〓～"));
    EXPECT_TRUE(stored[2].body().startsWith(QStringLiteral("丸数字①、ローマ数字Ⅰ、森〓外、波線～、〓、か〓\r\n次の行")));
    // A NUL does not cut the stored text.
    EXPECT_EQ(subjectOf(stored[3]), QStringLiteral("nul〓in〓subject"));
    EXPECT_TRUE(stored[3].body().contains(QStringLiteral("NULの後〓ベル〓[31mエスケープ\tタブ\r\n最後の行")))
        << stored[3].body().toStdString();
    // A huge header: read in time, the original kept whole and named.
    EXPECT_TRUE(stored[4].body().contains(QStringLiteral("the body after a huge subject")));
    EXPECT_TRUE(stored[4].body().contains(QStringLiteral("「元のメール.eml」に保存しました")));
    EXPECT_EQ(dir.read(QStringLiteral("添付フォルダ/元のメール.eml")).size(),
              qint64(data("huge-subject-unterminated-encoded-words.eml").size()));
    // A part from another sender does not complete a split message.
    EXPECT_FALSE(dir.exists(QStringLiteral("添付フォルダ/whole.bin")));
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].text, QStringLiteral("分割されたメールが全て揃っていません"));
    EXPECT_TRUE(env->messageFiles(user).empty());
}

// A server that lists the same unique id for two messages: both are stored before either is
// removed, and an id an earlier run left in the journal vouches for one message only.
TEST_F(Receive, TheSameIdTwiceNeverRemovesAMessageUnstored)
{
    for (bool earlierRun : {false, true}) {
        QFile::remove(dir.file(QStringLiteral("★MailData/plmdata2.data")));
        if (earlierRun)
            dir.write(kJournal, "KEEP twice\r\n");
        ScriptedPop3Server pop3([](const std::string& cmd) -> ScriptedPop3Server::Answer {
            if (cmd == "STAT")
                return {"+OK 3 300\r\n"};
            if (cmd == "LIST")
                return {"+OK\r\n1 100\r\n2 100\r\n3 100\r\n.\r\n"};
            if (cmd == "UIDL")
                return {"+OK\r\n1 twice\r\n2 twice\r\n3 once\r\n.\r\n"};
            if (cmd.rfind("RETR ", 0) == 0)
                return {"+OK\r\nFrom: a@example.jp\r\nSubject: m" + cmd.substr(5) + "\r\n\r\nbody\r\n.\r\n"};
            return {};
        });
        server = QString::fromStdString(pop3.address());
        const ReceiveReport report = receive();
        EXPECT_EQ(report.stop, ReceiveReport::Stop::None);
        std::vector<QString> subjects;
        for (const MailRecord& r : records())
            subjects.push_back(subjectOf(r));
        // With the journal, message 1 is the one stored before: removed, not stored again.
        const std::vector<QString> wanted = earlierRun
            ? std::vector<QString>{QStringLiteral("m2"), QStringLiteral("m3")}
            : std::vector<QString>{QStringLiteral("m1"), QStringLiteral("m2"), QStringLiteral("m3")};
        EXPECT_EQ(subjects, wanted);
        const std::vector<std::string> expected = earlierRun
            ? std::vector<std::string>{"CAPA", "USER " + user, "PASS " + env->password, "STAT", "UIDL", "LIST",
                                       "RETR 2", "RETR 3", "DELE 1", "DELE 2", "DELE 3", "QUIT"}
            : std::vector<std::string>{"CAPA", "USER " + user, "PASS " + env->password, "STAT", "UIDL", "LIST",
                                       "RETR 1", "RETR 2", "RETR 3", "DELE 1", "DELE 2", "DELE 3", "QUIT"};
        EXPECT_EQ(pop3.commands(), expected);
        EXPECT_FALSE(dir.exists(kJournal));
    }
}

// A server that claims 2^31 - 1 messages and refuses each: the run stops after a hundred
// refusals in a row, and the box names the first ten and counts the rest.
TEST_F(Receive, AServerRefusingEveryMessageCannotKeepTheRunGoing)
{
    ScriptedPop3Server pop3([](const std::string& cmd) -> ScriptedPop3Server::Answer {
        if (cmd == "STAT")
            return {"+OK 2147483647 2147483647\r\n"};
        if (cmd.rfind("LIST", 0) == 0 || cmd.rfind("UIDL", 0) == 0 || cmd.rfind("RETR", 0) == 0)
            return {"-ERR no\r\n"};
        return {};
    });
    server = QString::fromStdString(pop3.address());
    const ReceiveReport report = receive();
    EXPECT_EQ(report.stop, ReceiveReport::Stop::TooManyFailures);
    EXPECT_EQ(report.left.size(), 10);
    EXPECT_TRUE(records().empty());
    // The listings are asked for once; then each message's id and size one by one, all refused.
    std::vector<std::string> expected{"CAPA", "USER " + user, "PASS " + env->password, "STAT"};
    for (int m = 1; m <= 100; ++m) {
        expected.push_back("UIDL " + std::to_string(m));
        expected.push_back("LIST " + std::to_string(m));
        expected.push_back("LIST " + std::to_string(m));
    }
    expected.insert(expected.begin() + 4, "UIDL");
    expected.insert(expected.begin() + 6, "LIST");
    expected.push_back("QUIT");
    EXPECT_EQ(pop3.commands(), expected);
    ASSERT_EQ(notices.size(), 1u);
    const QString text = notices[0].text;
    EXPECT_TRUE(text.contains(QStringLiteral("・10件目のメール"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("・11件目のメール"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ほか90通（受信できなかったメールは全部で100通です）"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("100通続けて受信できなかったため"))) << text.toStdString();
    EXPECT_LT(text.size(), 4000);
}

// Counts the fetches, so that a stop can be asked for right after a chosen one.
class CountingMail : public ComponentMailService {
public:
    std::atomic<int> fetched{0};
    int MailPop3GetMail(int handle, int number, std::string& subject, std::string& date, std::string& sender,
                        std::string& header, std::string& body, int flag1, int flag2) override
    {
        const int r =
            ComponentMailService::MailPop3GetMail(handle, number, subject, date, sender, header, body, flag1, flag2);
        ++fetched;
        return r;
    }
};

// A receive the user stops, at several moments: the message being fetched is finished and stored,
// what was stored is removed from the server, the rest stays there whole, and the user hears how
// many came. Receiving again brings exactly the rest: none lost, none stored twice.
TEST_F(Receive, StoppingAtSeveralMomentsLosesNothingAndStoresNothingTwice)
{
    constexpr int kCount = 14;
    for (int i = 1; i <= kCount; ++i)
        env->deliver(user, plainMessage("m" + std::to_string(i), "body " + std::to_string(i)), i);
    CountingMail counting;
    counting.initialize();
    int stored = 0;
    // Asked for before the first message, after the first, the second, the seventh; then not at all.
    for (const int stopAfter : {0, 1, 2, 7, -1}) {
        SCOPED_TRACE(stopAfter);
        counting.fetched = 0;
        notices.clear();
        ReceiveSession::Hooks hooks;
        hooks.notify = [this](const ReceiveNotice& notice) { notices.push_back(notice); };
        hooks.stopRequested = [&counting, stopAfter] { return stopAfter >= 0 && counting.fetched >= stopAfter; };
        const ReceiveReport report = ReceiveSession(counting, {dir.path(), server, false}, hooks).run();
        const int expected = stopAfter >= 0 ? stopAfter : kCount - stored;
        stored += expected;
        EXPECT_EQ(report.stored, expected);
        EXPECT_EQ(records().size(), static_cast<size_t>(stored));
        EXPECT_EQ(env->messageFiles(user).size(), static_cast<size_t>(kCount - stored));
        EXPECT_FALSE(dir.exists(kJournal));
        if (stopAfter < 0) {
            EXPECT_EQ(report.stop, ReceiveReport::Stop::None);
            EXPECT_TRUE(notices.empty());
            continue;
        }
        EXPECT_EQ(report.stop, ReceiveReport::Stop::ByUser);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].text, QStringLiteral("受信を中止しました。%1 件のメールを受信しました。"
                                                  "残りのメールはサーバーに残してあります。")
                                       .arg(expected));
    }
    counting.end();
    const auto all = records();
    ASSERT_EQ(all.size(), static_cast<size_t>(kCount));
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(subjectOf(all[i]), QStringLiteral("m%1").arg(i + 1));
}


// Each message lists the files it brought itself: the second message's files, of the same
// names, are its numbered copies; a long letter lists the file of its whole text; a delete
// keeps every list with its message.
TEST_F(Receive, EachMessageKnowsTheFilesItBrought)
{
    env->deliver(user, messageWithTwoAttachments("first", "one"), 1);
    env->deliver(user, plainMessage("plain", "no files"), 2);
    env->deliver(user, messageWithTwoAttachments("second", "two"), 3);
    env->deliver(user, plainMessage("long", std::string(40000, 'x')), 4);
    const ReceiveReport report = receive();
    ASSERT_EQ(report.stored, 4);
    ASSERT_TRUE(notices.empty());

    // Name and contents of each file a record lists, in order.
    auto listed = [this](qint64 n) {
        MailRecord r;
        ReceivedMailStore(dir.path()).read(n, r);
        QStringList out;
        for (const ReceivedFile& f : ReceivedFilesIndex(dir.path()).filesOf(n, r)) {
            QFile file(f.path);
            EXPECT_TRUE(f.present && file.open(QIODevice::ReadOnly)) << f.path.toStdString();
            const QByteArray bytes = file.readAll();
            EXPECT_EQ(bytes.size(), f.size);
            out << f.name + u'=' + QString::fromLatin1(bytes.left(12));
        }
        return out;
    };
    EXPECT_EQ(listed(1), (QStringList{QStringLiteral("見積書.pdf=pdf of one"), QStringLiteral("photo.jpg=jpeg of one")}));
    EXPECT_EQ(listed(2), QStringList());
    EXPECT_EQ(listed(3), (QStringList{QStringLiteral("見積書(2).pdf=pdf of two"), QStringLiteral("photo(2).jpg=jpeg of two")}));
    EXPECT_EQ(listed(4), QStringList{QStringLiteral("long.txt=xxxxxxxxxxxx")});

    ASSERT_EQ(ReceivedMailStore(dir.path()).remove(1), MailRecordStore::Removal::Removed);
    EXPECT_EQ(listed(1), QStringList());
    EXPECT_EQ(listed(2), (QStringList{QStringLiteral("見積書(2).pdf=pdf of two"), QStringLiteral("photo(2).jpg=jpeg of two")}));
    EXPECT_EQ(listed(3), QStringList{QStringLiteral("long.txt=xxxxxxxxxxxx")});
}

} // namespace
