// The drafts panel of the compose and the reply window, driven through its buttons.
#include "AppFixture.h"
#include "DraftsPanel.h"
#include "DraftsStore.h"
#include "ShiftJis.h"
#include "TwipsGeometry.h"

#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

namespace {

// One stored record; DraftsStoreTest reads a one-record file of 32,284 bytes.
constexpr int L = MailRecord::kLength;
const QString kDrafts = QStringLiteral("★MailData/plmdata10.data");
// Asked before every save; once the queued answers run out the save goes ahead, as the later tests
// rely on.
const QString kSaveQuestion = QStringLiteral("作成したメールを保留し（保存）後で送信しますか？ 保存後、内容をクリアします。");

class Drafts : public AppFixture {
protected:
    // Each test starts with the main window running and keeps it alive in main for the whole test.
    void SetUp() override { main = startMainForm(); }
    void write(WriteForm* w, const QString& to, const QString& subject, const QString& body)
    {
        w->ToText->setText(to);
        w->SubjectText->setText(subject);
        w->rtfEd->setPlainText(body);
    }
    // Makes the row current first and then clicks its centre, so the selection is already in place
    // when the click handler runs.
    static void clickDraft(QListWidget* list, int row)
    {
        list->setCurrentRow(row);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(list->item(row)).center());
    }
    std::unique_ptr<MainForm> main;
};

TEST_F(Drafts, TheFirstDraftMakesTheStoreAndIsListed)
{
    WriteForm* w = windows.get<WriteForm>();
    EXPECT_TRUE(w->Picture7->isHidden());
    write(w, QStringLiteral("a@example.jp"), QStringLiteral("最初の下書き"), QStringLiteral("本文\n二行目"));
    QTest::mouseClick(w->Command13, Qt::LeftButton);
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(desktop.boxes[0].text, kSaveQuestion);
    EXPECT_EQ(desktop.boxes[0].title, QStringLiteral("確認"));
    const QByteArray b = dir.read(kDrafts);
    ASSERT_EQ(b.size(), L);
    // Layout: the subject as Shift JIS in 100 blank-padded bytes, 90 zero bytes, the address in
    // the next 90, and the body from byte 280 in 32,000 bytes, with line breaks stored as CRLF.
    EXPECT_EQ(b.left(100), sjis::fromUnicode(QStringLiteral("最初の下書き")).leftJustified(100, ' '));
    EXPECT_EQ(b.mid(100, 90), QByteArray(90, '\0'));
    EXPECT_EQ(b.mid(280, 32000), sjis::fromUnicode(QStringLiteral("本文\r\n二行目")).leftJustified(32000, ' '));
    // The window is cleared, and (compose window) the drafts are called up at once.
    EXPECT_EQ(w->SubjectText->text(), QString());
    EXPECT_EQ(w->rtfEd->toPlainText(), QString());
    // Saving from the compose window switches the list to drafts and opens the panel at the
    // extended width, with the list painted in the drafts colour.
    EXPECT_EQ(state.listMode, ListMode::Drafts);
    ASSERT_EQ(w->List1->count(), 1);
    EXPECT_EQ(w->List1->item(0)->text(), QStringLiteral("最初の下書き") + QString(88, u' '));
    EXPECT_EQ(w->Text1->text(), QStringLiteral("1"));
    EXPECT_EQ(w->Command17->text(), QStringLiteral("　アドレス呼出"));
    EXPECT_EQ(twipsgeometry::clientSize(w).width, WriteForm::kExtendedWidth);
    EXPECT_EQ(w->List1->palette().color(QPalette::Base), QColor(206, 240, 244));

    // Selecting it fills address, subject and body again.
    clickDraft(w->List1, 0);
    EXPECT_EQ(w->ToText->text(), QStringLiteral("a@example.jp"));
    EXPECT_EQ(w->SubjectText->text(), QStringLiteral("最初の下書き"));
    EXPECT_EQ(w->rtfEd->toPlainText(), QStringLiteral("本文\n二行目"));
    EXPECT_EQ(w->Text2->text(), QStringLiteral("1"));
}

