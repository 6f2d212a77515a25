/*
 * Drives the compose window against the local SMTP test server and checks the result from three
 * sides: the message boxes the program raised, the window's own state, and what arrived in the
 * server's maildir or was kept in the drafts file. SetUp loads the server's ports and password,
 * starts the mail component and points AppState at the server. Each test then opens a WriteForm,
 * fills it, presses Command1 and inspects the outcome. Bulk sending is chosen with Option2 and
 * goes to the entries of the address book store, which the tests fill through AddressBookStore
 * before opening the window. Failures are expected to leave one draft behind, in
 * ★MailData/plmdata10.data.
 */
#include "AppFixture.h"

#include "AddressBookStore.h"
#include "DraftsStore.h"
#include "MailComponent.h"
#include "ShiftJis.h"
#include "SmtpTestServer.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>

namespace {

// The address book, the drafts and every other store live under the fixture's temporary folder
// dir, so each test starts with empty files.
class Sending : public AppFixture {
protected:
    // A fatal failure here ends SetUp, and gtest then skips the test body, so a missing server
    // never reaches a send.
    void SetUp() override
    {
        ASSERT_TRUE(server.load());
        // The main window starts the mail component before any window can send.
        ASSERT_EQ(mail.initialize(), 0);
        // The plain port of the test server; the TLS test below swaps in its own server names.
        state.smtpServer = QStringLiteral("127.0.0.1:%1").arg(server.smtp);
        state.mailAddress = QStringLiteral("sender@example.jp");
        state.userId = QStringLiteral("sender");
        state.password = server.password;
        state.accountConfirmed = true; // as typed in the account dialog
    }
    // Shows the window before returning it, because the clicks that follow need a visible window.
    WriteForm* compose()
    {
        WriteForm* f = windows.get<WriteForm>();
        f->show();
        return f;
    }
    // Appends the entries in the given order, and bulk sending is expected to keep that order; a
    // result above zero counts as success. An ASSERT in this void helper leaves only the helper,
    // so the test itself goes on after a failure.
    void addressBook(const QList<QPair<QString, QString>>& entries)
    {
        AddressBookStore store(dir.path());
        ASSERT_TRUE(store.open());
        for (const auto& [name, address] : entries)
            ASSERT_GT(store.append(name, address), 0);
    }
    // Clearing desktop.boxes after the choice means later checks see only boxes raised by the
    // send.
    void chooseBulk(WriteForm* f)
    {
        QTest::mouseClick(f->Option2, Qt::LeftButton);
        ASSERT_TRUE(f->Option2->isChecked());
        desktop.boxes.clear();
    }
    // Only boxes titled 送信エラー count as errors; any other box stays in desktop.boxes and is still
    // seen by the tests that check the total count.
    std::vector<RecordedBox> errorBoxes() const
    {
        std::vector<RecordedBox> out;
        for (const RecordedBox& b : desktop.boxes)
            if (b.title == QStringLiteral("送信エラー"))
                out.push_back(b);
        return out;
    }
    SmtpTestServer server;
};

// CR LF line ends and ① (0x87 0x40 in the Windows Shift JIS repertoire) test that the body
// survives both the line-end handling and the encoding.
const QString kBody = QStringLiteral("こんにちは。\r\n二行目です。①");

TEST_F(Sending, NewMessageArrivesWithFromToSubjectAndBodyAndTheWindowCloses)
{
    const QString user = SmtpTestServer::userForTest();
    WriteForm* f = compose();
    f->ToText->setText(user + QStringLiteral("@example.jp"));
    f->SubjectText->setText(QStringLiteral("テストの件名"));
    f->rtfEd->setPlainText(kBody);
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    // The box text is built only when this check fails, so front() is reached only when a box
    // exists.
    EXPECT_TRUE(desktop.boxes.empty()) << desktop.boxes.front().text.toStdString();
    EXPECT_EQ(f->Label7->text(), QStringLiteral("送信完了です。"));
    // A successful send closes the window, so the registry no longer knows it.
    EXPECT_EQ(windows.existing<WriteForm>(), nullptr);
    EXPECT_TRUE(f->ToText->text().isEmpty() && f->SubjectText->text().isEmpty() && f->rtfEd->toPlainText().isEmpty());
    const QList<ReceivedMail> mails = server.messages(user);
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].from, QStringLiteral("sender@example.jp"));
    EXPECT_EQ(mails[0].to, user + QStringLiteral("@example.jp"));
    EXPECT_EQ(mails[0].subject, QStringLiteral("テストの件名"));
    EXPECT_EQ(mails[0].body.trimmed(), kBody) << "the text with its CR LF line ends, as base64 carries it";
    // Success writes no draft file at all.
    EXPECT_FALSE(dir.exists(QStringLiteral("★MailData/plmdata10.data")));
}

