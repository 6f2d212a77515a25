// "メール受信" as the user meets it: the real main window, viewer and account dialog over the real
// Dovecot of the test fixture. What the receive itself stores is tested without windows
// (tests/reception); here: what the windows show of it, its boxes, and its busy guard.
#include "AppFixture.h"
#include "MailRecordStore.h"
#include "MailServerEnv.h"
#include "ReceiveTestMail.h"
#include "ReceiveController.h"
#include "ReceivedFilesIndex.h"
#include "ShiftJis.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QStatusBar>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

namespace {

using receivetest::messageWithTwoAttachments;
using receivetest::plainMessage;

class ReceiveButton : public AppFixture {
protected:
    void SetUp() override
    {
        env = MailServerEnv::get();
        ASSERT_NE(env, nullptr);
        user = MailServerEnv::userForTest();
        QDir(dir.path()).mkdir(QStringLiteral("★MailData"));
        receivetest::writeServerFile(dir, env->smtp, env->pop3);
        setAccount(user, env->password);
        main = startMainForm();
    }
    void setAccount(const std::string& id, const std::string& password) { receivetest::writeAccount(dir, id, password); }
    void receive() { QTest::mouseClick(main->Command4, Qt::LeftButton); }
    // "メールを見る", then a click on the row.
    TyakuForm* showRow(int row)
    {
        if (!windows.existing<TyakuForm>() || !windows.existing<TyakuForm>()->isVisible())
            QTest::mouseClick(main->Command6, Qt::LeftButton);
        TyakuForm* viewer = windows.existing<TyakuForm>();
        QTreeWidgetItem* item = viewer->MailListView->topLevelItem(row);
        QTest::mouseClick(viewer->MailListView->viewport(), Qt::LeftButton, Qt::NoModifier,
                          viewer->MailListView->visualItemRect(item).center());
        return viewer;
    }
    qint64 storedCount() const { return ReceivedMailStore(dir.path()).count(); }

    const MailServerEnv* env = nullptr;
    std::string user;
    std::unique_ptr<MainForm> main;
};

TEST_F(ReceiveButton, NewMailIsReportedOnTheMainWindowAndInTheViewersFields)
{
    ReceivedMailStore(dir.path()).append(MailRecord::fromTexts(QStringLiteral("old"), {}, {}, {}));
    env->deliver(user, plainMessage("first", "body"), 1);
    env->deliver(user, plainMessage("second", "body"), 2);
    env->deliver(user, plainMessage("third", "  third body  "), 3);

    receive();

    EXPECT_EQ(storedCount(), 4);
    EXPECT_TRUE(env->messageFiles(user).empty());
    EXPECT_EQ(main->Text1->toPlainText(), QStringLiteral("3 件のメールを受信しました。"));
    EXPECT_EQ(main->Text6->text(), QStringLiteral("3"));
    EXPECT_EQ(main->Text3->text(), QStringLiteral("新着メール有り。"));
    EXPECT_EQ(state.currentRecordNumber, 4);
    EXPECT_EQ(TrimSpaces(state.currentMailRecord.subject()), QStringLiteral("third"));
    EXPECT_EQ(state.userId, QString::fromStdString(user));
    EXPECT_EQ(main->Text4->text(), QStringLiteral("4")); // the count follows the store, without the viewer
    // The viewer carried the messages but is not shown while the auto-open box is clear.
    TyakuForm* viewer = windows.existing<TyakuForm>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_FALSE(viewer->isVisible());
    EXPECT_EQ(viewer->Text7->text(), QStringLiteral("third"));
    EXPECT_TRUE(viewer->Text8->text().contains(QStringLiteral("sender@example.jp")));
    EXPECT_TRUE(viewer->rtfEd->toPlainText().contains(QStringLiteral("third body")));
    EXPECT_TRUE(desktop.boxes.empty());
}

TEST_F(ReceiveButton, TheViewerOpensOnlyWhenAskedAndMailArrived)
{
    main->Check2->setChecked(true);
    receive(); // an empty mailbox
    EXPECT_EQ(main->Text3->text(), QStringLiteral("新着メール無し。"));
    EXPECT_EQ(main->Text1->toPlainText(), QStringLiteral("新着メールはありませんでした。"));
    EXPECT_EQ(main->Text6->text(), QStringLiteral("0"));
    EXPECT_TRUE(desktop.boxes.empty());
    EXPECT_TRUE(windows.existing<TyakuForm>() == nullptr || !windows.existing<TyakuForm>()->isVisible());

    env->deliver(user, plainMessage("hello", "body"), 1);
    receive();
    TyakuForm* viewer = windows.existing<TyakuForm>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("着信履歴"));
    EXPECT_EQ(viewer->MailListView->topLevelItemCount(), 1);
    EXPECT_EQ(main->Text4->text(), QStringLiteral("1"));
}