TEST_F(Drafts, ADraftThatCannotBeWrittenStaysInTheWindow)
{
    // A folder where the store should be: nothing can be written to it.
    QDir(dir.path()).mkpath(kDrafts);
    WriteForm* w = windows.get<WriteForm>();
    write(w, QStringLiteral("a@x.jp"), QStringLiteral("件名"), QStringLiteral("本文"));
    QTest::mouseClick(w->Command13, Qt::LeftButton);
    // Two boxes appear, the save question and then the failure, and none of the fields is cleared.
    ASSERT_EQ(desktop.boxes.size(), 2u);
    EXPECT_TRUE(desktop.boxes[1].text.startsWith(QStringLiteral("下書きを保存できませんでした。")));
    EXPECT_EQ(w->ToText->text(), QStringLiteral("a@x.jp"));
    EXPECT_EQ(w->SubjectText->text(), QStringLiteral("件名"));
    EXPECT_EQ(w->rtfEd->toPlainText(), QStringLiteral("本文"));
}

TEST_F(Drafts, SavingIsRefusedWithoutASubjectOrWhenTheUserSaysNo)
{
    WriteForm* w = windows.get<WriteForm>();
    write(w, QStringLiteral("a@x.jp"), QString(), QStringLiteral("body"));
    QTest::mouseClick(w->Command13, Qt::LeftButton);
    // An empty subject stops the save before the question is ever asked.
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(desktop.boxes[0].text, QStringLiteral("件名が空白です。保存出来ません。"));
    EXPECT_EQ(desktop.boxes[0].icon, msgbox::Icon::Information);
    w->SubjectText->setText(QStringLiteral("s"));
    desktop.answers = {msgbox::Answer::No};
    QTest::mouseClick(w->Command13, Qt::LeftButton);
    // Answering No writes nothing and keeps the body.
    EXPECT_FALSE(dir.exists(kDrafts));
    EXPECT_EQ(w->rtfEd->toPlainText(), QStringLiteral("body"));
    // A subject of blanks only is a subject: it is kept, blank.
    w->SubjectText->setText(QStringLiteral("   "));
    QTest::mouseClick(w->Command13, Qt::LeftButton);
    // The store trims the subject, so three blanks end up as 100 blank bytes.
    EXPECT_EQ(dir.read(kDrafts).left(100), QByteArray(100, ' '));
}

TEST_F(Drafts, ALongBodyComesBackWholeAlsoBeyondTheRecord)
{
    WriteForm* w = windows.get<WriteForm>();
    QString body;
    for (int i = 0; i < 500; ++i)
        body += QStringLiteral("行%1：本文の続き\n").arg(i, 3, 10, QChar(u'0'));
    body = body.left(5000);
    ASSERT_EQ(body.size(), 5000);
    write(w, QStringLiteral("a@x.jp"), QStringLiteral("長い"), body);
    QTest::mouseClick(w->Command13, Qt::LeftButton);
    EXPECT_EQ(desktop.boxes.back().text, kSaveQuestion);
    clickDraft(w->List1, 0);
    EXPECT_EQ(w->rtfEd->toPlainText(), body.trimmed());

    // 20,000 double-byte characters, beyond the record's 32,000 bytes: kept whole all the same.
    write(w, QString(), QStringLiteral("長い本文"), QString(20000, QChar(u'字')));
    QTest::mouseClick(w->Command13, Qt::LeftButton);
    EXPECT_EQ(desktop.boxes.back().text, kSaveQuestion);
    // The second draft is row 1, right after the first.
    clickDraft(w->List1, 1);
    EXPECT_EQ(w->rtfEd->toPlainText(), QString(20000, QChar(u'字')));
}

