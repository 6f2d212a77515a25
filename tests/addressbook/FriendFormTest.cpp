/*
 * Drives the address-book window FriendForm through AppFixture, which supplies the window
 * registry, a test folder dir and a recording desktop, and checks both the widgets and the bytes
 * of the store file. Expected bytes come from AddressBookStore::recordBytes, and the sizes show
 * each entry taking 184 bytes, with a 90-byte name field first and a 90-byte space-padded address
 * from byte 94. desktop records every message box and answers from a scripted list; its clipboard
 * is what the window's paste buttons read, while Ctrl+V and the context menu use the system
 * clipboard.
 */
#include "AppFixture.h"

#include "AddressBookStore.h"
#include "ListHeaderView.h"
#include "ShiftJis.h"
#include "TwipsGeometry.h"

#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

const QString kStore = QStringLiteral("★MailData/Plmdata20.data");

class AddressBookWindow : public AppFixture {
protected:
    // Opening the window is what creates the store file: a fresh folder holds an empty one
    // afterwards.
    FriendForm* open()
    {
        FriendForm* f = windows.get<FriendForm>();
        f->show();
        return f;
    }
    // Sends one key event per character, so the box's typing limit applies as it would to a user,
    // which setText bypasses.
    static void type(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::KeyAction::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    // Clicks the centre of the row in viewport coordinates; a failed ASSERT here returns only from
    // this helper, so the calling test goes on.
    static void clickRow(QTreeWidget* list, int row)
    {
        QTreeWidgetItem* item = list->topLevelItem(row);
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    }
    // setText skips the typing limits; Command3 is the register button, the only one that writes
    // the store.
    void registerEntry(FriendForm* f, const QString& name, const QString& address)
    {
        f->Text2->setText(name);
        f->Text4->setText(address);
        QTest::mouseClick(f->Command3, Qt::LeftButton);
    }
    static QByteArray record(const QString& name, const QString& address)
    {
        return AddressBookStore::recordBytes(name, address);
    }
};

TEST_F(AddressBookWindow, NewInstallationStartsEmptyAndRegisteringWritesOneRecord)
{
    FriendForm* f = open();
    EXPECT_TRUE(dir.exists(kStore));
    // A new installation: the store exists but holds no bytes, and the count box reads 0.
    EXPECT_EQ(dir.read(kStore).size(), 0);
    EXPECT_EQ(f->MailListView->topLevelItemCount(), 0);
    EXPECT_EQ(f->Text3->text(), QStringLiteral("0"));
    EXPECT_EQ(f->Label7->text(), QString());
    EXPECT_EQ(f->MailListView->headerItem()->text(0), QStringLiteral("Address"));
    EXPECT_EQ(f->MailListView->headerItem()->text(1), QStringLiteral("Name"));
    EXPECT_NE(qobject_cast<ListHeaderView*>(f->MailListView->header()), nullptr);

    type(f->Text2, QStringLiteral("日本太郎"));
    type(f->Text4, QStringLiteral("taro@example.jp"));
    QTest::mouseClick(f->Command3, Qt::LeftButton);
    EXPECT_EQ(dir.read(kStore), record(QStringLiteral("日本太郎"), QStringLiteral("taro@example.jp")));
    EXPECT_EQ(f->Label7->text(), QStringLiteral("　登録が完了しました。"));
    EXPECT_EQ(f->Text3->text(), QStringLiteral("1"));
    ASSERT_EQ(f->MailListView->topLevelItemCount(), 1);
    // List cells are padded, so they are compared after trimming.
    EXPECT_EQ(TrimSpaces(f->MailListView->topLevelItem(0)->text(0)), QStringLiteral("taro@example.jp"));
    EXPECT_EQ(TrimSpaces(f->MailListView->topLevelItem(0)->text(1)), QStringLiteral("日本太郎"));
    // The boxes keep their text after registering.
    EXPECT_EQ(f->Text4->text(), QStringLiteral("taro@example.jp"));
}

TEST_F(AddressBookWindow, TypingStopsAtTheLimitsWhilePastedTextIsStoredUpToNinetyBytes)
{
    FriendForm* f = open();
    type(f->Text2, QString(35, QChar(u'名')));
    // Typing stops at 30 characters in the name box and 60 in the address box; the 30 名 fill the
    // first 60 bytes of the record as Shift JIS.
    EXPECT_EQ(f->Text2->text(), QString(30, QChar(u'名')));
    type(f->Text4, QString(70, QChar(u'a')));
    EXPECT_EQ(f->Text4->text().size(), 60);
    QTest::mouseClick(f->Command3, Qt::LeftButton);
    EXPECT_EQ(dir.read(kStore).mid(0, 60), sjis::fromUnicode(QString(30, QChar(u'名'))));

    // The paste buttons read the fake clipboard and are not held to the typing limits: all 50 あ go
    // into the name box.
    desktop.clipboard = QString(50, QChar(u'あ'));
    QTest::mouseClick(f->Command5, Qt::LeftButton);
    EXPECT_EQ(f->Text2->text().size(), 50);
    desktop.clipboard = QString(70, QChar(u'b')) + QStringLiteral("@example.jp");
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    QTest::mouseClick(f->Command3, Qt::LeftButton);
    // The second record starts at byte 184; its name field keeps only 45 あ, which fill 90 bytes,
    // and the 81-byte address is padded to 90 with spaces.
    const QByteArray second = dir.read(kStore).mid(184);
    EXPECT_EQ(second.left(90), sjis::fromUnicode(QString(45, QChar(u'あ'))));
    EXPECT_EQ(second.mid(94), (QByteArray(70, 'b') + "@example.jp").leftJustified(90, ' '));
    // A shorter edit of the long pasted text is still possible.
    f->Text4->setFocus();
    f->Text4->end(false);
    QTest::keyClick(f->Text4, Qt::Key_Backspace);
    // Backspace on the 81 pasted characters is accepted even though the box is over its typing
    // limit.
    EXPECT_EQ(f->Text4->text().size(), 80);
}

// Ctrl+V into a box with a typing limit keeps what fits instead of refusing the whole paste.
TEST_F(AddressBookWindow, PastingWithTheKeyboardKeepsWhatFits)
{
    FriendForm* f = open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    // In the third case the last character takes two UTF-16 units; after 29 名 it does not fit and
    // is left out whole rather than cut in half.
    const struct {
        QLineEdit* box;
        QString pasted;
        QString kept;
    } cases[] = {
        {f->Text4, QString(70, u'c') + QStringLiteral("@example.jp"), QString(60, u'c')},
        {f->Text2, QString(35, QChar(u'名')), QString(30, QChar(u'名'))},
        {f->Text2, QString(29, QChar(u'名')) + QStringLiteral("\U0001F600"), QString(29, QChar(u'名'))},
    };
    for (const auto& c : cases) {
        c.box->clear();
        c.box->setFocus();
        // Ctrl+V reads the system clipboard, not the fixture's desktop clipboard.
        QGuiApplication::clipboard()->setText(c.pasted);
        QTest::keyClick(c.box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(c.box->text(), c.kept) << c.box->objectName().toStdString();
    }

    // The same through "Paste" of the box's context menu.
    f->Text4->clear();
    QGuiApplication::clipboard()->setText(QString(65, u'd'));
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), f->Text4->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(f->Text4, &menuEvent);
    // The line edit's own menu is the active popup once the event has been handled.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* paste = nullptr;
    for (QAction* a : menu->actions())
        if (a->text().contains(QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText)))
            paste = a;
    ASSERT_NE(paste, nullptr);
    // The menu is closed first; the action still pastes when triggered on its own.
    menu->close();
    paste->trigger();
    EXPECT_EQ(f->Text4->text(), QString(60, u'd'));
}