TEST_F(Sending, BulkSendGoesToEveryEntryInRecordOrderWithTheSameSubjectAndBody)
{
    const QString user = SmtpTestServer::userForTest();
    // The second entry is in "name<address>" form: delivery goes to the address, and the To header
    // keeps the name.
    addressBook({{QStringLiteral("一"), user + QStringLiteral("@one.example")},
                 {QStringLiteral("二"), QStringLiteral("二郎<") + user + QStringLiteral("@two.example>")},
                 {QStringLiteral("三"), user + QStringLiteral("@three.example")}});
    WriteForm* f = compose();
    chooseBulk(f);
    f->SubjectText->setText(QStringLiteral("一括"));
    f->rtfEd->setPlainText(kBody);
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    EXPECT_TRUE(desktop.boxes.empty());
    EXPECT_EQ(f->Label7->text(), QStringLiteral("送信完了です。"));
    const QList<ReceivedMail> mails = server.messages(user);
    // One message per entry; messages() sorts them by delivery time, so index i is the i-th entry
    // sent.
    ASSERT_EQ(mails.size(), 3);
    const QStringList domains = {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(mails[i].deliveredTo, user + u'@' + domains[i] + QStringLiteral(".example"));
        EXPECT_EQ(mails[i].subject, QStringLiteral("一括"));
        EXPECT_EQ(mails[i].body.trimmed(), kBody) << "the text with its CR LF line ends, as base64 carries it";
    }
    EXPECT_TRUE(mails[1].to.startsWith(QStringLiteral("二郎")));
}

TEST_F(Sending, RejectedSecondRecipientShowsOneErrorKeepsADraftAndTheThirdStillGoes)
{
    const QString user = SmtpTestServer::userForTest();
    // The address with a double dot in its domain is refused by the server at RCPT time; the first
    // and third entries are valid.
    addressBook({{QStringLiteral("一"), user + QStringLiteral("@one.example")},
                 {QStringLiteral("二"), user + QStringLiteral("@bad..example")},  // the server answers 553
                 {QStringLiteral("三"), user + QStringLiteral("@three.example")}});
    WriteForm* f = compose();
    chooseBulk(f);
    f->SubjectText->setText(QStringLiteral("拒否あり"));
    f->rtfEd->setPlainText(kBody);
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    const auto errors = errorBoxes();
    ASSERT_EQ(errors.size(), 1u);
    // The total equals the error count, so no other box was raised along the way.
    EXPECT_EQ(desktop.boxes.size(), 1u);
    EXPECT_TRUE(errors[0].text.contains(QStringLiteral("553"))) << errors[0].text.toStdString();
    EXPECT_TRUE(errors[0].text.contains(QStringLiteral("下書きに保存しました")));
    EXPECT_EQ(errors[0].buttons, msgbox::Buttons::Ok);
    EXPECT_EQ(errors[0].icon, msgbox::Icon::None);
    const QList<ReceivedMail> mails = server.messages(user);
    // The refusal of the second entry does not stop the loop: the first and third are still
    // delivered.
    ASSERT_EQ(mails.size(), 2);
    EXPECT_EQ(mails[0].deliveredTo, user + QStringLiteral("@one.example"));
    EXPECT_EQ(mails[1].deliveredTo, user + QStringLiteral("@three.example"));
    // The window stays, with the message and the bulk choice, and says that not all went.
    EXPECT_EQ(windows.existing<WriteForm>(), f);
    EXPECT_TRUE(f->Option2->isChecked());
    EXPECT_EQ(f->SubjectText->text(), QStringLiteral("拒否あり"));
    EXPECT_TRUE(f->Label7->text().startsWith(QStringLiteral("送信できなかったメールがあります。")));

    DraftsStore drafts(dir.path());
    // Drafts are numbered from 1, and there is exactly one.
    ASSERT_EQ(drafts.count(), 1);
    MailRecord draft;
    ASSERT_EQ(drafts.read(1, draft), records::ReadResult::Ok);
    // The draft records the refused entry's address as its recipient, next to the subject and
    // body, and it is compared byte for byte with a record built the same way.
    EXPECT_EQ(draft.bytes(), DraftsStore::draftRecord(QStringLiteral("拒否あり"), user + QStringLiteral("@bad..example"),
                                                      kBody)
                                 .bytes());
}

