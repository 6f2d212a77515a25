/*
 * Exercises the received-mail viewer form through the shared fixture: its twips layout at fixed
 * and real window sizes, the list columns and the help box, loading records from the store, and
 * showing a record on a click or a key move. Most tests fill the store with addRecords, open the
 * form through viewerloading::load or the window registry, then drive it with mouse and key
 * events. Message boxes, clipboard text and dialog answers go through the fixture's desktop, so
 * each test reads back what the user would have seen. The main window's count box and the list
 * header's drawing mode are checked too, since the form mirrors into them.
 */
#include "ViewerFixture.h"
#include "MailRecordStore.h"
#include "ShiftJis.h"
#include "TwipsGeometry.h"
#include "ViewerLoading.h"
#include "ListHeaderView.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include <cmath>

namespace {

using Viewer = ViewerFixture;

TEST_F(Viewer, LayoutPassOfA9000By7000Window)
{
    TyakuForm* v = windows.get<TyakuForm>();
    // With a 9000 by 7000 twip window, not maximised, the list takes 99% of the width (8910) and
    // 25% of the height (1750).
    v->layoutPass(9000, 7000, false);
    using twipsgeometry::rect;
    EXPECT_EQ(rect(v->MailListView).width, 8910);
    EXPECT_EQ(rect(v->MailListView).height, 1750);
    for (QLineEdit* t : {v->Text7, v->Text8, v->Text9})
        EXPECT_EQ(rect(t).top, 2690);
    // The three detail fields split the width 50/30/20, giving 4500, 2700 and 1800 twips, each
    // placed right after the one before it.
    EXPECT_EQ(rect(v->Text7).width, 4500);
    EXPECT_EQ(rect(v->Text8).width, 2700);
    EXPECT_EQ(rect(v->Text9).width, 1800);
    EXPECT_EQ(rect(v->Text7).left, 5); // the body's left (20) less 15
    // 4505 is Text7's left of 5 plus its width of 4500; 7205 then adds Text8's 2700.
    EXPECT_EQ(rect(v->Text8).left, 4505);
    EXPECT_EQ(rect(v->Text9).left, 7205);
    EXPECT_EQ(rect(v->rtfEd).top, 3050);
    EXPECT_EQ(rect(v->rtfEd).height, 3255);
    EXPECT_EQ(rect(v->Command1).left, 1880);
    // Command1 sits 80 twips below the status bar's top, and Text6 starts 3380 twips to the right
    // of Command1.
    EXPECT_EQ(rect(v->Command1).top, rect(v->StatusBar1).top + 80);
    EXPECT_EQ(rect(v->Text6).left, 1880 + 3380);
    // Maximised, the copy row sits by the window's lower edge.
    v->layoutPass(9000, 7000, true);
    EXPECT_EQ(rect(v->Text6).top, 6000);
    // Command1 stays 20 twips below Text6's top in the maximised layout as well.
    EXPECT_EQ(rect(v->Command1).top, 6020);
}

TEST_F(Viewer, ColumnsFollowTheListWidthAndTheHelpBoxTheSwitch)
{
    TyakuForm v(context);
    // The list is sized before Form_Load because the column widths come from its width: 8000 gives
    // half (4000) to the subject and a quarter (2000) to each of the other two columns.
    twipsgeometry::resize(v.MailListView, 8000, 2000);
    v.Form_Load();
    EXPECT_EQ(v.MailListView->property("columnTwips").toList(), (QVariantList{4000, 2000, 2000}));
    EXPECT_EQ(v.MailListView->headerItem()->text(0), QStringLiteral("Subject"));
    EXPECT_EQ(v.MailListView->headerItem()->text(2), QStringLiteral("Date"));
    EXPECT_EQ(twipsgeometry::rect(v.Text4).top, -4000); // the description switch is off

    // The switch is read at Form_Load, so a second form, made after checking it, is needed to see
    // the help box placed at 3600.
    main->Check1->setChecked(true);
    TyakuForm shown(context);
    shown.Form_Load();
    EXPECT_EQ(twipsgeometry::rect(shown.Text4).top, 3600);
    EXPECT_TRUE(desktop.boxes.empty()); // no editor file chosen yet: nothing to load, no error
}

TEST_F(Viewer, LoadingListsEveryRecordInStoreOrder)
{
    // The last subject carries two trailing blanks, which the later checks follow through the row,
    // the detail field and the body.
    addRecords({QStringLiteral("一通目"), QStringLiteral("second"), QStringLiteral("三通目  ")});
    desktop.clipboard = QStringLiteral("the user's own text");
    // Command6 on the main window opens the viewer in received-mail mode, so the test then looks
    // for a form that already exists.
    QTest::mouseClick(main->Command6, Qt::LeftButton);
    TyakuForm* v = windows.existing<TyakuForm>();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->windowTitle(), QStringLiteral("着信履歴"));
    EXPECT_EQ(state.listMode, ListMode::ReceivedMail);
    EXPECT_EQ(v->MailListView->palette().color(QPalette::Base), QColor(210, 250, 250));
    ASSERT_EQ(v->MailListView->topLevelItemCount(), 3);
    EXPECT_EQ(v->MailListView->topLevelItem(0)->text(0).trimmed(), QStringLiteral("一通目"));
    EXPECT_EQ(v->MailListView->topLevelItem(1)->text(1).trimmed(), QStringLiteral("second@example.jp"));
    // Columns as stored: the trailing blanks of the field stay in the row, not in the detail.
    EXPECT_TRUE(v->MailListView->topLevelItem(2)->text(0).startsWith(QStringLiteral("三通目  ")));
    // The subject is stored in a padded field: three two-byte characters take 6 bytes and 94
    // blanks fill the rest, so the row's text is 97 characters long.
    EXPECT_EQ(v->MailListView->topLevelItem(2)->text(0).size(), 3 + 94); // 6 bytes of text, 94 blanks
    // The load ends by showing the last record, and Text7 holds its subject with the field's
    // blanks trimmed.
    EXPECT_EQ(v->Text7->text(), QStringLiteral("三通目"));
    EXPECT_EQ(v->Text2->text(), QStringLiteral("3"));
    EXPECT_EQ(main->Text4->text(), QStringLiteral("3"));
    // The body loses its outer blanks and has CRLF turned into a line feed, while the blanks
    // inside it stay; the same text replaces the clipboard.
    EXPECT_EQ(v->rtfEd->toPlainText(), QStringLiteral("body of 三通目  \nline 2"));
    EXPECT_EQ(desktop.clipboard, QStringLiteral("body of 三通目  \nline 2"));
    // currentMailRecord holds the raw field, so both nulls and blanks are trimmed before
    // comparing.
    EXPECT_EQ(TrimSpaces(TrimNull(state.currentMailRecord.subject())), QStringLiteral("三通目"));
}