TEST_F(AddressBookWindow, RowClickShowsTheEntryWithoutPadding)
{
    // Entries padded with spaces on both sides, to show that a row click trims them.
    dir.write(kStore, record(QStringLiteral("一郎"), QStringLiteral("ichiro@x.jp"))
                          + record(QStringLiteral(" 二郎 "), QStringLiteral("  jiro@x.jp  ")));
    FriendForm* f = open();
    ASSERT_EQ(f->Text3->text(), QStringLiteral("2"));
    clickRow(f->MailListView, 1);
    EXPECT_EQ(f->Text2->text(), QStringLiteral("二郎"));
    EXPECT_EQ(f->Text4->text(), QStringLiteral("jiro@x.jp"));
    EXPECT_EQ(f->Label7->text(), QStringLiteral("　選択しました。"));
}

TEST_F(AddressBookWindow, DeletingTheFirstOfTwoKeepsTheSecond)
{
    FriendForm* f = open();
    registerEntry(f, QStringLiteral("一郎"), QStringLiteral("ichiro@x.jp"));
    registerEntry(f, QStringLiteral("二郎"), QStringLiteral("jiro@x.jp"));
    // Two records of 184 bytes each.
    ASSERT_EQ(dir.read(kStore).size(), 368);
    f->Text50->setText(QStringLiteral("名刺"));
    clickRow(f->MailListView, 0);
    QTest::mouseClick(f->Command4, Qt::LeftButton);
    // With no scripted answer the confirmation is taken as yes, and the first record is deleted.
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(desktop.boxes[0].text, QStringLiteral("選択された（行、青色）データを削除します。よろしいですか"));
    EXPECT_EQ(desktop.boxes[0].title, QStringLiteral("確認"));
    EXPECT_EQ(desktop.boxes[0].buttons, msgbox::Buttons::YesNo);
    EXPECT_EQ(desktop.boxes[0].icon, msgbox::Icon::Question);
    EXPECT_EQ(dir.read(kStore), record(QStringLiteral("二郎"), QStringLiteral("jiro@x.jp")));
    // The rewrite leaves no temporary file behind.
    EXPECT_FALSE(dir.exists(QStringLiteral("★MailData/PLMDATA20.TMP")));
    EXPECT_EQ(f->Label7->text(), QStringLiteral("削除が完了しました"));
    EXPECT_EQ(f->MailListView->topLevelItemCount(), 1);
    EXPECT_EQ(f->Text3->text(), QStringLiteral("1"));
    EXPECT_TRUE(f->Text2->text().isEmpty() && f->Text4->text().isEmpty() && f->Text50->text().isEmpty());
}

