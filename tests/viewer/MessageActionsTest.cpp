// The viewer's message actions, driven through its buttons as a user does: copy, quick save,
// delete one and all, register the sender, reply, and the search field.
#include "ViewerFixture.h"
#include "MailRecordStore.h"
#include "QuickSave.h"
#include "ShiftJis.h"
#include "ViewerLoading.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

namespace {

// Size of one stored record in bytes. The store file is a run of such records, so its size is a
// record count times L.
constexpr int L = MailRecord::kLength;
// The received-mail store's path relative to the program folder, in the form dir.read and
// dir.write take.
const QString kStore = QStringLiteral("★MailData/plmdata2.data");
const QString kNotSelected = QStringLiteral("データが選択されていません");

class Actions : public ViewerFixture {
protected:
    void addRecords(const QStringList& subjects)
    {
        // Each body is "body of " plus the subject, which the body-pane and clipboard checks below
        // rely on.
        ViewerFixture::addRecords(subjects, [](const QString& s) { return QStringLiteral("body of ") + s; });
    }
    TyakuForm* open()
    {
        // Loads the viewer as the program does and shows it, so clicks and key presses reach its
        // widgets.
        TyakuForm* v = viewerloading::load(context);
        v->show();
        return v;
    }
    QStringList storedSubjects()
    {
        QStringList out;
        ReceivedMailStore store(dir.path());
        MailRecord r;
        // Reads records 1, 2, … until read stops returning Ok. It reports what the file on disk
        // holds rather than what the list shows, with NULs and blanks trimmed.
        for (qint64 n = 1; store.read(n, r) == records::ReadResult::Ok; ++n)
            out.append(TrimSpaces(TrimNull(r.subject())));
        return out;
    }
    static QStringList rows(TyakuForm* v)
    {
        QStringList out;
        // Column 0 of each row holds the subject.
        for (int i = 0; i < v->MailListView->topLevelItemCount(); ++i)
            out.append(v->MailListView->topLevelItem(i)->text(0).trimmed());
        return out;
    }
};

TEST_F(Actions, DeleteOneRemovesTheClickedRecordAndShowsTheStoreAfterwards)
{
    addRecords({QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")});
    TyakuForm* v = open();
    // Row 1 is the second record. Its sender and date are taken from the detail fields to build
    // the expected question.
    clickRow(v, 1);
    const QString sender = v->Text8->text(), date = v->Text9->text();
    QTest::mouseClick(v->Command3, Qt::LeftButton);
    // No answer is scripted, so the YesNo box answers Yes and the delete goes ahead.
    ASSERT_EQ(desktop.boxes.size(), 1u);
    // The question names the message.
    EXPECT_EQ(desktop.boxes[0].text, QStringLiteral("選択された（行、青色）データを削除します。よろしいですか\n\n"
                                                    "件名：二\n差出人：%1\n日付：%2")
                                         .arg(sender, date));
    EXPECT_EQ(desktop.boxes[0].title, QStringLiteral("確認"));
    EXPECT_EQ(desktop.boxes[0].buttons, msgbox::Buttons::YesNo);
    // The file shrinks by exactly one record and the compaction's temporary file is gone.
    EXPECT_EQ(storedSubjects(), (QStringList{QStringLiteral("一"), QStringLiteral("三")}));
    EXPECT_EQ(dir.read(kStore).size(), 2 * L);
    EXPECT_FALSE(dir.exists(QStringLiteral("★MailData/PLMDATA2.TMP")));
    // After the delete the list is reloaded, and the last record is shown in the panes and copied
    // to the clipboard.
    EXPECT_EQ(rows(v), (QStringList{QStringLiteral("一"), QStringLiteral("三")}));
    EXPECT_EQ(v->Text2->text(), QStringLiteral("2"));
    EXPECT_EQ(main->Text4->text(), QStringLiteral("2"));
    EXPECT_EQ(v->Text7->text(), QStringLiteral("三"));
    EXPECT_EQ(v->rtfEd->toPlainText(), QStringLiteral("body of 三"));
    EXPECT_EQ(desktop.clipboard, QStringLiteral("body of 三"));
    // Text5 is emptied, which is why the next delete asks for a click.
    EXPECT_EQ(v->Text5->text(), QString());
    // The selection was used up: a second delete asks for a click.
    QTest::mouseClick(v->Command3, Qt::LeftButton);
    EXPECT_EQ(desktop.boxes.back().text, kNotSelected);
    EXPECT_EQ(storedSubjects().size(), 2);
}

TEST_F(Actions, DeleteOneAnsweredNoEmptiesTheBodyPaneOnly)
{
    addRecords({QStringLiteral("a"), QStringLiteral("b")});
    const QByteArray before = dir.read(kStore);
    TyakuForm* v = open();
    clickRow(v, 0);
    // The scripted No answers this question only; any later box falls back to the default answer.
    desktop.answers = {msgbox::Answer::No};
    QTest::mouseClick(v->Command3, Qt::LeftButton);
    EXPECT_EQ(v->rtfEd->toPlainText(), QString());
    EXPECT_EQ(v->Text7->text(), QStringLiteral("a"));
    // Answering No clears only the body pane and leaves the file untouched.
    EXPECT_EQ(dir.read(kStore), before);
    QTest::mouseClick(v->Command3, Qt::LeftButton);
    EXPECT_EQ(desktop.boxes.back().text, kNotSelected);
    EXPECT_EQ(dir.read(kStore), before);
}

TEST_F(Actions, DeleteOneOfARecordTheStoreNoLongerHoldsLosesNothing)
{
    addRecords({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    TyakuForm* v = open();
    clickRow(v, 2);
    // Behind the program's back the store loses its last record.
    const QByteArray two = dir.read(kStore).left(2 * L);
    dir.write(kStore, two);
    QTest::mouseClick(v->Command3, Qt::LeftButton);
    // Box 0 is the delete question, answered Yes by default. Box 1 reports that the record is
    // missing and the list is reloaded.
    ASSERT_EQ(desktop.boxes.size(), 2u);
    EXPECT_EQ(desktop.boxes[1].text, QStringLiteral("選択したメールは保存ファイルにありません。一覧を読み込み直します。"));
    EXPECT_EQ(dir.read(kStore), two);
    EXPECT_EQ(rows(v), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(v->Text2->text(), QStringLiteral("2"));
}

TEST_F(Actions, ADeleteStoppedAtAnyStepLeavesEveryRecordReadable)
{
    addRecords({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    const QByteArray before = dir.read(kStore);
    // The expected result of removing record 2: record 1 followed directly by record 3.
    const QByteArray after = before.left(L) + before.mid(2 * L);
    ReceivedMailStore store(dir.path());
    using S = records::CompactStep;
    // The callback returns true at the chosen step, which the test treats as the removal stopping
    // there. recover then runs as it would at the next start.
    for (S stop : {S::WroteNewStore, S::ReplacedStore}) {
        dir.write(kStore, before);
        store.remove(2, nullptr, [&](S step) { return step == stop; });
        store.recover();  // the next start
        const QByteArray now = dir.read(kStore);
        // Whichever step was reached, the file is either unchanged or fully compacted, never
        // half-written.
        EXPECT_TRUE(now == before || now == after) << int(stop);
        EXPECT_FALSE(dir.exists(QStringLiteral("★MailData/PLMDATA2.TMP"))) << int(stop);
        const QStringList subjects = storedSubjects();
        EXPECT_TRUE(subjects == (QStringList{"a", "b", "c"}) || subjects == (QStringList{"a", "c"})) << int(stop);
    }
}

TEST_F(Actions, ADeleteThatCannotWriteIsSaidAndKeepsEveryRecord)
{
    addRecords({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    const QByteArray before = dir.read(kStore);
    // A folder where the new store would be written: neither delete can put its file there.
    QDir(dir.path()).mkpath(QStringLiteral("★MailData/plmdata2.data.NEW"));
    TyakuForm* v = open();
    clickRow(v, 1);
    // The question is answered Yes by default, so box 1 is the failure report.
    QTest::mouseClick(v->Command3, Qt::LeftButton);
    ASSERT_EQ(desktop.boxes.size(), 2u);
    EXPECT_TRUE(desktop.boxes[1].text.startsWith(QStringLiteral("メールを削除できませんでした。受信メールはそのまま残っています。")));
    EXPECT_EQ(dir.read(kStore), before);  // the mark is taken back as well
    EXPECT_EQ(rows(v), (QStringList{"a", "b", "c"}));

    // Delete-all asks first (box 2) and then reports its failure (box 3). The list and the count
    // stay at three.
    QTest::mouseClick(v->Command6, Qt::LeftButton);
    ASSERT_EQ(desktop.boxes.size(), 4u);
    EXPECT_TRUE(desktop.boxes[3].text.startsWith(QStringLiteral("メールを削除できませんでした。")));
    EXPECT_EQ(dir.read(kStore), before);
    EXPECT_EQ(rows(v), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(v->Text2->text(), QStringLiteral("3"));
}

TEST_F(Actions, DeleteAllEmptiesTheStoreInOneStep)
{
    // Runs once with an empty store and once with three records. Both runs must end with an
    // existing, zero-length store file.
    for (const QStringList& subjects : {QStringList{}, QStringList{"a", "b", "c"}}) {
        dir.write(kStore, QByteArray());
        addRecords(subjects);
        TyakuForm* v = open();
        desktop.boxes.clear();
        // Set beforehand so the test can see delete-all reset the main window's field to 0.
        main->Text1->setPlainText(QStringLiteral("x"));
        QTest::mouseClick(v->Command6, Qt::LeftButton);
        ASSERT_EQ(desktop.boxes.size(), 1u);
        EXPECT_EQ(desktop.boxes[0].text, QStringLiteral("すべてのデータを削除して良いですか？"));
        EXPECT_EQ(desktop.boxes[0].title, QStringLiteral("確認"));
        EXPECT_TRUE(dir.exists(kStore));
        EXPECT_EQ(dir.read(kStore).size(), 0);
        EXPECT_EQ(v->MailListView->topLevelItemCount(), 0);
        EXPECT_EQ(v->Text2->text(), QStringLiteral("0"));
        EXPECT_EQ(main->Text4->text(), QStringLiteral("0"));
        EXPECT_EQ(main->Text1->toPlainText(), QStringLiteral("0"));
        EXPECT_EQ(v->Text7->text(), QString());
        EXPECT_EQ(v->rtfEd->toPlainText(), QString());
        // Delete-all leaves no .NEW file behind.
        EXPECT_FALSE(dir.exists(QStringLiteral("★MailData/plmdata2.data.NEW")));
    }
    // Answered No, nothing changes.
    addRecords({QStringLiteral("kept")});
    TyakuForm* v = open();
    desktop.answers = {msgbox::Answer::No};
    QTest::mouseClick(v->Command6, Qt::LeftButton);
    EXPECT_EQ(storedSubjects(), QStringList{QStringLiteral("kept")});
}

TEST_F(Actions, QuickSaveWritesTheMessageAndAsksBeforeOverwriting)
{
    addRecords({QStringLiteral("hello")});
    TyakuForm* v = open();
    QTest::mouseClick(v->Command2, Qt::LeftButton);
    EXPECT_EQ(desktop.boxes.back().text, kNotSelected);
    EXPECT_FALSE(dir.exists(quicksave::kFolder));  // nothing made without a selection

    clickRow(v, 0);
    QTest::mouseClick(v->Command2, Qt::LeftButton);
    // The file holds sjis::fromUnicode bytes with CRLF line ends, two blanks after each label, and
    // a closing line break after the body.
    const QByteArray saved = sjis::fromUnicode(QStringLiteral(
        "Subject:  hello\r\nFrom:  hello@example.jp\r\nDate:  date hello\r\nBody:  body of hello\r\n"));
    EXPECT_EQ(dir.read(QStringLiteral("■TextQuickSave/hello.txt")), saved);
    // The body pane shows the same text with plain line feeds and no closing break.
    EXPECT_EQ(v->rtfEd->toPlainText(),
              QStringLiteral("Subject:  hello\nFrom:  hello@example.jp\nDate:  date hello\nBody:  body of hello"));
    EXPECT_EQ(v->Text5->text(), QString());
    // The status line says where the file went.
    EXPECT_EQ(v->StatusBar1->currentMessage(),
              QStringLiteral("%1 に保存しました。").arg(QDir::toNativeSeparators(dir.file(QStringLiteral("■TextQuickSave/hello.txt")))));

    // Saved again: the overwrite question; No keeps the file as it is.
    dir.write(QStringLiteral("■TextQuickSave/hello.txt"), "older");
    // Each save uses up the selection, so the row is clicked again before every save.
    clickRow(v, 0);
    desktop.boxes.clear();
    desktop.answers = {msgbox::Answer::No};
    QTest::mouseClick(v->Command2, Qt::LeftButton);
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(desktop.boxes[0].text, QStringLiteral("同名のファイルが既に存在します。上書きしますか？ "));
    EXPECT_EQ(desktop.boxes[0].title, QStringLiteral("確認"));
    EXPECT_EQ(dir.read(QStringLiteral("■TextQuickSave/hello.txt")), QByteArray("older"));
    clickRow(v, 0);
    QTest::mouseClick(v->Command2, Qt::LeftButton);  // Yes
    EXPECT_EQ(dir.read(QStringLiteral("■TextQuickSave/hello.txt")), saved);
}

TEST_F(Actions, QuickSaveOfAnUnsafeSubjectStaysInTheFolder)
{
    addRecords({QStringLiteral("../../escape")});
    TyakuForm* v = open();
    clickRow(v, 0);
    QTest::mouseClick(v->Command2, Qt::LeftButton);
    // Slashes become underscores and the leading dot is dropped, so the file lands inside
    // ■TextQuickSave.
    EXPECT_TRUE(dir.exists(QStringLiteral("■TextQuickSave/_.._escape.txt")));
    EXPECT_FALSE(QFileInfo::exists(QDir(dir.path()).filePath(QStringLiteral("../escape.txt"))));
    // An unusable folder is said, and the body pane keeps the message.
    QDir(dir.file(quicksave::kFolder)).removeRecursively();
    // A plain file at the folder's path makes the save fail.
    dir.write(quicksave::kFolder, "file");
    clickRow(v, 0);
    QTest::mouseClick(v->Command2, Qt::LeftButton);
    EXPECT_TRUE(desktop.boxes.back().text.contains(QStringLiteral("保存できませんでした")));
    EXPECT_EQ(v->rtfEd->toPlainText(), QStringLiteral("body of ../../escape"));
}

TEST_F(Actions, ReplyOpensTheReplyWindowFilledAndRegisterTheAddressBook)
{
    addRecords({QStringLiteral("Test"), QStringLiteral("other")});
    TyakuForm* v = open();
    // Reply with no clicked row only reports kNotSelected and creates no reply window.
    QTest::mouseClick(v->Command5, Qt::LeftButton);
    EXPECT_EQ(desktop.boxes.back().text, kNotSelected);
    EXPECT_EQ(windows.existing<BackForm>(), nullptr);

    clickRow(v, 0);
    QTest::mouseClick(v->Command5, Qt::LeftButton);
    BackForm* reply = windows.existing<BackForm>();
    ASSERT_NE(reply, nullptr);
    EXPECT_TRUE(reply->isVisible());
    // The reply puts "Re:  " before the subject, uses the sender as the recipient and copies the
    // body unchanged.
    EXPECT_EQ(reply->SubjectText->text(), QStringLiteral("Re:  Test"));
    EXPECT_EQ(reply->ToText->text(), QStringLiteral("Test@example.jp"));
    EXPECT_EQ(reply->BodyText->toPlainText(), QStringLiteral("body of Test"));
    EXPECT_EQ(v->Text5->text(), QString());

    clickRow(v, 1);
    // Command4 opens the address book filled with the clicked row's sender.
    QTest::mouseClick(v->Command4, Qt::LeftButton);
    FriendForm* book = windows.existing<FriendForm>();
    ASSERT_NE(book, nullptr);
    EXPECT_TRUE(book->isVisible());
    EXPECT_EQ(book->Text4->text(), QStringLiteral("other@example.jp"));
}

TEST_F(Actions, CopyPutsThePreviewOnTheClipboard)
{
    addRecords({QStringLiteral("a")});
    TyakuForm* v = open();
    // Hovering over the date field puts its text in Text6, which Command1 copies.
    hover(v->Text9);
    QTest::mouseClick(v->Command1, Qt::LeftButton);
    EXPECT_EQ(desktop.clipboard, QStringLiteral("date a"));
    v->Text6->clear();
    // An empty Text6 empties the clipboard text.
    QTest::mouseClick(v->Command1, Qt::LeftButton);
    EXPECT_EQ(desktop.clipboard, QString());
}

TEST_F(Actions, EnterInTheSearchFieldShowsTheNextMatchingMessage)
{
    ReceivedMailStore store(dir.path());
    // Record 1 has the search word only in half-width form, inside its body. Record 3 has it in
    // full-width form, in its subject.
    store.append(MailRecord::fromTexts(QStringLiteral("ご案内"), QStringLiteral("a@x.jp"), QStringLiteral("d"),
                                       QStringLiteral("一行目\r\n今月のｱﾝｹｰﾄです")));
    store.append(MailRecord::fromTexts(QStringLiteral("別件"), QStringLiteral("b@x.jp"), QStringLiteral("d"),
                                       QStringLiteral("無関係")));
    store.append(MailRecord::fromTexts(QStringLiteral("アンケート結果"), QStringLiteral("c@x.jp"), QStringLiteral("d"),
                                       QStringLiteral("本文")));
    TyakuForm* v = open();
    // With no current row, the search starts before record 1.
    v->MailListView->setCurrentItem(nullptr);
    v->Text1->setFocus();
    QTest::keyClicks(v->Text1, QStringLiteral("anke"));  // ASCII only: no match
    QTest::keyClick(v->Text1, Qt::Key_Return);
    EXPECT_EQ(v->StatusBar1->currentMessage(), QStringLiteral("見つかりません"));

    // The note goes with the next thing the user does: a click on a row, a new search text.
    clickRow(v, 1);
    EXPECT_EQ(v->StatusBar1->currentMessage(), QString());
    QTest::keyClick(v->Text1, Qt::Key_Return);
    EXPECT_EQ(v->StatusBar1->currentMessage(), QStringLiteral("見つかりません"));
    QTest::keyClick(v->Text1, Qt::Key_Backspace);
    EXPECT_EQ(v->StatusBar1->currentMessage(), QString());
    v->MailListView->setCurrentItem(nullptr);

    v->Text1->setText(QStringLiteral("アンケート"));
    QTest::keyClick(v->Text1, Qt::Key_Return);
    EXPECT_EQ(v->StatusBar1->currentMessage(), QString());
    // The half-width match in record 1's body counts, so row 0 is chosen and the matched span is
    // highlighted in the body pane.
    EXPECT_EQ(v->MailListView->indexOfTopLevelItem(v->MailListView->currentItem()), 0);
    EXPECT_EQ(v->Text7->text(), QStringLiteral("ご案内"));
    ASSERT_EQ(v->rtfEd->extraSelections().size(), 1);
    EXPECT_EQ(v->rtfEd->extraSelections()[0].cursor.selectedText(), QStringLiteral("ｱﾝｹｰﾄ"));
    EXPECT_EQ(v->Text5->text(), QStringLiteral("1"));  // as if clicked: the actions can follow

    // F3 continues from the current row to record 3. There the match is in the subject, so the
    // subject field is selected and the body has no highlight.
    QTest::keyClick(v, Qt::Key_F3);
    EXPECT_EQ(v->MailListView->indexOfTopLevelItem(v->MailListView->currentItem()), 2);
    EXPECT_EQ(v->Text7->text(), QStringLiteral("アンケート結果"));
    EXPECT_EQ(v->Text7->selectedText(), QStringLiteral("アンケート"));
    EXPECT_TRUE(v->rtfEd->extraSelections().isEmpty());

    QTest::keyClick(v->Text1, Qt::Key_Return);  // round to the first again
    EXPECT_EQ(v->MailListView->indexOfTopLevelItem(v->MailListView->currentItem()), 0);
}

} // namespace
