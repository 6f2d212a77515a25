/*
 * Drives the reply window BackForm through the shared AppFixture. Each test takes the form from
 * the fixture's `windows` registry, works its child controls directly or by simulated clicks, and
 * reads results from the fixture's `desktop` (topmost windows, clipboard, message boxes) and
 * `state` (the current mail record). The tests cover the form's look after load, pasting the
 * clipboard above the last read body, the rich-text body round trip, the twips layout after a
 * resize, closing with the cancel button, and the IME pad following the control that has the
 * focus.
 */
#include "AppFixture.h"

#include "ImePad.h"
#include "RichText.h"
#include "TwipsGeometry.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

namespace {

class ReplyWindow : public AppFixture {
protected:
    // Showing the form runs its load-time setup, so a test that must change a field before the
    // load, like the first one, calls get and show itself instead.
    BackForm* open()
    {
        BackForm* f = windows.get<BackForm>();
        f->show();
        return f;
    }
};

TEST_F(ReplyWindow, LoadMakesItTopmostWithThePanelsHiddenAndTheFieldsUntouched)
{
    BackForm* f = windows.get<BackForm>();
    // Set before show, so the check on the subject below proves the load leaves the field as it
    // was.
    f->SubjectText->setText(QStringLiteral("Re:  Hello"));
    f->show();
    EXPECT_TRUE(desktop.topmost.contains(f));
    EXPECT_EQ(f->windowTitle(), QStringLiteral("返事を書く"));
    EXPECT_FALSE(f->Picture7->isVisible());
    EXPECT_FALSE(f->List2->isVisible());
    EXPECT_EQ(f->SubjectText->text(), QStringLiteral("Re:  Hello"));
    EXPECT_EQ(f->Command2->text(), QStringLiteral("    送信"));
    EXPECT_EQ(f->Command3->text(), QStringLiteral("     送信中止"));
    EXPECT_FALSE(f->Check1->isChecked());
}

TEST_F(ReplyWindow, PasteIntoBodyPutsTheClipboardAboveTheLastReadBody)
{
    BackForm* f = open();
    // The current record's body is what the paste puts under the clipboard text, and the field's
    // earlier content "replaced" is dropped.
    state.currentMailRecord = MailRecord::fromTexts({}, {}, {}, QStringLiteral("abc"));
    desktop.clipboard = QStringLiteral("OK");
    f->BodyText->setPlainText(QStringLiteral("replaced"));
    QTest::mouseClick(f->Command4, Qt::LeftButton);
    // The widget holds plain LF line ends, while the clipboard is cleared once and then holds the
    // same text as RTF with CR LF line ends.
    EXPECT_EQ(f->BodyText->toPlainText(), QStringLiteral("OK\n\n\n\nabc"));
    EXPECT_EQ(desktop.clipboardClears, 1);
    ASSERT_TRUE(richtext::isRtf(desktop.clipboard));
    EXPECT_EQ(richtext::fromRtf(desktop.clipboard).text, QStringLiteral("OK\r\n\r\n\r\n\r\nabc"));
}

TEST_F(ReplyWindow, BodyKeepsTheWholePaneFormattingOfItsRichTextForm)
{
    BackForm* f = open();
    // The three flags apply to the whole pane: the second and fourth show as bold and underline on
    // the widget font, and bodyRtf hands all three back unchanged.
    f->setBodyRtf(richtext::toRtf({QStringLiteral("受信した本文\r\n二行目"), true, false, true}));
    EXPECT_EQ(f->BodyText->toPlainText(), QStringLiteral("受信した本文\n二行目"));
    EXPECT_TRUE(f->BodyText->font().bold());
    EXPECT_TRUE(f->BodyText->font().underline());
    EXPECT_EQ(richtext::fromRtf(f->bodyRtf()),
              (richtext::Document{QStringLiteral("受信した本文\r\n二行目"), true, false, true}));
}

TEST_F(ReplyWindow, ResizingLaysOutBodyFieldsAndDraftsList)
{
    BackForm* f = open();
    // The layout follows the window's outer size, frame included.
    twipsgeometry::setOuterSize(f, 10000, 8000);
    QApplication::processEvents();
    ASSERT_EQ(twipsgeometry::outerSize(f).width, 10000);
    EXPECT_EQ(twipsgeometry::rect(f->BodyText).width, 7800);
    EXPECT_EQ(twipsgeometry::rect(f->BodyText).height, 5600);
    EXPECT_EQ(twipsgeometry::rect(f->List1).left, 7850);
    EXPECT_EQ(twipsgeometry::rect(f->ToText).width, 5000);
    EXPECT_EQ(twipsgeometry::rect(f->SubjectText).width, 5000);
    EXPECT_EQ(twipsgeometry::rect(f->AttachText).width, 3500);
    EXPECT_EQ(twipsgeometry::rect(f->AttachCommand).left, 4780);
    EXPECT_EQ(twipsgeometry::rect(f->Command9).left, 5560);
    EXPECT_EQ(twipsgeometry::rect(f->Command10).left, 6440);
}

TEST_F(ReplyWindow, CancelClosesAndTheNextReplyIsAFreshWindow)
{
    BackForm* f = open();
    f->BodyText->setPlainText(QStringLiteral("書きかけ"));
    QTest::mouseClick(f->Command3, Qt::LeftButton);
    // The registry no longer holds the form, yet `f` is still read below to see that the unload
    // emptied its body.
    EXPECT_EQ(windows.existing<BackForm>(), nullptr);
    EXPECT_TRUE(f->BodyText->toPlainText().isEmpty());  // the unload empties the body
    // Pending events from the close run before the next open, so the check on Picture7 sees a form
    // loaded afresh.
    QApplication::processEvents();
    BackForm* again = open();
    EXPECT_TRUE(again->BodyText->toPlainText().isEmpty());
    EXPECT_FALSE(again->Picture7->isVisible());
}

TEST_F(ReplyWindow, ImePadInsertsAtTheCaretOfTheControlThatHadTheFocus)
{
    BackForm* f = open();
    // The window must really be active, because the pad takes its target from the control that has
    // the focus.
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    f->BodyText->setPlainText(QStringLiteral("前後"));
    f->BodyText->setFocus();
    QTextCursor c = f->BodyText->textCursor();
    // The caret goes between the two characters, so the pad's insert lands in the middle rather
    // than at the end.
    c.setPosition(1);
    f->BodyText->setTextCursor(c);
    QTest::mouseClick(f->Command12, Qt::LeftButton);
    ImePad* pad = ImePad::instance();
    ASSERT_NE(pad, nullptr);
    EXPECT_TRUE(pad->isVisible());
    EXPECT_EQ(pad->target(), f->BodyText);
    QPushButton* star = nullptr;
    for (QPushButton* b : pad->SymbolButtons)
        if (b->text() == QStringLiteral("★"))
            star = b;
    ASSERT_NE(star, nullptr);
    QTest::mouseClick(star, Qt::LeftButton);
    EXPECT_EQ(f->BodyText->toPlainText(), QStringLiteral("前★後"));

    // Moving the focus to another control retargets the same pad without reopening it, and no
    // message box appears.
    f->ToText->setFocus();
    f->ToText->setText(QStringLiteral("ab"));
    f->ToText->setCursorPosition(2);
    EXPECT_EQ(pad->target(), f->ToText);
    pad->insertText(QStringLiteral("〒"));
    EXPECT_EQ(f->ToText->text(), QStringLiteral("ab〒"));
    EXPECT_TRUE(desktop.boxes.empty());

    // Closing the reply window takes its pad along.
    QPointer<ImePad> watched(pad);
    f->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_TRUE(watched.isNull() || !watched->isVisible());
}

} // namespace