TEST_F(AddressBookWindow, AnsweringNoKeepsTheStoreAndStillReloadsAndClears)
{
    FriendForm* f = open();
    registerEntry(f, QStringLiteral("一郎"), QStringLiteral("ichiro@x.jp"));
    registerEntry(f, QStringLiteral("二郎"), QStringLiteral("jiro@x.jp"));
    const QByteArray before = dir.read(kStore);
    f->Text50->setText(QStringLiteral("名刺"));
    clickRow(f->MailListView, 1);
    // Answering No leaves the file as it was, but the list is still reloaded and every box
    // cleared.
    desktop.answers = {msgbox::Answer::No};
    QTest::mouseClick(f->Command4, Qt::LeftButton);
    EXPECT_EQ(dir.read(kStore), before);
    EXPECT_EQ(f->MailListView->topLevelItemCount(), 2);
    EXPECT_EQ(f->Label7->text(), QStringLiteral(" "));
    EXPECT_TRUE(f->Text2->text().isEmpty() && f->Text4->text().isEmpty() && f->Text50->text().isEmpty());
}

TEST_F(AddressBookWindow, DeleteWithoutSelectionOrAddressSaysNothingIsSelected)
{
    FriendForm* f = open();
    registerEntry(f, QStringLiteral("一郎"), QStringLiteral("ichiro@x.jp"));
    f->MailListView->clearSelection();
    // Both clicks fail a different check and must give the same box, titled with the application's
    // title; the store keeps its one record.
    QTest::mouseClick(f->Command4, Qt::LeftButton);  // address filled, no row selected
    clickRow(f->MailListView, 0);
    f->Text4->clear();
    QTest::mouseClick(f->Command4, Qt::LeftButton);  // row selected, address empty
    ASSERT_EQ(desktop.boxes.size(), 2u);
    for (const RecordedBox& b : desktop.boxes) {
        EXPECT_EQ(b.text, QStringLiteral("データが選択されていません"));
        EXPECT_EQ(b.title, Desktop::applicationTitle());
    }
    EXPECT_EQ(dir.read(kStore).size(), 184);
}

