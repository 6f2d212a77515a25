/*
 * Drives the compose window through its real widgets and checks what the user sees and what lands
 * on disk. The ComposeWindow fixture fills an address book store in the fixture's program
 * directory before a window is opened, then opens the window and waits for it to become active.
 * Clicks and key presses go through QTest, so the form's own handlers run. Message boxes the form
 * raises are recorded in desktop.boxes and answered in turn from desktop.answers.
 */
#include "AppFixture.h"

#include "AddressBookStore.h"
#include "ShiftJis.h"
#include "TwipsGeometry.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QToolBar>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QMouseEvent>
#include <QRadioButton>
#include <QRubberBand>
#include <QTest>
#include <QTextEdit>
#include <QThread>

namespace {

class ComposeWindow : public AppFixture {
protected:
    // Fetches the window from the registry, shows it and waits for it to become active, so later
    // steps that rely on focus changes work; a window that never activates fails the expectation
    // but is still returned.
    WriteForm* open()
    {
        WriteForm* f = windows.get<WriteForm>();
        f->show();
        f->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(f));
        return f;
    }
    // Must run before open(), since the window reads the store at load; entries are named 名前1, 名前2
    // and so on in order, and a failed ASSERT here only returns from this helper, not from the
    // calling test.
    void addressBook(const QStringList& addresses)
    {
        AddressBookStore store(dir.path());
        ASSERT_TRUE(store.open());
        int i = 0;
        for (const QString& a : addresses)
            ASSERT_GT(store.append(QStringLiteral("名前%1").arg(++i), a), 0);
    }
    // Clicks the centre of the row's visual rectangle in the viewport, so selection goes through
    // the same mouse path a user takes rather than through setCurrentRow.
    static void clickRow(QListWidget* list, int row)
    {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    }
    // Sends each character as its own key click with Key_unknown and the character as text, so the
    // widget receives typed input through key events rather than through setText.
    static void type(QWidget* w, const QString& text)
    {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::KeyAction::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
};

TEST_F(ComposeWindow, LoadMakesTheWindowTopmostWithEmptyFieldsAndTheOpeningLines)
{
    WriteForm* f = open();
    EXPECT_TRUE(desktop.topmost.contains(f));
    EXPECT_EQ(f->windowTitle(), QStringLiteral("新規作成"));
    EXPECT_EQ(twipsgeometry::clientSize(f).width, WriteForm::kSmallWidth);
    EXPECT_FALSE(f->Picture7->isVisible());
    EXPECT_FALSE(f->List2->isVisible());
    EXPECT_FALSE(f->Command2->isVisible());
    ASSERT_EQ(f->Combo1->count(), 8);
    EXPECT_EQ(f->Combo1->itemText(0), QStringLiteral("御社益々ご清祥の事とお慶び申し上げます。"));
    EXPECT_EQ(f->Combo1->itemText(7), QStringLiteral("こんにちわ。お変わりなく、お元気ですか？"));
    EXPECT_EQ(f->Command3->text(), QStringLiteral("    送信中止"));
    EXPECT_EQ(f->Command8->text(), QStringLiteral("　　絵・顔文字"));
    EXPECT_EQ(f->Text1->text(), QStringLiteral("0"));  // a missing store reads as empty
    QStringList keys, tips;
    // Separators are recorded as "|" and left out of the tooltips, so the two joins below pin both
    // the order of the actions and their grouping.
    for (QAction* a : f->tbToolBar->actions()) {
        keys << (a->isSeparator() ? QStringLiteral("|") : a->objectName());
        if (!a->isSeparator())
            tips << a->toolTip();
    }
    EXPECT_EQ(keys.join(u' '), QStringLiteral("New Open | Print | Cut Copy Paste | Bold Italic Underline"));
    EXPECT_EQ(tips.join(u' '), QStringLiteral("新規作成 開く 印刷 切り取り ｺﾋﾟｰ 貼り付け 太字 斜体 下線"));
    // Loading alone creates this data file in the MailData folder.
    EXPECT_TRUE(dir.exists(QStringLiteral("★MailData/Plmdata20.data")));
}

TEST_F(ComposeWindow, AddressPaneFillsTheToFieldFromTheClickedRow)
{
    const QString longAddress = QString(58, QChar(u'b')) + QStringLiteral("@example.jp");  // 70 characters
    addressBook({QStringLiteral("a@example.jp"), QStringLiteral("  ") + longAddress, QStringLiteral("c@example.jp")});
    WriteForm* f = open();
    ASSERT_EQ(f->List1->count(), 3);
    EXPECT_EQ(f->Text1->text(), QStringLiteral("3"));
    // Rows map to record numbers 1 to 3, followed by a 0 entry.
    EXPECT_EQ(f->rowTable, (QList<qint16>{1, 2, 3, 0}));
    EXPECT_EQ(f->List1->item(1)->text(), QStringLiteral("名前2").leftJustified(90 - 2, u' '));  // stored padding kept

    // A second press must leave the pane open without loading the rows again, as the unchanged
    // count and row table show.
    QTest::mouseClick(f->Command4, Qt::LeftButton);
    QTest::mouseClick(f->Command4, Qt::LeftButton);
    EXPECT_EQ(twipsgeometry::clientSize(f).width, WriteForm::kExtendedWidth);
    EXPECT_EQ(f->List1->count(), 3);
    EXPECT_EQ(f->rowTable, (QList<qint16>{1, 2, 3, 0}));
    EXPECT_EQ(state.listMode, ListMode::AddressBook);

    f->ToText->setText(QStringLiteral("old@example.jp"));
    clickRow(f->List1, 1);
    // The second entry was stored with two leading blanks, so its first 60 characters are those
    // blanks and 58 'b's; trimming leaves the 58 'b's, the domain is cut off, and the old To text
    // is replaced.
    EXPECT_EQ(f->ToText->text(), (QStringLiteral("  ") + longAddress).left(60).trimmed());
    EXPECT_EQ(f->ToText->text().size(), 58);
    EXPECT_EQ(f->Text2->text(), QStringLiteral("1"));
    EXPECT_TRUE(desktop.boxes.empty());

    // Command6 returns the window to its narrow width while the list keeps its rows.
    QTest::mouseClick(f->Command6, Qt::LeftButton);
    EXPECT_EQ(twipsgeometry::clientSize(f).width, WriteForm::kSmallWidth);
    EXPECT_EQ(f->List1->count(), 3);
}

TEST_F(ComposeWindow, ClickWithoutASelectedRowSaysSoAndKeepsTheToField)
{
    addressBook({QStringLiteral("a@example.jp")});
    WriteForm* f = open();
    QTest::mouseClick(f->Command4, Qt::LeftButton);
    f->ToText->setText(QStringLiteral("keep@example.jp"));
    // Five pixels above the bottom of the viewport lies below the only row, so the click selects
    // nothing.
    QTest::mouseClick(f->List1->viewport(), Qt::LeftButton, {}, QPoint(5, f->List1->viewport()->height() - 5));
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(desktop.boxes[0].text, QStringLiteral("データが選択されていません"));
    EXPECT_EQ(desktop.boxes[0].icon, msgbox::Icon::Exclamation);
    EXPECT_EQ(f->ToText->text(), QStringLiteral("keep@example.jp"));
}

TEST_F(ComposeWindow, OpeningLineReplacesTheBodyWhenTheComboLosesTheFocus)
{
    WriteForm* f = open();
    f->rtfEd->setPlainText(QStringLiteral("前の本文"));
    f->Combo1->setFocus();
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(f->Combo1, Qt::Key_Down); // the fourth line, chosen with the keyboard
    // Moving the focus to the body applies the chosen line, replacing the earlier text.
    f->rtfEd->setFocus();
    EXPECT_EQ(f->rtfEd->toPlainText(), QStringLiteral("いつもお世話になっております。"));

    // A line the user emptied empties the body.
    f->Combo1->setFocus();
    f->Combo1->lineEdit()->selectAll();
    QTest::keyClick(f->Combo1->lineEdit(), Qt::Key_Backspace);
    f->rtfEd->setFocus();
    EXPECT_EQ(f->rtfEd->toPlainText(), QString());

    f->Combo1->setFocus();
    // Typed text counts as a choice too, and leaving towards the To field applies it just as
    // leaving towards the body does.
    type(f->Combo1->lineEdit(), QStringLiteral("自分の挨拶"));
    f->ToText->setFocus();
    EXPECT_EQ(f->rtfEd->toPlainText(), QStringLiteral("自分の挨拶"));
}

// Passing through the box without choosing a line keeps the body the user wrote: tabbing in
// and out, or opening and closing the list, chooses nothing.
TEST_F(ComposeWindow, LeavingTheOpeningLinesWithoutChoosingKeepsTheBody)
{
    WriteForm* f = open();
    f->rtfEd->setPlainText(QStringLiteral("私の本文"));
    f->Combo1->setFocus();
    f->rtfEd->setFocus();
    EXPECT_EQ(f->rtfEd->toPlainText(), QStringLiteral("私の本文"));
    f->Combo1->setFocus();
    f->Combo1->showPopup();
    f->Combo1->hidePopup();
    f->ToText->setFocus();
    EXPECT_EQ(f->rtfEd->toPlainText(), QStringLiteral("私の本文"));

    // A chosen line replaces the body once; what is written after it survives the next pass.
    f->Combo1->setFocus();
    // With no line chosen yet, one Down picks the first line, which is why four presses gave the
    // fourth line above.
    QTest::keyClick(f->Combo1, Qt::Key_Down);
    f->rtfEd->setFocus();
    EXPECT_EQ(f->rtfEd->toPlainText(), WriteForm::openingLines().first());
    // Text added below the applied line must survive the next pass through the combo, so a line is
    // applied once and not on every focus loss.
    f->rtfEd->setPlainText(WriteForm::openingLines().first() + QStringLiteral("\n続きを書きました。"));
    f->Combo1->setFocus();
    f->rtfEd->setFocus();
    EXPECT_EQ(f->rtfEd->toPlainText(), WriteForm::openingLines().first() + QStringLiteral("\n続きを書きました。"));
}

TEST_F(ComposeWindow, PasteButtonsInsertTheTrimmedClipboardAtTheCaret)
{
    WriteForm* f = open();
    desktop.clipboard = QStringLiteral("  word  ");
    f->rtfEd->setPlainText(QStringLiteral("ab"));
    QTextCursor c = f->rtfEd->textCursor();
    c.setPosition(1);
    f->rtfEd->setTextCursor(c);
    // The clipboard "  word  " is trimmed to "word" and inserted at caret position 1 of "ab",
    // giving "awordb".
    QTest::mouseClick(f->Command5, Qt::LeftButton);
    EXPECT_EQ(f->rtfEd->toPlainText(), QStringLiteral("awordb"));
    f->ToText->setText(QStringLiteral("xy"));
    f->ToText->setCursorPosition(1);
    // Command7 does the same for the To field at its cursor position.
    QTest::mouseClick(f->Command7, Qt::LeftButton);
    EXPECT_EQ(f->ToText->text(), QStringLiteral("xwordy"));
}

TEST_F(ComposeWindow, PkepOnTheStatusLineOpensThePasteStrip)
{
    WriteForm* f = open();
    // Neither "pkep " with a trailing blank nor the shorter "pke" opens the strip: the height
    // stays at the design height and Command2 stays hidden.
    for (const QString& to : {QStringLiteral("pkep "), QStringLiteral("pke")}) {
        f->ToText->setText(to);
        QTest::mouseDClick(f->Label7, Qt::LeftButton);
        EXPECT_EQ(twipsgeometry::clientSize(f).height, WriteForm::kDesignHeight) << to.toStdString();
        EXPECT_FALSE(f->Command2->isVisible());
    }
    f->ToText->clear();
    f->ToText->setFocus();
    // Typed exactly as "pkep", a double-click on the status label grows the window to the strip
    // height and shows Command2.
    type(f->ToText, QStringLiteral("pkep"));
    QTest::mouseDClick(f->Label7, Qt::LeftButton);
    EXPECT_EQ(twipsgeometry::clientSize(f).height, WriteForm::kStripHeight);
    EXPECT_TRUE(f->Command2->isVisible());
    EXPECT_TRUE(f->Command2->isEnabled());
    desktop.clipboard = QStringLiteral(" kept as is ");
    // Unlike Command5 and Command7, Command2 copies the clipboard into Text4 without trimming it.
    QTest::mouseClick(f->Command2, Qt::LeftButton);
    EXPECT_EQ(f->Text4->text(), QStringLiteral(" kept as is "));
}

TEST_F(ComposeWindow, BulkSendChoiceAsksAndColoursTheFields)
{
    WriteForm* f = open();
    f->ToText->setText(QStringLiteral("a@example.jp"));
    desktop.answers = {msgbox::Answer::No};
    QTest::mouseClick(f->Option2, Qt::LeftButton);
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(desktop.boxes[0].text,
              QStringLiteral("アドレス帳に登録しているメールアドレスすべてに同様の件名、本文で送信します。\r\n\r\n"
                             "件名、本文入力完了後、送信ボタンをクリックして下さい。"));
    EXPECT_EQ(desktop.boxes[0].title, QStringLiteral("確認"));
    EXPECT_EQ(desktop.boxes[0].icon, msgbox::Icon::Question);
    // After No the bulk choice is undone, yet the To field is left disabled and emptied, and both
    // fields keep their white background.
    EXPECT_FALSE(f->Option2->isChecked());
    EXPECT_FALSE(f->ToText->isEnabled());
    EXPECT_TRUE(f->ToText->text().isEmpty());
    EXPECT_EQ(f->ToText->palette().color(QPalette::Base), WriteForm::kWhite);
    EXPECT_EQ(f->List1->palette().color(QPalette::Base), WriteForm::kWhite);

    // Choosing single send through Option1 enables the To field again.
    QTest::mouseClick(f->Option1, Qt::LeftButton);
    EXPECT_TRUE(f->ToText->isEnabled());

    QTest::mouseClick(f->Option2, Qt::LeftButton);  // answered Yes
    EXPECT_TRUE(f->Option2->isChecked());
    // Once the bulk choice is confirmed, the To field takes the disabled blue and the address list
    // turns green.
    EXPECT_EQ(f->ToText->palette().color(QPalette::Base), WriteForm::kDisabledBlue);
    EXPECT_EQ(f->List1->palette().color(QPalette::Base), WriteForm::kGreen);
}

TEST_F(ComposeWindow, HelpBoxTextsAndPlaceFollowTheMainSwitch)
{
    auto main = startMainForm();
    // Check1 on the main window decides where Text14 sits: at -4000 twips, above the window's top
    // edge, when unchecked, and at 3600 when checked.
    for (auto [check, top] : {std::pair{Qt::Unchecked, -4000}, std::pair{Qt::Checked, 3600}}) {
        main->Check1->setCheckState(check);
        WriteForm* f = open();
        EXPECT_EQ(twipsgeometry::rect(f->Text14).top, top);
        // Entering a control shows its help text in Text14; entering Frame1 hides it again.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(f->Command1, &enter);
        EXPECT_TRUE(f->Text14->isVisible());
        EXPECT_EQ(f->Text14->toPlainText(),
                  QStringLiteral("送信します。電話回線が接続されていない場合は、自動的に接続してメールを送信します。"));
        QApplication::sendEvent(f->Option2, &enter);
        // The Option2 help keeps the blank line of its confirmation message.
        EXPECT_TRUE(f->Text14->toPlainText().contains(QStringLiteral("\n\n件名、本文入力完了後")));
        QApplication::sendEvent(f->Label2[2], &enter);
        EXPECT_TRUE(f->Text14->toPlainText().startsWith(QStringLiteral("本文の冒頭に例文を貼り付けます。")));
        QApplication::sendEvent(f->Frame1, &enter);
        EXPECT_FALSE(f->Text14->isVisible());
        // The window is closed and pending events are processed before the next pass opens one
        // under the other Check1 state.
        f->close();
        QApplication::processEvents();
    }
}

TEST_F(ComposeWindow, MainWindowOpensItAndCancelClosesWithoutSendingOrStoring)
{
    auto main = startMainForm();
    QTest::mouseClick(main->Command3, Qt::LeftButton);
    WriteForm* f = windows.existing<WriteForm>();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isVisible());
    f->ToText->setText(QStringLiteral("a@example.jp"));
    f->SubjectText->setText(QStringLiteral("件名"));
    // The typed text is asked about; thrown away, nothing is sent or stored.
    desktop.answers = {msgbox::Answer::Discard};
    QTest::mouseClick(f->Command3, Qt::LeftButton);
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(desktop.boxes[0].buttons, msgbox::Buttons::KeepDiscardBack);
    // Discard closes the window at once, and no drafts file is written.
    EXPECT_EQ(windows.existing<WriteForm>(), nullptr);
    EXPECT_FALSE(dir.exists(QStringLiteral("★MailData/plmdata10.data")));
    QApplication::processEvents();
    // A window fetched afterwards starts with empty fields, so none of the typed text was kept.
    WriteForm* again = windows.get<WriteForm>();
    EXPECT_TRUE(again->ToText->text().isEmpty());
    EXPECT_TRUE(again->SubjectText->text().isEmpty());
}

