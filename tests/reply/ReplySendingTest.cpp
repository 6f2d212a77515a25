#include "AppFixture.h"

#include "DraftsStore.h"
#include "SmtpTestServer.h"

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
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
        state.accountConfirmed = true; // as typed in the account dialog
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

// A reply the server refuses: the window stays with all of it, the draft keeps all of it (a
// 20,000-character letter and two attachments), "呼出" in a fresh window brings all of it back,
// and it goes out whole once the address is put right.
TEST_F(ReplySending, AFailedReplyStaysOpenAndItsDraftKeepsTheWholeLetterAndItsFiles)
{
    const QString user = SmtpTestServer::userForTest();
    QString letter;
    for (int i = 0; letter.size() < 20000; ++i)
        letter += QStringLiteral("%1頁目：お返事の長い手紙です。よろしくお願いいたします。\n").arg(i);
    letter = letter.left(19999) + u'終';
    QDir(dir.path()).mkpath(QStringLiteral("資料,"));
    const QStringList files = {dir.file(QStringLiteral("資料,/見積 書.txt")), dir.file(QStringLiteral("写真.png"))};
    for (const QString& path : files) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("file " + path.toUtf8());
    }
    dir.write(QStringLiteral("資料"), "not this one");

    BackForm* f = windows.get<BackForm>();
    f->openAsReply(QStringLiteral("Re:  長い件名") + QString(60, u'長'), QStringLiteral("unknown-") + user + QStringLiteral("@example.jp"),
                   QStringLiteral("元の本文"));
    f->BodyText->setPlainText(letter);
    desktop.fileNames = {files[0], files[1]};
    QTest::mouseClick(f->AttachCommand, Qt::LeftButton);
    QTest::mouseClick(f->Command9, Qt::LeftButton);
    const QString subject = f->SubjectText->text();
    QTest::mouseClick(f->Command2, Qt::LeftButton);

    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(desktop.boxes[0].title, QStringLiteral("送信エラー"));
    EXPECT_TRUE(desktop.boxes[0].text.contains(QStringLiteral("550"))) << desktop.boxes[0].text.toStdString();
    EXPECT_TRUE(desktop.boxes[0].text.contains(QStringLiteral("添付ファイルの指定も含めて下書きに保存しました")));
    ASSERT_EQ(windows.existing<BackForm>(), f);
    EXPECT_EQ(f->BodyText->toPlainText(), letter);
    EXPECT_EQ(f->AttachText->paths(), files);
    ASSERT_EQ(DraftsStore(dir.path()).count(), 1);

    // Kept already: "送信中止" closes at once.
    QTest::mouseClick(f->Command3, Qt::LeftButton);
    EXPECT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(windows.existing<BackForm>(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    BackForm* again = windows.get<BackForm>();
    again->show();
    QTest::mouseClick(again->Command14, Qt::LeftButton);
    ASSERT_EQ(again->List1->count(), 1);
    again->List1->setCurrentRow(0);
    QTest::mouseClick(again->List1->viewport(), Qt::LeftButton, Qt::NoModifier,
                      again->List1->visualItemRect(again->List1->item(0)).center());
    EXPECT_EQ(again->SubjectText->text(), subject);
    EXPECT_EQ(again->ToText->text(), QStringLiteral("unknown-") + user + QStringLiteral("@example.jp"));
    EXPECT_EQ(again->BodyText->toPlainText(), letter);
    EXPECT_EQ(again->AttachText->paths(), files);
    EXPECT_EQ(again->List2->count(), 2);

    again->ToText->setText(user + QStringLiteral("@example.jp"));
    QTest::mouseClick(again->Command2, Qt::LeftButton);
    EXPECT_EQ(desktop.boxes.size(), 1u) << desktop.boxes.back().text.toStdString();
    const QList<ReceivedMail> mails = server.messages(user);
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].subject, subject);
    EXPECT_EQ(QString(mails[0].body).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed(), letter);
}

} // namespace