TEST_F(Sending, BulkSendSkipsBlankEntriesAndKeepsOneDraftWhateverFails)
{
    const QString user = SmtpTestServer::userForTest();
    // Four cases: a blank address, a bare "user@", a valid address and free text. The blank entry
    // raises no box, and each of the two malformed ones raises one.
    addressBook({{QStringLiteral("空"), QString()},
                 {QStringLiteral("一"), user + QStringLiteral("@")},
                 {QStringLiteral("二"), user + QStringLiteral("@two.example")},
                 {QStringLiteral("三"), QStringLiteral("not an address")}});
    WriteForm* f = compose();
    chooseBulk(f);
    f->SubjectText->setText(QStringLiteral("件名"));
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    const auto errors = errorBoxes();
    ASSERT_EQ(errors.size(), 2u);
    // Only the first failure keeps a draft and says so; the second finds one already kept, so the
    // count stays at 1.
    EXPECT_TRUE(errors[0].text.contains(QStringLiteral("下書き")));
    EXPECT_FALSE(errors[1].text.contains(QStringLiteral("下書き")));
    EXPECT_EQ(DraftsStore(dir.path()).count(), 1);
    const QList<ReceivedMail> mails = server.messages(user);
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].deliveredTo, user + QStringLiteral("@two.example"));
}

TEST_F(Sending, EmptyAddressBookSendsNothingAndCloses)
{
    WriteForm* f = compose();
    chooseBulk(f);
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    EXPECT_TRUE(desktop.boxes.empty());
    EXPECT_EQ(f->Label7->text(), QStringLiteral("送信完了です。"));
    EXPECT_EQ(windows.existing<WriteForm>(), nullptr);
    // The bulk send read an empty store and wrote nothing to it.
    EXPECT_EQ(dir.read(QStringLiteral("★MailData/plmdata20.data")).size(), 0);
}