TEST_F(ComposeWindow, ADroppedControlLandsAtTheDropPoint)
{
    WriteForm* f = open();
    // The drop point is given in twips and becomes the control's top-left corner.
    f->Form_DragDrop(f->Command7, 1500, 6000);
    EXPECT_EQ(twipsgeometry::rect(f->Command7).left, 1500);
    EXPECT_EQ(twipsgeometry::rect(f->Command7).top, 6000);
}

// A button is moved with the right mouse button: an outline follows the mouse, and the button
// lands where the outline was let go, over other controls too; a left click still clicks it.
TEST_F(ComposeWindow, TheRightMouseButtonMovesAButton)
{
    WriteForm* f = open();
    QRubberBand* outline = f->findChild<QRubberBand*>(QStringLiteral("DragOutline"));
    ASSERT_NE(outline, nullptr);
    // Builds a mouse event at a point given in window pixels, maps it into the target's
    // coordinates and delivers it straight to the target, so the result does not depend on which
    // widget lies under the point.
    auto send = [](QWidget* target, QEvent::Type type, QPoint windowPixels, Qt::MouseButton button,
                   Qt::MouseButtons held) {
        const QPointF local = target->mapFrom(target->window(), QPointF(windowPixels));
        QMouseEvent e(type, local, target->mapToGlobal(local), button, held, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    };
    // The press lands 4 by 3 pixels inside the button, and both the outline and the button keep
    // that grab offset, so each ends at the release point minus (4, 3).
    const QPoint start = f->Command7->geometry().topLeft() + QPoint(4, 3);
    const QPoint end(100, 330); // over the body
    send(f->Command7, QEvent::MouseButtonPress, start, Qt::RightButton, Qt::RightButton);
    EXPECT_FALSE(outline->isHidden());
    send(f->Command7, QEvent::MouseMove, end, Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(outline->pos(), end - QPoint(4, 3));
    send(f->Command7, QEvent::MouseButtonRelease, end, Qt::RightButton, Qt::NoButton);
    EXPECT_TRUE(outline->isHidden());
    EXPECT_EQ(f->Command7->pos(), end - QPoint(4, 3));
    // After the drop the button is the topmost child at its own centre, above the body it landed
    // on.
    EXPECT_EQ(f->childAt(f->Command7->geometry().center()), f->Command7);

    int clicks = 0;
    QObject::connect(f->Command6, &QPushButton::clicked, [&] { ++clicks; });
    const QRect before = f->Command6->geometry();
    // A left click on another button still counts exactly one click and leaves its geometry
    // unchanged.
    QTest::mouseClick(f->Command6, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(f->Command6->geometry(), before);
}

// A moved button stays above the other controls and whole within the window, so it can always
// be seen and pressed again.
TEST_F(ComposeWindow, ADroppedControlStaysOnTopAndWithinTheWindow)
{
    WriteForm* f = open();
    const twips::Rect client = twipsgeometry::clientSize(f);
    const struct {
        QPushButton* button;
        int x, y;
    } drops[] = {
        {f->Command1, 1500, 5000},                              // over the body
        {f->Command3, client.width - 100, client.height - 50},  // by the lower right corner
        {f->Command5, -500, -300},
        {f->Command7, 99999, 3000},
    };
    for (const auto& d : drops) {
        const std::string name = d.button->objectName().toStdString();
        f->Form_DragDrop(d.button, d.x, d.y);
        // Drops far outside, such as (-500, -300) or an x of 99999 twips, are pulled back until
        // the whole button lies within the window, and every dropped button ends up uppermost at
        // its centre.
        EXPECT_TRUE(f->rect().contains(d.button->geometry())) << name;
        EXPECT_EQ(f->childAt(d.button->geometry().center()), d.button) << name;
    }
    EXPECT_EQ(twipsgeometry::rect(f->Command1).left, 1500); // a drop inside is kept as it is
    EXPECT_EQ(twipsgeometry::rect(f->Command1).top, 5000);
}

// Pasting into the To field keeps as much as fits its limit, cut before a character that would
// not fit whole; typing at the limit still adds nothing.
TEST_F(ComposeWindow, PasteIntoTheToFieldKeepsWhatFits)
{
    WriteForm* f = open();
    const QString emoji = QStringLiteral("\U0001F600");
    // Fifty-nine 'a's plus the emoji, which takes two UTF-16 units, would need 61 of the 60
    // allowed, so the paste stops before the emoji and drops the "bcd" after it as well.
    desktop.clipboard = QString(59, u'a') + emoji + QStringLiteral("bcd");
    QTest::mouseClick(f->Command7, Qt::LeftButton);
    EXPECT_EQ(f->ToText->text(), QString(59, u'a'));

    f->ToText->setText(QStringLiteral("xy"));
    f->ToText->setCursorPosition(1);
    QGuiApplication::clipboard()->setText(QString(70, u'b'));
    f->ToText->setFocus();
    // A Ctrl+V paste obeys the same limit: "xy" leaves room for 58 of the 70 'b's, inserted at
    // position 1, and the caret ends just after them at 59.
    QTest::keyClick(f->ToText, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f->ToText->text(), u'x' + QString(58, u'b') + u'y');
    EXPECT_EQ(f->ToText->cursorPosition(), 59);
    // At 60 characters the typed "z" is refused.
    type(f->ToText, QStringLiteral("z"));
    EXPECT_EQ(f->ToText->text().size(), 60);
}

} // namespace

namespace {

// A component whose send is slow and meanwhile asks the main window to close, as a user
// clicking its close box during a send would.
class ClosingDuringSend : public RecordingMailService {
public:
    // A QPointer, so a window already deleted reads as null instead of dangling.
    QPointer<QWidget> toClose;
    // Counts calls, so the test can check that exactly one send happened.
    int sends = 0;
    int MailSmtpSendMail(const std::string&, const std::string&, const std::string&, const std::string&,
                         const std::string&, const std::string&, const std::string&, const std::string&,
                         const std::string&, int) override
    {
        // The close is posted rather than called, so it runs only when events are next processed.
        QMetaObject::invokeMethod(toClose, "close", Qt::QueuedConnection);
        QThread::msleep(200);
        ++sends;
        // The test then expects this 0 to be reported as a completed send.
        return 0;
    }
};

TEST_F(ComposeWindow, NoWindowClosesWhileAMessageIsOnItsWay)
{
    auto main = startMainForm();
    main->show();
    ClosingDuringSend slow;
    slow.toClose = main.get();
    // Same context as the fixture's except for the slow mail service; the callback counts how
    // often the process is ended.
    AppContext withSlowMail{state, desktop, slow, windows, [this] { ++processEnded; }};
    // Built directly rather than through the registry so that it uses this context;
    // WA_DeleteOnClose together with the QPointer below shows whether the form was deleted.
    auto* f = new WriteForm(withSlowMail);
    f->setAttribute(Qt::WA_DeleteOnClose, true);
    f->Form_Load();
    QPointer<WriteForm> alive(f);
    f->ToText->setText(QStringLiteral("a@example.jp"));
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    EXPECT_EQ(slow.sends, 1);
    // During the send the posted close has not ended the process, closed the main window or
    // deleted the form.
    EXPECT_EQ(processEnded, 0);
    EXPECT_TRUE(main->isVisible());
    ASSERT_FALSE(alive.isNull());
    EXPECT_EQ(f->Label7->text(), QStringLiteral("送信完了です。"));
    // The close asked for during the send is not dropped: it is carried out afterwards.
    QCoreApplication::processEvents();
    // The pending close then runs and ends the process exactly once.
    EXPECT_EQ(processEnded, 1);
}

} // namespace
