// The picker window with the real message windows: what it inserts where, what it leaves on
// the clipboard, and what the collection file holds after it closes.
#include "AppFixture.h"

#include "KaoForm.h"
#include "ShiftJis.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

namespace {

// The path is relative to the temporary program folder, and the file is stored in Shift JIS.
const QString kFile = QStringLiteral("顔文字データ/Kao1.txt");

class FacePicker : public AppFixture {
protected:
    // Makes the folder first, because the writer does not create it, then stores the text encoded
    // as Shift JIS.
    void collection(const QString& text) const
    {
        QDir().mkpath(dir.file(QStringLiteral("顔文字データ")));
        dir.write(kFile, sjis::fromUnicode(text));
    }
    // Clicks the window's picker button and returns the picker that opened. EXPECT_NE is used here
    // because gtest allows ASSERT_* only in functions that return void.
    KaoForm* openFrom(QPushButton* command8)
    {
        QTest::mouseClick(command8, Qt::LeftButton);
        KaoForm* picker = windows.existing<KaoForm>();
        EXPECT_NE(picker, nullptr);
        return picker;
    }
    // Marks the first occurrence of `text` in the collection, as the mouse does.
    static void mark(KaoForm* picker, const QString& text)
    {
        // The offset comes from the plain text, which matches cursor positions, so the selection
        // covers exactly the given text.
        const int at = picker->Kao1->toPlainText().indexOf(text);
        ASSERT_GE(at, 0);
        QTextCursor c = picker->Kao1->textCursor();
        c.setPosition(at);
        c.setPosition(at + text.size(), QTextCursor::KeepAnchor);
        picker->Kao1->setTextCursor(c);
    }
    // Delivers pending deferred deletes, so that a window closed with deleteLater is gone before
    // existing<>() is asked about it.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST_F(FacePicker, OpensTopmostWithTheCollectionAndItsTexts)
{
    collection(QStringLiteral("【喜び】\r\n(^o^)\r\n"));
    WriteForm* compose = windows.get<WriteForm>();
    KaoForm* picker = openFrom(compose->Command8);
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(desktop.topmost.contains(picker));
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->windowTitle(), QStringLiteral("絵・顔文字"));
    // The CR LF pairs in the file show as plain line ends in the editor.
    EXPECT_EQ(picker->Kao1->toPlainText(), QStringLiteral("【喜び】\n(^o^)\n"));
    EXPECT_EQ(picker->Command1->text(), QStringLiteral("挿入（新規作成）"));
    EXPECT_EQ(picker->Command2->text(), QStringLiteral("挿入（返事を書く）"));
    EXPECT_EQ(picker->Command3->text(), QStringLiteral("編集（貼付）"));
    EXPECT_EQ(picker->Label3->text(),
              QStringLiteral("※名前他を編集すると自動で保存されます。新データの追加は編集　　　（貼付）で行います。"));
    // A readable file raises no message box; compare the broken-file test at the end.
    EXPECT_TRUE(desktop.boxes.empty());
}

TEST_F(FacePicker, InsertIntoNewMailTrimsPutsItAtTheCaretClosesAndSaves)
{
    collection(QStringLiteral("挨拶\r\n (^_^)/ \r\n十行目"));  // no final line end
    WriteForm* compose = windows.get<WriteForm>();
    compose->rtfEd->setPlainText(QStringLiteral("こんにちは。"));
    QTextCursor caret = compose->rtfEd->textCursor();
    // Position 3 puts the caret after "こんに".
    caret.setPosition(3);
    compose->rtfEd->setTextCursor(caret);

    KaoForm* picker = openFrom(compose->Command8);
    // The marked text includes the blanks on both sides, so the trimming can be seen.
    mark(picker, QStringLiteral(" (^_^)/ "));
    QTest::mouseClick(picker->Command1, Qt::LeftButton);
    settle();

    // Only the trimmed "(^_^)/" goes in, at the caret.
    EXPECT_EQ(compose->rtfEd->toPlainText(), QStringLiteral("こんに(^_^)/ちは。"));
    // The caret ends up after the six inserted characters.
    EXPECT_EQ(compose->rtfEd->textCursor().position(), 3 + 6);
    EXPECT_EQ(desktop.clipboard, QStringLiteral(" (^_^)/ "));  // blanks and all
    EXPECT_EQ(windows.existing<KaoForm>(), nullptr);
    // The file gains one CR LF at its end, and a second open and close adds nothing.
    const QByteArray once = sjis::fromUnicode(QStringLiteral("挨拶\r\n (^_^)/ \r\n十行目\r\n"));
    EXPECT_EQ(dir.read(kFile), once);
    // Opening and closing without an edit must leave the saved file exactly as it was.
    openFrom(compose->Command8)->close();
    settle();
    EXPECT_EQ(dir.read(kFile), once);
}

TEST_F(FacePicker, InsertIntoReplyCreatesTheReplyWindowOrReplacesItsSelection)
{
    collection(QStringLiteral("(*^_^*)\r\n(T_T)\r\n"));
    WriteForm* compose = windows.get<WriteForm>();
    // The reply window must not exist yet for the first half of this test to mean anything.
    ASSERT_EQ(windows.existing<BackForm>(), nullptr);

    // No reply window yet: it is made, loaded, and gets the text in its body.
    KaoForm* picker = openFrom(compose->Command8);
    mark(picker, QStringLiteral("(*^_^*)"));
    QTest::mouseClick(picker->Command2, Qt::LeftButton);
    settle();
    BackForm* reply = windows.existing<BackForm>();
    ASSERT_NE(reply, nullptr);
    EXPECT_TRUE(reply->isVisible());
    EXPECT_TRUE(desktop.topmost.contains(reply));  // its load step ran
    EXPECT_EQ(reply->BodyText->toPlainText(), QStringLiteral("(*^_^*)"));
    // The compose window that opened the picker is left untouched.
    EXPECT_TRUE(compose->rtfEd->toPlainText().isEmpty());

    // An existing reply window: the marked part of its body is replaced.
    reply->BodyText->setPlainText(QStringLiteral("では XX また"));
    QTextCursor sel = reply->BodyText->textCursor();
    // In "では XX また", positions 3 to 5 select "XX".
    sel.setPosition(3);
    sel.setPosition(5, QTextCursor::KeepAnchor);
    reply->BodyText->setTextCursor(sel);
    // This time the picker is opened from the reply window's own button.
    picker = openFrom(reply->Command8);
    mark(picker, QStringLiteral("(T_T)"));
    QTest::mouseClick(picker->Command2, Qt::LeftButton);
    settle();
    // The existing reply window is reused, not a second one made.
    EXPECT_EQ(windows.existing<BackForm>(), reply);
    EXPECT_EQ(reply->BodyText->toPlainText(), QStringLiteral("では (T_T) また"));
}

TEST_F(FacePicker, NothingMarkedInsertsNothingButStillClosesAndClearsTheClipboard)
{
    collection(QStringLiteral("(^o^)\r\n"));
    WriteForm* compose = windows.get<WriteForm>();
    compose->rtfEd->setPlainText(QStringLiteral("本文"));
    // The clipboard is filled in advance so that the test can see it emptied, not just left alone.
    desktop.clipboard = QStringLiteral("前の内容");
    KaoForm* picker = openFrom(compose->Command8);
    QTest::mouseClick(picker->Command1, Qt::LeftButton);
    settle();
    EXPECT_EQ(compose->rtfEd->toPlainText(), QStringLiteral("本文"));
    EXPECT_TRUE(desktop.clipboard.isEmpty());
    EXPECT_EQ(windows.existing<KaoForm>(), nullptr);
}

TEST_F(FacePicker, PasteAddsTheClipboardAtTheCaretAndClosingKeepsIt)
{
    collection(QStringLiteral("(^o^)\r\n"));
    KaoForm* picker = openFrom(windows.get<WriteForm>()->Command8);
    QTextCursor end = picker->Kao1->textCursor();
    end.movePosition(QTextCursor::End);
    // The caret sits at the very end, after the collection's last line end.
    picker->Kao1->setTextCursor(end);
    // The clipboard text has blanks at both ends and a CR LF inside.
    desktop.clipboard = QStringLiteral("  (ΦωΦ)\r\n(=^・^=)  ");
    QTest::mouseClick(picker->Command3, Qt::LeftButton);
    // The paste trims the blanks, turns CR LF into a line end, and lands after "(^o^)\n" without
    // adding a line.
    EXPECT_EQ(picker->Kao1->toPlainText(), QStringLiteral("(^o^)\n(ΦωΦ)\n(=^・^=)"));
    picker->close();
    settle();
    // On close the text is saved with CR LF line ends and a final CR LF.
    EXPECT_EQ(dir.read(kFile), sjis::fromUnicode(QStringLiteral("(^o^)\r\n(ΦωΦ)\r\n(=^・^=)\r\n")));
}

TEST_F(FacePicker, MissingFolderIsMadeAndABrokenFileIsNeverOverwritten)
{
    // No collection file or folder exists here, so the picker opens empty.
    WriteForm* compose = windows.get<WriteForm>();
    KaoForm* picker = openFrom(compose->Command8);
    EXPECT_TRUE(picker->Kao1->toPlainText().isEmpty());
    picker->Kao1->setPlainText(QStringLiteral("(^_^)v"));
    picker->close();
    settle();
    // Closing made the missing folder and saved the file. The text is ASCII, so the Shift JIS
    // bytes equal the plain ones.
    EXPECT_EQ(dir.read(kFile), QByteArray("(^_^)v\r\n"));

    // The 8 bytes are 5 + 2 + 1: the last one leaves a Shift JIS character unfinished, which makes
    // the file unreadable.
    const QByteArray broken("(^o^)\r\n\x82", 8);
    dir.write(kFile, broken);
    picker = openFrom(compose->Command8);
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_TRUE(desktop.boxes[0].text.contains(QStringLiteral("保存しません")));
    // The collection turns read-only, so nothing can be edited and later saved over the file.
    EXPECT_TRUE(picker->Kao1->isReadOnly());
    mark(picker, QStringLiteral("(^o^)"));
    QTest::mouseClick(picker->Command1, Qt::LeftButton);  // inserting still works
    settle();
    EXPECT_EQ(compose->rtfEd->toPlainText(), QStringLiteral("(^o^)"));
    // After closing, the broken file is still exactly as it was written.
    EXPECT_EQ(dir.read(kFile), broken);
}

} // namespace