TEST_F(Sending, UnreachableServerShowsTheComponentTextAndKeepsTheMessageAsADraft)
{
    // Nothing listens on port 1 of the loopback address, so the connection is refused before any
    // SMTP exchange.
    state.smtpServer = QStringLiteral("127.0.0.1:1");
    WriteForm* f = compose();
    // The leading space is kept in the window but trimmed in the stored record.
    f->ToText->setText(QStringLiteral(" someone@example.jp"));
    f->SubjectText->setText(QStringLiteral("届かない"));
    f->rtfEd->setPlainText(kBody);
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(desktop.boxes[0].title, QStringLiteral("送信エラー"));
    std::string component;
    int size = 8192;
    // Reads the mail component's own message text into an 8192-byte buffer. The box must begin
    // with that text, decoded from Shift JIS, and end with the draft note after a blank line.
    MailGetMessage(0, component, size);
    EXPECT_TRUE(desktop.boxes[0].text.startsWith(sjis::toUnicode(QByteArray::fromStdString(component))));
    EXPECT_TRUE(desktop.boxes[0].text.endsWith(
        QStringLiteral("\r\n\r\n送信できなかったメールは、添付ファイルの指定も含めて下書きに保存しました。"
                       "この画面から送り直すことも、「下書き」の「呼出」から呼び出すこともできます。")));
    // The window stays with everything in it; once the server is right, "送信" sends it.
    ASSERT_EQ(windows.existing<WriteForm>(), f);
    EXPECT_EQ(f->ToText->text(), QStringLiteral(" someone@example.jp"));
    EXPECT_EQ(f->SubjectText->text(), QStringLiteral("届かない"));
    // QTextEdit hands back "\n" where the body had "\r\n", so the expected text is converted the
    // same way.
    EXPECT_EQ(f->rtfEd->toPlainText(), QString(kBody).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    const QByteArray stored = dir.read(QStringLiteral("★MailData/plmdata10.data"));
    // A draft is one fixed-length record. The subject takes bytes 0–99, bytes 100–189 are zero,
    // the address takes 190–279 (trimmed, then space-filled) and the body takes 32000 bytes from
    // 280. The record ends in CR LF, 0x01, 0x00.
    ASSERT_EQ(stored.size(), MailRecord::kLength);
    EXPECT_EQ(stored.left(100), sjis::toField(QStringLiteral("届かない"), 100));
    EXPECT_EQ(stored.mid(100, 90), QByteArray(90, '\0'));
    EXPECT_EQ(stored.mid(190, 90), sjis::toField(QStringLiteral("someone@example.jp"), 90));
    EXPECT_EQ(stored.mid(280, 32000), sjis::toField(kBody, 32000));
    EXPECT_EQ(stored.right(4), QByteArray("\r\n\x01\x00", 4));

    // Already kept: closing asks nothing.
    f->close();
    EXPECT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(windows.existing<WriteForm>(), nullptr);
}

TEST_F(Sending, TlsServerNamesWorkFromTheComposeWindow)
{
    const QString user = SmtpTestServer::userForTest();
    // smtps speaks TLS from the first byte on its own port, while smtp+starttls upgrades the plain
    // port. Both hostnames are "localhost", not the IP address.
    for (const QString& name : {QStringLiteral("smtps://localhost:%1").arg(server.smtps),
                                QStringLiteral("smtp+starttls://localhost:%1").arg(server.smtp)}) {
        state.smtpServer = name;
        WriteForm* f = compose();
        f->ToText->setText(user + QStringLiteral("@example.jp"));
        // Using the server name as the subject makes the two messages tell apart.
        f->SubjectText->setText(name);
        QTest::mouseClick(f->Command1, Qt::LeftButton);
        // Runs queued events between the two sends before the next window is asked for.
        QApplication::processEvents();
    }
    EXPECT_TRUE(desktop.boxes.empty()) << desktop.boxes.front().text.toStdString();
    EXPECT_EQ(server.messages(user).size(), 2);
}

TEST_F(Sending, ARefusedRecipientShowsTheServersRefusalInTheErrorBox)
{
    // The server knows no mailbox with this name, so it refuses the recipient with 550.
    const QString unknown = QStringLiteral("unknown-") + SmtpTestServer::userForTest() + QStringLiteral("@example.jp");
    WriteForm* f = compose();
    f->ToText->setText(unknown);
    f->SubjectText->setText(QStringLiteral("件名"));
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    const auto errors = errorBoxes();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].text.contains(QStringLiteral("550 5.1.1 <%1>: Recipient address rejected: User unknown").arg(unknown)))
        << errors[0].text.toStdString();
    // The error carries the refusal line, not the server's reply to QUIT.
    EXPECT_FALSE(errors[0].text.contains(QStringLiteral("221"))) << errors[0].text.toStdString();
}

TEST_F(Sending, WrongAccountPasswordIsReportedNotSent)
{
    // Authentication fails, so nothing may be delivered, and one error is expected.
    state.password = QStringLiteral("wrong");
    const QString user = SmtpTestServer::userForTest();
    WriteForm* f = compose();
    f->ToText->setText(user + QStringLiteral("@example.jp"));
    f->SubjectText->setText(QStringLiteral("件名"));
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    ASSERT_EQ(errorBoxes().size(), 1u);
    EXPECT_TRUE(server.messages(user).isEmpty());
}

} // namespace

namespace {

TEST_F(Sending, UnreadableAddressBookInBulkSendKeepsTheMessageAsADraft)
{
    // A folder where the store should be: it exists but cannot be read as a file.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("★MailData/plmdata20.data")));
    WriteForm* f = compose();
    // Clears the boxes raised while the window was set up; chooseBulk clears again after its own
    // click.
    desktop.boxes.clear();
    chooseBulk(f);
    f->SubjectText->setText(QStringLiteral("宛先なし"));
    f->rtfEd->setPlainText(kBody);
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    const auto errors = errorBoxes();
    ASSERT_EQ(errors.size(), 1u);
    // The error names the store file that could not be read and says that the message was kept as
    // a draft.
    EXPECT_TRUE(errors[0].text.contains(QStringLiteral("plmdata20.data")));
    EXPECT_TRUE(errors[0].text.contains(QStringLiteral("下書きに保存しました")));
    EXPECT_EQ(DraftsStore(dir.path()).count(), 1);
}

} // namespace