TEST_F(AddressBookWindow, NameCardWrapsTheTrimmedAddressEachTime)
{
    FriendForm* f = open();
    f->Text50->setText(QStringLiteral("日本太郎"));
    f->Text4->setText(QStringLiteral(" taro@example.jp "));
    QTest::mouseClick(f->Command38, Qt::LeftButton);
    // The trimmed address is wrapped as name<address>, and a second click wraps the result again;
    // nothing is written to the store.
    EXPECT_EQ(f->Text4->text(), QStringLiteral("日本太郎<taro@example.jp>"));
    QTest::mouseClick(f->Command38, Qt::LeftButton);
    EXPECT_EQ(f->Text4->text(), QStringLiteral("日本太郎<日本太郎<taro@example.jp>>"));
    EXPECT_TRUE(desktop.boxes.empty());
    EXPECT_EQ(dir.read(kStore).size(), 0);  // stored only by "登録"

    f->Text4->clear();
    // An empty address and then an empty name each give their own box, and the address is left as
    // it was.
    QTest::mouseClick(f->Command38, Qt::LeftButton);
    f->Text4->setText(QStringLiteral("a@x.jp"));
    f->Text50->clear();
    QTest::mouseClick(f->Command38, Qt::LeftButton);
    ASSERT_EQ(desktop.boxes.size(), 2u);
    EXPECT_EQ(desktop.boxes[0].text, QStringLiteral("メールアドレスが入力されていません"));
    EXPECT_EQ(desktop.boxes[1].text, QStringLiteral("名詞が入力されていません"));
    EXPECT_EQ(f->Text4->text(), QStringLiteral("a@x.jp"));
}

TEST_F(AddressBookWindow, HelpBoxFollowsTheMainSwitchAndTheMouse)
{
    auto main = startMainForm();
    // The help box's top in twips depends on the main window's Check1: -4000 when unchecked, 3240
    // when checked.
    for (auto [state, top] : {std::pair{Qt::Unchecked, -4000}, std::pair{Qt::Checked, 3240}}) {
        main->Check1->setCheckState(state);
        FriendForm* f = open();
        EXPECT_EQ(twipsgeometry::rect(f->Text5).top, top);
        // Entering a button shows its help text; entering the form itself hides the box.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(f->Command4, &enter);
        EXPECT_TRUE(f->Text5->isVisible());
        EXPECT_EQ(f->Text5->toPlainText(), QStringLiteral("不要になったメールアドレスを削除します。"));
        QApplication::sendEvent(f->Command38, &enter);
        EXPECT_TRUE(f->Text5->toPlainText().startsWith(QStringLiteral("名詞の挿入を行います。")));
        EXPECT_TRUE(f->Text5->toPlainText().endsWith(QStringLiteral("\n\n必要なければ挿入する必要はありません。")));
        QApplication::sendEvent(f, &enter);
        EXPECT_FALSE(f->Text5->isVisible());
        // Closed and events processed so the next pass opens the window again and its position is
        // read anew.
        f->close();
        QApplication::processEvents();
    }
}

TEST_F(AddressBookWindow, PrefilledAddressSurvivesTheLoadAndMainButtonOpensTheWindow)
{
    auto main = startMainForm();
    FriendForm* f = windows.get<FriendForm>();
    f->Text4->setText(QStringLiteral("sender@example.jp"));
    // Text set before the main window's Command5 opens the window must survive the load, and the
    // same instance is shown.
    QTest::mouseClick(main->Command5, Qt::LeftButton);
    EXPECT_EQ(windows.existing<FriendForm>(), f);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->Text4->text(), QStringLiteral("sender@example.jp"));
}

TEST_F(AddressBookWindow, TruncatedStoreIsRepairedWithAMessageAndKeepsItsEntries)
{
    // A record followed by 4 stray bytes: opening reports the cut, pads the file to two full
    // records of 368 bytes and shows the stray bytes as the second entry's name.
    dir.write(kStore, record(QStringLiteral("一郎"), QStringLiteral("ichiro@x.jp")) + QByteArray("half"));
    FriendForm* f = open();
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_TRUE(desktop.boxes[0].text.contains(QStringLiteral("途中で切れていました")));
    EXPECT_EQ(f->MailListView->topLevelItemCount(), 2);
    EXPECT_EQ(dir.read(kStore).size(), 368);
    EXPECT_EQ(TrimSpaces(f->MailListView->topLevelItem(1)->text(1)), QStringLiteral("half"));
}

} // namespace