// With the viewer open, a receive that brings mail brings the list up to date too, so the list,
// its highlight and the shown message stay in step.
TEST_F(ReceiveButton, AnOpenViewerListsWhatArrives)
{
    ReceivedMailStore(dir.path()).append(MailRecord::fromTexts(QStringLiteral("old"), {}, {}, {}));
    QTest::mouseClick(main->Command6, Qt::LeftButton);
    TyakuForm* viewer = windows.existing<TyakuForm>();
    ASSERT_NE(viewer, nullptr);
    ASSERT_EQ(viewer->MailListView->topLevelItemCount(), 1);
    viewer->MailListView->setCurrentItem(viewer->MailListView->topLevelItem(0));

    env->deliver(user, plainMessage("new one", "body"), 1);
    receive();
    ASSERT_EQ(windows.existing<TyakuForm>(), viewer);
    ASSERT_EQ(viewer->MailListView->topLevelItemCount(), 2);
    EXPECT_EQ(viewer->MailListView->topLevelItem(1)->text(0).trimmed(), QStringLiteral("new one"));
    EXPECT_EQ(viewer->Text7->text(), QStringLiteral("new one"));
    EXPECT_EQ(viewer->Text2->text(), QStringLiteral("2"));
    EXPECT_EQ(main->Text4->text(), QStringLiteral("2"));
    // No row stands highlighted for another message than the one shown.
    QTreeWidgetItem* current = viewer->MailListView->currentItem();
    EXPECT_TRUE(current == nullptr || current->text(0).trimmed() == viewer->Text7->text());
}

// What the receive says becomes a box over the main window, titled and marked as it asks; the
// main window shows what the run reported.
TEST_F(ReceiveButton, FailuresAreBoxesAndTheMainWindowShowsTheOutcome)
{
    env->deliver(user, plainMessage("kept", "body"), 1);

    // A wrong password: the server's answer; the count is a count, never the failure's number.
    setAccount(user, "wrong-password");
    receive();
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(desktop.boxes[0].title, QStringLiteral("エラー"));
    EXPECT_EQ(desktop.boxes[0].icon, msgbox::Icon::None);
    EXPECT_FALSE(desktop.boxes[0].text.isEmpty());
    EXPECT_EQ(main->Text6->text(), QStringLiteral("0"));
    EXPECT_EQ(main->Text3->text(), QStringLiteral("新着メール無し。"));

    // No server name: nothing is contacted and the progress line stays as it was.
    desktop.boxes.clear();
    setAccount(user, env->password);
    state.pop3Server.clear();
    main->Text1->setPlainText(QStringLiteral("before"));
    receive();
    EXPECT_EQ(main->Text1->toPlainText(), QStringLiteral("before"));
    EXPECT_EQ(main->Text3->text(), QStringLiteral("新着メール無し。"));
    EXPECT_EQ(main->Text6->text(), QStringLiteral("0"));
    EXPECT_TRUE(desktop.boxes.empty());

    // A server that does not answer.
    state.pop3Server = QStringLiteral("127.0.0.1:1");
    receive();
    // The line does not go on saying that the check is running.
    EXPECT_EQ(main->Text1->toPlainText(), QStringLiteral("メールを受信できませんでした。"));
    EXPECT_EQ(main->Text6->text(), QStringLiteral("0"));
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_TRUE(desktop.boxes[0].text.startsWith(QStringLiteral("POP3サーバーに接続できませんでした。")));

    // A notice without a title of its own comes under the program's name: a part of a split
    // message whose other part has not come yet.
    desktop.boxes.clear();
    state.pop3Server = QStringLiteral("127.0.0.1:%1").arg(env->pop3);
    env->clear(user);
    env->deliver(user,
                 "From: a@example.jp\r\nSubject: part\r\nMIME-Version: 1.0\r\n"
                 "Content-Type: message/partial; id=\"split-1@example.jp\"; number=1; total=2\r\n\r\n"
                 "From: a@example.jp\r\nSubject: whole\r\n\r\nfirst half\r\n",
                 1);
    receive();
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(desktop.boxes[0].text, QStringLiteral("分割されたメールが全て揃っていません"));
    EXPECT_EQ(desktop.boxes[0].title, QStringLiteral("個性メール"));
    EXPECT_EQ(main->Text6->text(), QStringLiteral("1"));
}