TEST_F(Viewer, LoadingAnEmptyStoreLeavesTheClipboardAlone)
{
    // The clipboard is preset so the test can see that a load with no record leaves it untouched.
    desktop.clipboard = QStringLiteral("mine");
    viewerloading::load(context);
    TyakuForm* v = windows.existing<TyakuForm>();
    EXPECT_EQ(v->MailListView->topLevelItemCount(), 0);
    EXPECT_EQ(v->Text2->text(), QStringLiteral("0"));
    EXPECT_EQ(main->Text4->text(), QStringLiteral("0"));
    EXPECT_EQ(desktop.clipboard, QStringLiteral("mine"));
    // A click on an empty list says there is nothing to select.
    v->MailListView_Click();
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(desktop.boxes[0].text, QStringLiteral("選択するデータがありません。"));
    // Even with nothing to select, the click sets Text5 to "1".
    EXPECT_EQ(v->Text5->text(), QStringLiteral("1"));
}

TEST_F(Viewer, ClickingTheThirdRowShowsRecordThree)
{
    addRecords({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    viewerloading::load(context);
    TyakuForm* v = windows.existing<TyakuForm>();
    v->show();
    // Row index 2 is the third record, "c"; clickRow clicks the centre of that row in the list's
    // viewport.
    clickRow(v, 2);
    EXPECT_EQ(v->Text5->text(), QStringLiteral("1"));
    EXPECT_EQ(v->Text7->text(), QStringLiteral("c"));
    EXPECT_EQ(v->Text8->text(), QStringLiteral("c@example.jp"));
    EXPECT_EQ(v->Text9->text(), QStringLiteral("date c"));
    EXPECT_EQ(v->rtfEd->toPlainText(), QStringLiteral("body of c\nline 2"));
    EXPECT_EQ(desktop.clipboard, QStringLiteral("body of c\nline 2"));
    EXPECT_EQ(TrimSpaces(state.currentMailRecord.subject()), QStringLiteral("c"));
}

TEST_F(Viewer, CopyPreviewAndHelpTextsFollowTheMouse)
{
    addRecords({QStringLiteral("件名")});
    viewerloading::load(context);
    TyakuForm* v = windows.existing<TyakuForm>();
    // hover sends one mouse move at (3, 3) straight to the widget, with no button held.
    hover(v->Command3);
    EXPECT_FALSE(v->Text4->isHidden());
    EXPECT_EQ(v->Text4->toPlainText(),
              QStringLiteral("受信したメールを１件ずつ削除します。リストでメールを選択（クリック）してから実行して下さい。"));
    hover(v->Text8);
    // Hovering a detail field copies its text into the Text6 preview and gives Command1 a colour
    // per field: blue for Text8, yellow for Text7, white for Text9.
    EXPECT_EQ(v->Text6->text(), QStringLiteral("件名@example.jp"));
    EXPECT_EQ(TyakuForm::backColor(v->Command1), QColor(0, 0, 255));
    hover(v->Text7);
    EXPECT_EQ(TyakuForm::backColor(v->Command1), QColor(255, 255, 0));
    hover(v->Text9);
    EXPECT_EQ(TyakuForm::backColor(v->Command1), QColor(255, 255, 255));
    hover(v->MailListView->viewport());
    // Moving onto the list's viewport turns Command1 grey and hides and empties the help box, but
    // leaves the preview as the last field set it.
    EXPECT_EQ(TyakuForm::backColor(v->Command1), QColor(128, 128, 128));
    EXPECT_TRUE(v->Text4->isHidden());
    EXPECT_EQ(v->Text4->toPlainText(), QString());
    EXPECT_EQ(v->Text6->text(), QStringLiteral("date 件名")); // the preview keeps its text
    hover(v->Command6);
    hover(v->rtfEd->viewport());
    // Over the body pane the help box is hidden too, but unlike over the list it keeps the text
    // that the Command6 hover put in it.
    EXPECT_TRUE(v->Text4->isHidden());
    EXPECT_EQ(v->Text4->toPlainText(), QStringLiteral("受信したメール全件削除します。")); // hidden, kept
}

TEST_F(Viewer, CountIsMirroredToTheMainWindow)
{
    TyakuForm* v = windows.get<TyakuForm>();
    // Setting the viewer's count text is all it takes; nothing else is called before the main
    // window's box shows the same value.
    v->Text2->setText(QStringLiteral("5"));
    EXPECT_EQ(main->Text4->text(), QStringLiteral("5"));
}

TEST_F(Viewer, AnUnreadableEditorFileAsksAgainOrGoesOn)
{
    // missing.txt is never written, so reading it fails while the form loads.
    state.editorFile = dir.file(QStringLiteral("missing.txt"));
    // The answers are used in order: OK retries the load, which fails again, and then Cancel stops
    // retrying and lets the form open.
    desktop.answers = {msgbox::Answer::Ok, msgbox::Answer::Cancel};
    TyakuForm* v = windows.get<TyakuForm>();
    ASSERT_EQ(desktop.boxes.size(), 2u); // OK tried again, Cancel went on
    // The box carries no text; only its title names the step that failed.
    EXPECT_EQ(desktop.boxes[0].text, QString());
    EXPECT_EQ(desktop.boxes[0].title, QStringLiteral("個性メール  Form_LoadError"));
    EXPECT_EQ(desktop.boxes[0].buttons, msgbox::Buttons::OkCancel);
    EXPECT_EQ(desktop.boxes[0].icon, msgbox::Icon::Exclamation);
    EXPECT_FALSE(v->rtfEd->isHidden());

    // A readable editor file is loaded into the body pane as text.
    windows.unload<TyakuForm>();
    dir.write(QStringLiteral("memo.txt"), "\x83\x81\x83\x82\r\n");
    state.editorFile = dir.file(QStringLiteral("memo.txt"));
    // editorModified is set beforehand so the test can see that loading the file clears it.
    state.editorModified = true;
    TyakuForm* again = windows.get<TyakuForm>();
    // The expected text is written with CRLF and then turned into a line feed, which is how
    // toPlainText returns line breaks.
    EXPECT_EQ(again->rtfEd->toPlainText(), QStringLiteral("メモ\r\n").replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_FALSE(state.editorModified);
}

TEST_F(Viewer, ClosingTheMainWindowPutsTheViewersHeaderBack)
{
    viewerloading::load(context);
    // A QPointer is used because closing the main window may delete the viewer.
    QPointer<TyakuForm> v = windows.existing<TyakuForm>();
    auto* header = qobject_cast<ListHeaderView*>(v->MailListView->header());
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->customDrawn());
    // Calling the main window's Form_QueryUnload is what takes the viewer's header out of its
    // custom-drawn mode.
    main->Form_QueryUnload();
    EXPECT_FALSE(header->customDrawn());
}

// The list, its highlight and the shown message stay in step: the keyboard moves the
// highlight and the message with it, and a click shows its row once.
TEST_F(Viewer, KeyboardMovesInTheListShowTheHighlightedMessage)
{
    addRecords({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    viewerloading::load(context);
    TyakuForm* v = windows.existing<TyakuForm>();
    // The key and mouse events need a window that is on screen, so the test waits until it is
    // exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v));
    clickRow(v, 0);
    EXPECT_EQ(v->Text7->text(), QStringLiteral("a"));
    EXPECT_EQ(desktop.clipboardClears, 2); // the loading, then the click: shown once
    const struct {
        Qt::Key key;
        const char* subject;
    } moves[] = {{Qt::Key_Down, "b"}, {Qt::Key_End, "d"}, {Qt::Key_Up, "c"}, {Qt::Key_Home, "a"}};
    for (const auto& m : moves) {
        QTest::keyClick(v->MailListView, m.key);
        const QString subject = QString::fromLatin1(m.subject);
        // The expected row comes from the subject's letter: 'a' is row 0, so End's "d" is row 3.
        EXPECT_EQ(v->MailListView->currentItem(), v->MailListView->topLevelItem(subject[0].unicode() - u'a'));
        EXPECT_EQ(v->Text7->text(), subject);
        EXPECT_EQ(v->rtfEd->toPlainText(), QStringLiteral("body of %1\nline 2").arg(subject));
        EXPECT_EQ(TrimSpaces(state.currentMailRecord.subject()), subject);
    }
    // No message box is shown during any of the moves.
    EXPECT_TRUE(desktop.boxes.empty());
}

TEST_F(Viewer, AClickInAnEmptyListSaysThereIsNothingToSelect)
{
    viewerloading::load(context);
    TyakuForm* v = windows.existing<TyakuForm>();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v));
    // The point (20, 20) lies inside the viewport, where the empty list has no row.
    QTest::mouseClick(v->MailListView->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(desktop.boxes[0].text, QStringLiteral("選択するデータがありません。"));
    EXPECT_EQ(desktop.boxes[0].title, QStringLiteral("個性メール"));
    EXPECT_EQ(v->Text5->text(), QStringLiteral("1"));
}

// The layout pass takes the window's outer size, as its proportions were designed for; the
// detail fields show the beginning of what they hold.
TEST_F(Viewer, LayoutFollowsTheOuterSizeAndDetailsShowTheirBeginning)
{
    ReceivedMailStore(dir.path())
        .append(MailRecord::fromTexts(QStringLiteral("件名"), QStringLiteral("sender@example.jp"),
                                      QStringLiteral("Sat, 12 Dec 2026 10:00:00 +0900 (Japan Standard Time)"),
                                      QStringLiteral("本文")));
    viewerloading::load(context);
    TyakuForm* v = windows.existing<TyakuForm>();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v));
    v->resize(720, 540);
    QCoreApplication::processEvents();
    // The frame geometry is used because the layout works from the window's outer size, frame
    // included.
    const QSize outer = v->frameGeometry().size();
    const int W = twips::fromPixels(outer.width()), H = twips::fromPixels(outer.height());
    // nearbyint rounds to the nearest twip; for example, an outer width of 10800 twips gives a
    // list width of 10692.
    EXPECT_EQ(twipsgeometry::rect(v->MailListView).width, int(std::nearbyint(W * 0.99)));
    EXPECT_EQ(twipsgeometry::rect(v->MailListView).height, int(std::nearbyint(H * 0.25)));
    // The bottom bar stays along the lower edge of the window's inside.
    EXPECT_EQ(v->StatusBar1->geometry().bottom(), v->height() - 1);
    // A cursor at 0 keeps the start of a long value, such as the date, in view.
    for (QLineEdit* detail : {v->Text7, v->Text8, v->Text9})
        EXPECT_EQ(detail->cursorPosition(), 0) << detail->objectName().toStdString();
}

} // namespace