TEST_F(Drafts, DeletingTheSecondOfThreeKeepsTheOthersInOrder)
{
    DraftsStore store(dir.path());
    for (const char* s : {"one", "two", "three"})
        ASSERT_GT(store.append(QString::fromLatin1(s), QStringLiteral("x@x.jp"), QString::fromLatin1(s)), 0);
    WriteForm* w = windows.get<WriteForm>();
    QTest::mouseClick(w->Command14, Qt::LeftButton);
    ASSERT_EQ(w->List1->count(), 3);
    EXPECT_EQ(w->Text1->text(), QStringLiteral("3"));
    // Calling up the drafts turns Command17 yellow.
    EXPECT_EQ(w->Command17->palette().color(QPalette::Button), QColor(255, 255, 0));

    // No: the body is emptied, the draft stays.
    clickDraft(w->List1, 1);
    desktop.answers = {msgbox::Answer::No};
    QTest::mouseClick(w->Command15, Qt::LeftButton);
    EXPECT_EQ(desktop.boxes.back().text, QStringLiteral("選択された（行、青色）データを削除します。よろしいですか"));
    EXPECT_EQ(w->rtfEd->toPlainText(), QString());
    // The subject filled in by the click stays in place.
    EXPECT_EQ(w->SubjectText->text(), QStringLiteral("two"));
    EXPECT_EQ(dir.read(kDrafts).size(), 3 * L);

    clickDraft(w->List1, 1);
    // With no answer queued, the delete goes ahead.
    QTest::mouseClick(w->Command15, Qt::LeftButton);
    const QByteArray b = dir.read(kDrafts);
    // 64,568 bytes are two records of 32,284; the third record has moved up to offset L, its
    // subject starting with "three", and no PLMDATA10.TMP is left behind.
    ASSERT_EQ(b.size(), 64568);
    EXPECT_EQ(b.mid(L, 5), QByteArray("three"));
    EXPECT_FALSE(dir.exists(QStringLiteral("★MailData/PLMDATA10.TMP")));
    ASSERT_EQ(w->List1->count(), 2);
    EXPECT_EQ(w->List1->item(1)->text().trimmed(), QStringLiteral("three"));
    EXPECT_EQ(w->Text1->text(), QStringLiteral("2"));
    // After the delete no row stays chosen and the subject is cleared.
    EXPECT_EQ(w->SubjectText->text(), QString());

    // Without a chosen row there is nothing to delete.
    desktop.boxes.clear();
    QTest::mouseClick(w->Command15, Qt::LeftButton);
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(desktop.boxes[0].text, QStringLiteral("データが選択されていません"));
    EXPECT_EQ(dir.read(kDrafts).size(), 64568);
}

TEST_F(Drafts, DeletingWhileTheListShowsAddressesDoesNothing)
{
    DraftsStore(dir.path()).append(QStringLiteral("kept"), QString(), QString());
    WriteForm* w = windows.get<WriteForm>();
    QTest::mouseClick(w->Command4, Qt::LeftButton);  // the address book in the list
    QTest::mouseClick(w->Command15, Qt::LeftButton);
    // In address mode the delete button asks nothing and removes nothing, and Command17 keeps its
    // text.
    EXPECT_TRUE(desktop.boxes.empty());
    EXPECT_EQ(dir.read(kDrafts).size(), L);
    EXPECT_EQ(w->Command17->text(), QStringLiteral("　アドレス呼出"));
}