// After a failed login, the right password typed in the account dialog without saving it is
// used from then on, and the wrong one leaves the file.
TEST_F(ReceiveButton, APasswordTypedWithoutSavingIsUsedForTheRun)
{
    env->deliver(user, plainMessage("kept", "body"), 1);
    setAccount(user, "wrong-password");
    receive();
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(storedCount(), 0);

    IdPassForm* account = windows.get<IdPassForm>();
    ASSERT_TRUE(account->Check1->isChecked());
    account->PassText->setText(QString::fromStdString(env->password));
    QTest::mouseClick(account->Check1, Qt::LeftButton);
    QTest::mouseClick(account->OKCommand, Qt::LeftButton);
    EXPECT_FALSE(dir.read(QStringLiteral("★MailData/iniIdPass.ini")).contains("NAME2"));
    receive();
    EXPECT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(storedCount(), 1);
    EXPECT_EQ(main->Text6->text(), QStringLiteral("1"));
}

TEST_F(ReceiveButton, AMissingAccountOpensTheAccountDialog)
{
    env->deliver(user, plainMessage("kept", "body"), 1);
    setAccount(user, "");
    receive();
    IdPassForm* account = windows.existing<IdPassForm>();
    ASSERT_NE(account, nullptr);
    EXPECT_TRUE(account->isVisible());
    EXPECT_EQ(account->IdText->text(), QString::fromStdString(user));
    EXPECT_TRUE(account->PassText->text().isEmpty());
    EXPECT_EQ(main->Text6->text(), QStringLiteral("0"));
    EXPECT_EQ(main->Text3->text(), QStringLiteral("新着メール無し。"));
    EXPECT_EQ(env->messageFiles(user).size(), 1u);
}

// Presses "メール受信" again while the first receive is connecting.
class ImpatientMail : public RecordingMailService {
public:
    std::function<void()> duringConnect;
    int connects = 0;
    int MailPop3Connect(const std::string& server) override
    {
        ++connects;
        if (duringConnect)
            duringConnect();
        return RecordingMailService::MailPop3Connect(server);
    }
};

TEST_F(ReceiveButton, ASecondReceiveWhileOneRunsDoesNothing)
{
    ImpatientMail impatient;
    AppContext ctx{state, desktop, impatient, windows, [] {}};
    bool closedMeanwhile = false;
    impatient.duringConnect = [&] {
        EXPECT_TRUE(ReceiveController::running());
        ReceiveController(ctx).run();
        // The main window does not end in the middle of a session.
        QMetaObject::invokeMethod(main.get(), [&] { closedMeanwhile = main->close(); }, Qt::BlockingQueuedConnection);
    };
    env->deliver(user, plainMessage("once", "body"), 1);
    ReceiveController(ctx).run();
    EXPECT_EQ(impatient.connects, 1);
    EXPECT_FALSE(closedMeanwhile);
    EXPECT_FALSE(ReceiveController::running());
    EXPECT_EQ(storedCount(), 1);
    EXPECT_EQ(processEnded, 0);
}


// Presses "中止" (or Esc) on the main window right after the fetch of a chosen message, the way a
// user's press arrives: on the interface thread, while the receive works on its worker thread.
class PressingStop : public RecordingMailService {
public:
    MainForm* window = nullptr;
    int stopAfter = 0;
    bool escape = false;
    bool buttonShown = false;
    int fetched = 0;
    int MailPop3GetMail(int handle, int number, std::string& subject, std::string& date, std::string& sender,
                        std::string& header, std::string& body, int flag1, int flag2) override
    {
        const int r =
            ComponentMailService::MailPop3GetMail(handle, number, subject, date, sender, header, body, flag1, flag2);
        if (++fetched == stopAfter) {
            QSemaphore pressed;
            QMetaObject::invokeMethod(
                window,
                [this, &pressed] {
                    buttonShown = window->StopCommand->isVisible() && window->StopCommand->isEnabled();
                    if (escape)
                        QTest::keyClick(window, Qt::Key_Escape);
                    else
                        QTest::mouseClick(window->StopCommand, Qt::LeftButton);
                    pressed.release();
                },
                Qt::QueuedConnection);
            pressed.acquire();
        }
        return r;
    }
};

