#include "AppFixture.h"

#include "DraftsStore.h"
#include "SmtpTestServer.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

namespace {

class ReplySending : public AppFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.load());
        ASSERT_EQ(mail.initialize(), 0);
        state.smtpServer = QStringLiteral("127.0.0.1:%1").arg(server.smtp);
        state.mailAddress = QStringLiteral("me@example.jp");
        state.userId = QStringLiteral("me");
        state.password = server.password;
    }
    SmtpTestServer server;
};

TEST_F(ReplySending, ReplyArrivesWithReAndTheSubjectAndTheWindowCloses)
{
    const QString user = SmtpTestServer::userForTest();
    BackForm* f = windows.get<BackForm>();
    f->SubjectText->setText(QStringLiteral("Re:  Hello"));
    f->ToText->setText(user + QStringLiteral("@example.jp"));
    f->show();
    f->BodyText->setPlainText(QStringLiteral("お返事です。\n\n元の本文"));
    QTest::mouseClick(f->Command2, Qt::LeftButton);
    EXPECT_TRUE(desktop.boxes.empty()) << desktop.boxes.front().text.toStdString();
    EXPECT_EQ(windows.existing<BackForm>(), nullptr);
    EXPECT_TRUE(f->BodyText->toPlainText().isEmpty());
    const QList<ReceivedMail> mails = server.messages(user);
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].subject, QStringLiteral("Re:  Hello"));
    EXPECT_EQ(mails[0].from, QStringLiteral("me@example.jp"));
    EXPECT_EQ(mails[0].body.trimmed(), QStringLiteral("お返事です。\n\n元の本文"));
    EXPECT_FALSE(dir.exists(QStringLiteral("★MailData/plmdata10.data")));
}

TEST_F(ReplySending, FailedReplyIsReportedKeptAsADraftAndTheWindowCloses)
{
    state.smtpServer = QStringLiteral("127.0.0.1:1");
    BackForm* f = windows.get<BackForm>();
    f->SubjectText->setText(QStringLiteral("Re:  届かない"));
    f->ToText->setText(QStringLiteral("someone@example.jp"));
    f->show();
    f->BodyText->setPlainText(QStringLiteral("本文"));
    QTest::mouseClick(f->Command2, Qt::LeftButton);
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(desktop.boxes[0].title, QStringLiteral("送信エラー"));
    EXPECT_TRUE(desktop.boxes[0].text.contains(QStringLiteral("下書きに保存しました")));
    EXPECT_EQ(windows.existing<BackForm>(), nullptr);
    DraftsStore drafts(dir.path());
    ASSERT_EQ(drafts.count(), 1);
    MailRecord draft;
    ASSERT_EQ(drafts.read(1, draft), records::ReadResult::Ok);
    EXPECT_EQ(draft.bytes(),
              DraftsStore::draftRecord(QStringLiteral("Re:  届かない"), QStringLiteral("someone@example.jp"),
                                       QStringLiteral("本文"))
                  .bytes());
}

} // namespace