// One press of "下書き" shows a hidden panel and the next hides it, in each window, whatever
// the other window did with its own panel in between (the press count is shared).
TEST_F(Drafts, OnePressAlwaysShowsAHiddenPanelInEitherWindow)
{
    WriteForm* w = windows.get<WriteForm>();
    // The first press shows the panel and relabels the button; the second hides it and restores
    // 下書き.
    QTest::mouseClick(w->Command17, Qt::LeftButton);
    EXPECT_FALSE(w->Picture7->isHidden());
    EXPECT_EQ(w->Command17->text(), QStringLiteral("　アドレス呼出"));
    QTest::mouseClick(w->Command17, Qt::LeftButton);
    EXPECT_TRUE(w->Picture7->isHidden());
    EXPECT_EQ(w->Command17->text(), QStringLiteral("下書き"));
    QTest::mouseClick(w->Command17, Qt::LeftButton);  // shown again: count 3
    BackForm* b = windows.get<BackForm>();
    EXPECT_TRUE(b->Picture7->isHidden());
    QTest::mouseClick(b->Command17, Qt::LeftButton);  // odd count, yet the hidden panel shows
    EXPECT_FALSE(b->Picture7->isHidden());
    EXPECT_EQ(b->Command17->text(), QStringLiteral("　アドレス呼出"));
    QTest::mouseClick(b->Command17, Qt::LeftButton);
    EXPECT_TRUE(b->Picture7->isHidden());
    EXPECT_EQ(b->Command17->text(), QStringLiteral("下書き"));
    // Five presses in all, three in the compose window and two in the reply window, all counted in
    // the shared state.
    EXPECT_EQ(state.panelToggleCount, 5);
    // A fresh compose window after its panel was left shown: its first press shows it too.
    windows.unload<WriteForm>();
    // Runs the pending deferred deletion, so the unloaded window is really gone before a new one
    // is asked for.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    WriteForm* fresh = windows.get<WriteForm>();
    EXPECT_TRUE(fresh->Picture7->isHidden());
    QTest::mouseClick(fresh->Command17, Qt::LeftButton);
    EXPECT_FALSE(fresh->Picture7->isHidden());
}

TEST_F(Drafts, TheReplyWindowSavesCallsUpAndFillsFromADraft)
{
    BackForm* b = windows.get<BackForm>();
    // The reply window keeps its body in BodyText rather than rtfEd.
    b->openAsReply(QStringLiteral("Re:  件名"), QStringLiteral("to@x.jp"), QStringLiteral("返事の本文"));
    QTest::mouseClick(b->Command13, Qt::LeftButton);
    EXPECT_EQ(dir.read(kDrafts).size(), L);
    EXPECT_EQ(b->SubjectText->text(), QString());
    ASSERT_EQ(b->List1->count(), 1);  // listed, but the list mode is left alone
    EXPECT_EQ(state.listMode, ListMode::AddressBook);
    EXPECT_EQ(b->Command17->text(), QStringLiteral("　アドレス呼出"));

    // Only calling up the drafts switches the list mode.
    QTest::mouseClick(b->Command14, Qt::LeftButton);
    EXPECT_EQ(state.listMode, ListMode::Drafts);
    clickDraft(b->List1, 0);
    // The double blank inside the subject survives the round trip.
    EXPECT_EQ(b->SubjectText->text(), QStringLiteral("Re:  件名"));
    EXPECT_EQ(b->ToText->text(), QStringLiteral("to@x.jp"));
    EXPECT_EQ(b->BodyText->toPlainText(), QStringLiteral("返事の本文"));
}

TEST_F(Drafts, ADraftDeletedElsewhereIsSaidNotShownEmpty)
{
    DraftsStore store(dir.path());
    store.append(QStringLiteral("a"), QString(), QStringLiteral("x"));
    store.append(QStringLiteral("b"), QString(), QStringLiteral("y"));
    WriteForm* w = windows.get<WriteForm>();
    QTest::mouseClick(w->Command14, Qt::LeftButton);
    // Cuts the file back to its first record behind the open list, so row 1 no longer has a record
    // to read.
    dir.write(kDrafts, dir.read(kDrafts).left(L));  // the second draft is gone
    clickDraft(w->List1, 1);
    EXPECT_EQ(desktop.boxes.back().text,
              QStringLiteral("この下書きは既に削除されています。「呼出」で一覧を読み込み直して下さい。"));
    // The subject is not filled from the missing record.
    EXPECT_EQ(w->SubjectText->text(), QString());
}

} // namespace