// The "中止" beside the progress line is shown while a receive runs; a press (or Esc, though all
// other input is held) stops it after the message being fetched, and the main window reports
// what came.
TEST_F(ReceiveButton, StopOrEscapeEndsTheReceiveAfterTheMessageBeingFetched)
{
    for (int i = 1; i <= 6; ++i)
        env->deliver(user, plainMessage("m" + std::to_string(i), "body"), i);
    main->show();
    EXPECT_FALSE(main->StopCommand->isVisible());
    PressingStop pressing;
    pressing.window = main.get();
    AppContext stoppable{state, desktop, pressing, windows, [this] { ++processEnded; }};
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape);
        pressing.escape = escape;
        pressing.stopAfter = 2;
        pressing.fetched = 0;
        desktop.boxes.clear();
        ReceiveController(stoppable).run();
        EXPECT_TRUE(pressing.buttonShown);
        EXPECT_FALSE(main->StopCommand->isVisible());
        ASSERT_EQ(desktop.boxes.size(), 1u);
        EXPECT_EQ(desktop.boxes[0].text, QStringLiteral("受信を中止しました。2 件のメールを受信しました。"
                                                        "残りのメールはサーバーに残してあります。"));
        EXPECT_EQ(main->Text6->text(), QStringLiteral("2"));
        EXPECT_EQ(main->Text1->toPlainText(), QStringLiteral("2 件のメールを受信しました。"));
    }
    EXPECT_EQ(storedCount(), 4);
    EXPECT_EQ(env->messageFiles(user).size(), 2u);
    // The next receive is not stopped: the button's press belonged to the run before.
    receive();
    EXPECT_EQ(storedCount(), 6);
    EXPECT_TRUE(env->messageFiles(user).empty());
}


// The files a received message brought are listed under its body; Enter or a double click
// opens one with the desktop's own application, the button shows it in its folder.
TEST_F(ReceiveButton, AMessagesFilesAreListedUnderItsBodyAndOpenFromThere)
{
    env->deliver(user, messageWithTwoAttachments("first", "one"), 1);
    env->deliver(user, messageWithTwoAttachments("second", "two"), 2);
    env->deliver(user, plainMessage("plain", "no files"), 3);
    receive();
    ASSERT_EQ(storedCount(), 3);

    TyakuForm* viewer = showRow(1);
    ASSERT_TRUE(viewer->isVisible());
    ASSERT_TRUE(viewer->FileList->isVisible());
    ASSERT_EQ(viewer->FileList->topLevelItemCount(), 2);
    EXPECT_EQ(viewer->FileList->topLevelItem(0)->text(0), QStringLiteral("見積書(2).pdf"));
    EXPECT_EQ(viewer->FileList->topLevelItem(0)->text(1), QStringLiteral("10 バイト"));
    EXPECT_EQ(viewer->FileList->topLevelItem(1)->text(0), QStringLiteral("photo(2).jpg"));
    // Under the body, above the bottom bar.
    EXPECT_GE(viewer->FileList->geometry().top(), viewer->rtfEd->geometry().bottom());
    EXPECT_LE(viewer->FileList->geometry().bottom(), viewer->StatusBar1->geometry().top());

    const QString folder = QFileInfo(dir.file(QStringLiteral("添付フォルダ"))).canonicalFilePath();
    viewer->FileList->setCurrentItem(viewer->FileList->topLevelItem(0));
    QTest::keyClick(viewer->FileList, Qt::Key_Return);
    QTreeWidgetItem* photo = viewer->FileList->topLevelItem(1);
    const QPoint at = viewer->FileList->visualItemRect(photo).center();
    QTest::mouseClick(viewer->FileList->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(viewer->FileList->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(desktop.openedFiles.size(), 2u);
    EXPECT_EQ(QFileInfo(desktop.openedFiles[0]).canonicalFilePath(), folder + QStringLiteral("/見積書(2).pdf"));
    EXPECT_EQ(QFileInfo(desktop.openedFiles[1]).canonicalFilePath(), folder + QStringLiteral("/photo(2).jpg"));
    QFile opened(desktop.openedFiles[1]);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_EQ(opened.readAll(), QByteArray("jpeg of two"));

    QTest::mouseClick(viewer->Command7, Qt::LeftButton);
    ASSERT_EQ(desktop.shownInFolder.size(), 1u);
    EXPECT_EQ(QFileInfo(desktop.shownInFolder[0]).canonicalFilePath(), folder + QStringLiteral("/photo(2).jpg"));
    EXPECT_TRUE(desktop.boxes.empty());

    // The first message lists its own files; one without files shows no list.
    showRow(0);
    ASSERT_EQ(viewer->FileList->topLevelItemCount(), 2);
    EXPECT_EQ(viewer->FileList->topLevelItem(0)->text(0), QStringLiteral("見積書.pdf"));
    showRow(2);
    EXPECT_FALSE(viewer->FileList->isVisible());

    // A file removed meanwhile is said to be missing, and nothing is started for it.
    showRow(0);
    QFile::remove(folder + QStringLiteral("/見積書.pdf"));
    showRow(0);
    EXPECT_EQ(viewer->FileList->topLevelItem(0)->text(0), QStringLiteral("見積書.pdf（見つかりません）"));
    viewer->FileList->setCurrentItem(viewer->FileList->topLevelItem(0));
    QTest::keyClick(viewer->FileList, Qt::Key_Return);
    EXPECT_EQ(desktop.openedFiles.size(), 2u);
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(desktop.boxes[0].text,
              QStringLiteral("ファイル「見積書.pdf」が添付フォルダに見つかりません。移動したか削除した可能性があります。"));
}

// A letter of 100,000 characters: the record keeps its beginning, the viewer shows it whole from
// the file that holds it, and the search finds a word near its end.
TEST_F(ReceiveButton, ALongLetterIsShownWholeAndFoundBySearch)
{
    const QString ending = QStringLiteral("\n最後に合言葉は「ふじやまさくら」です。");
    QString text;
    for (int line = 1; text.size() < 100000; ++line)
        text += QStringLiteral("これは長い手紙の%1行目です。季節の便りをお届けします。\n").arg(line);
    text = text.left(100000 - ending.size()) + ending;
    ASSERT_EQ(text.size(), 100000);
    const std::string message = "From: sender@example.jp\r\nTo: me@example.jp\r\nSubject: long\r\n"
                                "Date: Sat, 12 Dec 2026 10:00:00 +0900\r\nMIME-Version: 1.0\r\n"
                                "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
                                + QString(text).replace(u'\n', QStringLiteral("\r\n")).toStdString() + "\r\n";
    env->deliver(user, message, 1);
    env->deliver(user, plainMessage("short", "a short one"), 2);
    receive();
    ASSERT_EQ(storedCount(), 2);
    const QString needle = QStringLiteral("ふじやまさくら");

    TyakuForm* viewer = showRow(0);
    const QString shown = viewer->rtfEd->toPlainText();
    EXPECT_TRUE(shown.startsWith(text.left(200)));
    EXPECT_TRUE(shown.contains(text.right(300))) << "the end of the letter is shown";
    EXPECT_GE(shown.size(), text.size());
    EXPECT_TRUE(shown.endsWith(QStringLiteral("♪♪♪　本文が長いため、全文を添付フォルダの「long.txt」に保存しました。♪♪♪")));
    ASSERT_EQ(viewer->FileList->topLevelItemCount(), 1);
    EXPECT_EQ(viewer->FileList->topLevelItem(0)->text(0), QStringLiteral("long.txt（本文の全文）"));
    // The record itself keeps only the beginning.
    MailRecord r;
    ReceivedMailStore(dir.path()).read(1, r);
    EXPECT_FALSE(r.body().contains(needle));

    // From the other message, the search goes to the long one and marks the word in it.
    showRow(1);
    viewer->Text1->setText(needle);
    QTest::keyClick(viewer->Text1, Qt::Key_Return);
    EXPECT_EQ(viewer->MailListView->indexOfTopLevelItem(viewer->MailListView->currentItem()), 0);
    ASSERT_EQ(viewer->rtfEd->extraSelections().size(), 1);
    EXPECT_EQ(viewer->rtfEd->extraSelections()[0].cursor.selectedText(), needle);
    EXPECT_NE(viewer->StatusBar1->currentMessage(), QStringLiteral("見つかりません"));
}

} // namespace
