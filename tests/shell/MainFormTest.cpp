#include "AppFixture.h"
#include "MailRecord.h"
#include "MailRecordStore.h"
#include "PageView.h"
#include "ProfileFile.h"
#include "TwipsGeometry.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSet>
#include <QTest>

#include <functional>
#include <unistd.h>

namespace {

const QString kData = QStringLiteral("★MailData/");

twips::Rect at(const QWidget* w)
{
    return twipsgeometry::rect(w);
}

using MainFormTest = AppFixture;

TEST_F(MainFormTest, FirstStartOnAnEmptyProgramFolder)
{
    auto form = startMainForm();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("個性が光る、レイアウト自由自在 Ver 1.0"));
    // The data folder and an empty store are made; the count shows 0.
    EXPECT_TRUE(QDir(dir.file(kData)).exists());
    EXPECT_TRUE(dir.exists(kData + QStringLiteral("plmdata2.data")));
    EXPECT_EQ(dir.read(kData + QStringLiteral("plmdata2.data")).size(), 0);
    EXPECT_EQ(form->Text4->text(), QStringLiteral("0"));
    EXPECT_FALSE(form->Check1->isChecked());
    EXPECT_FALSE(form->Check2->isChecked());
    EXPECT_FALSE(form->Text1->isHidden());
    EXPECT_TRUE(form->Check3->isChecked());
    EXPECT_TRUE(form->Command2->isEnabled());
    EXPECT_FALSE(form->Command7->isEnabled());
    for (QRadioButton* o : form->findChildren<QRadioButton*>())
        EXPECT_FALSE(o->isChecked()) << o->objectName().toStdString();
    // Without a layout file the window keeps its designed layout.
    EXPECT_EQ(twipsgeometry::clientSize(form.get()).width, MainForm::kDesignedWidth);
    EXPECT_EQ(twipsgeometry::clientSize(form.get()).height, MainForm::kDesignedHeight);
    EXPECT_EQ(at(form->Frame4), (twips::Rect{0, 120, 2055, 735}));
    EXPECT_EQ(at(form->Frame2), (twips::Rect{960, 7200, 2055, 1455}));
    EXPECT_EQ(at(form->Command3), (twips::Rect{120, 240, 1815, 375}));
    EXPECT_EQ(mail.calls, (std::vector<std::string>{"MailInitializeWinSock", "MailSetOption(1,8192)"}));
    EXPECT_TRUE(desktop.boxes.empty());
    EXPECT_TRUE(state.pop3Server.isEmpty());
}

TEST_F(MainFormTest, LaunchersAndCounters)
{
    auto form = startMainForm();
    const struct {
        QPushButton* button;
        const char* caption;
    } buttons[] = {
        {form->Command1, "初期設定"}, {form->Command3, "新規作成"}, {form->Command4, "メール受信"},
        {form->Command5, "アドレス帳"}, {form->Command6, "メールを見る"}, {form->Command12, "HP"},
        {form->Command2, "BGM ON"}, {form->Command7, "BGM OFF"}, {form->Command8, "Load"},
    };
    for (const auto& b : buttons)
        EXPECT_EQ(b.button->text(), QString::fromUtf8(b.caption));
    EXPECT_EQ(form->Label1->text(), QStringLiteral("　新着数"));
    EXPECT_EQ(form->Label2->text(), QStringLiteral("着信数（累積）"));
    EXPECT_EQ(form->Check1->text(), QStringLiteral("説明表示"));
    EXPECT_EQ(form->Label3->text(), QStringLiteral("新着メール有りで、メールを見るを自動表示"));
    EXPECT_EQ(form->Frame11->title(), QStringLiteral("FLASH"));
    EXPECT_EQ(form->Option1->text(), QStringLiteral(" 1"));
    EXPECT_EQ(form->Option10->text(), QStringLiteral("5"));
}

struct SwitchCase {
    const char* ini;
    bool check1;
    bool check2;
    bool text1Shown;
};

TEST_F(MainFormTest, SwitchesFromTheSettingsFile)
{
    const SwitchCase cases[] = {
        {"[EXEINI]\r\nNUMBER=1\r\nNUMBER2=1\r\n", true, true, true},
        {"[EXEINI]\r\nNUMBER=0\r\nNUMBER2=0\r\n", false, false, true}, // unchanged box: Text1 stays
        {"[EXEINI]\r\nNUMBER=2\r\nNUMBER2=7\r\n", false, false, true},
        {"[EXEINI]\r\nNUMBER=\r\nNUMBER2=abc\r\n", false, false, true},
        {"\x81\xFF garbage \x00\r\n[EXEINI", false, false, true},
    };
    for (const auto& c : cases) {
        dir.write(kData + QStringLiteral("ini.ini"), QByteArray(c.ini, int(qstrlen(c.ini))));
        auto form = startMainForm();
        EXPECT_EQ(form->Check1->isChecked(), c.check1) << c.ini;
        EXPECT_EQ(form->Check2->isChecked(), c.check2) << c.ini;
        EXPECT_EQ(!form->Text1->isHidden(), c.text1Shown) << c.ini;
        EXPECT_TRUE(desktop.boxes.empty());
    }
}

TEST_F(MainFormTest, DescriptionSwitchShowsAndHidesTheDescriptionLine)
{
    auto form = startMainForm();
    QTest::mouseClick(form->Check1, Qt::LeftButton);
    EXPECT_FALSE(form->Text1->isHidden());
    QTest::mouseClick(form->Check1, Qt::LeftButton);
    EXPECT_TRUE(form->Text1->isHidden());
    // Descriptions are written whether or not the line is shown.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(form->Command4, &move);
    EXPECT_EQ(form->Text1->toPlainText(), QStringLiteral("新着メールの受信を行います。"));
    QApplication::sendEvent(form->Text4, &move);
    EXPECT_EQ(form->Text1->toPlainText(),
              QStringLiteral("これまでに受信したメールの累積数を表示します。「メールを見る」画面で削除を行うと、それに伴って数字が変化します。"));
    QApplication::sendEvent(form->Frame1, &move);
    EXPECT_EQ(form->Text1->toPlainText(), QString());
    QApplication::sendEvent(form->Command1, &move);
    EXPECT_EQ(form->Text1->toPlainText(),
              QStringLiteral("ID,PASS,サーバーの設定を行います。この設定を行わないと、通信エラーが発生します。全５項目。"));
}

// After start the description line is empty, and every control says what it is for: no control
// borrows another's text, and a choice button does not leave the last control's text standing.
TEST_F(MainFormTest, StartUpTextsAndEachControlsOwnDescription)
{
    auto form = startMainForm();
    EXPECT_EQ(form->Text1->toPlainText(), QString());
    QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), QPointF(3, 3), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(form->Command1, &move);
    const QString settingsText = form->Text1->toPlainText();
    QSet<QString> seen{settingsText};
    const struct {
        QWidget* control;
        bool sharesWithItsGroup;
    } controls[] = {
        {form->Command8, false}, {form->Option1, false}, {form->Option5, true}, {form->Option6, false},
        {form->Option10, true},  {form->Command2, false}, {form->Command7, false}, {form->Check3, false},
    };
    for (const auto& c : controls) {
        QApplication::sendEvent(form->Command1, &move);
        QApplication::sendEvent(c.control, &move);
        const QString text = form->Text1->toPlainText();
        EXPECT_FALSE(text.isEmpty()) << c.control->objectName().toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("ID,PASS"))) << c.control->objectName().toStdString();
        EXPECT_EQ(seen.contains(text), c.sharesWithItsGroup) << c.control->objectName().toStdString();
        seen.insert(text);
    }
}

// Without the browser engine's module no page can be shown: the page area says so in Japanese,
// once, however often "Load" is pressed, and nothing else is disturbed.
TEST_F(MainFormTest, APageThatCannotBeShownIsSaidOnceInThePageArea)
{
    // The page is there; the browser engine's module is not (this test binary has none beside it).
    dir.write(QStringLiteral("FLASH/hana.htm"), "<html><body>hana</body></html>");
    auto form = startMainForm();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->Option2->setChecked(true);
    QTest::mouseClick(form->Command8, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->pageView()->unavailableNote() != nullptr; }, 5000));
    auto* note = qobject_cast<QLabel*>(form->pageView()->unavailableNote());
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("背景のページを表示できません。")));
    EXPECT_TRUE(note->text().contains(QStringLiteral("koseimail_web.so")));
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(form->Picture2->isAncestorOf(note));
    QTest::mouseClick(form->Command8, Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_EQ(form->Picture2->findChildren<QLabel*>().size(), 1);
    EXPECT_FALSE(form->pageView()->hasView());
    EXPECT_TRUE(desktop.boxes.empty());
}

TEST_F(MainFormTest, ClockLineTicks)
{
    EXPECT_EQ(MainForm::clockText(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))), QStringLiteral("2026/01/02  3:04:05"));
    auto form = startMainForm();
    EXPECT_TRUE(form->Timer2->isActive());
    EXPECT_EQ(form->Timer2->interval(), 20);
    form->Text2->setText(QStringLiteral("scratch"));
    // The timer's next tick writes the clock again; a loaded machine may take a while to give it.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return form->Text2->text().contains(QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"))); },
        5000));
}

TEST_F(MainFormTest, CountAndServerValuesAtStartUp)
{
    QDir(dir.path()).mkdir(QStringLiteral("★MailData"));
    ReceivedMailStore store(dir.path());
    for (int i = 0; i < 3; ++i)
        store.append(MailRecord::fromTexts(QString::number(i), {}, {}, {}));
    dir.write(QStringLiteral("pelmora.ini"), "SMTP=smtp.example\r\nPOP3=pop.example\r\nMAIL=me@example\r\nAPOP=1\r\n");
    auto form = startMainForm();
    EXPECT_EQ(form->Text4->text(), QStringLiteral("3"));
    EXPECT_EQ(state.smtpServer, QStringLiteral("smtp.example"));
    EXPECT_EQ(state.pop3Server, QStringLiteral("pop.example"));
    EXPECT_EQ(state.mailAddress, QStringLiteral("me@example"));
    EXPECT_EQ(state.apop, 1);
}

TEST_F(MainFormTest, LayoutFileIsAppliedAsRead)
{
    dir.write(kData + QStringLiteral("Form.ini"),
              "[EXEINI]\r\nNUMBERW=9000\r\nNUMBERH=7000\r\nNUMBERF4L=2900\r\nNUMBERF4T=1900\r\nNUMBERF9L=0\r\n"
              "NUMBERF9T=0\r\nNUMBERF2L=10000\r\nNUMBERF2T=8000\r\n");
    dir.write(kData + QStringLiteral("FLASH.ini"), "[EXEINI]\r\nNUMBER=3\r\n");
    dir.write(kData + QStringLiteral("SOUND.ini"), "[EXEINI]\r\nNUMBER=5\r\n");
    auto form = startMainForm();
    EXPECT_EQ(twipsgeometry::clientSize(form.get()).width, 9000);
    EXPECT_EQ(twipsgeometry::clientSize(form.get()).height, 7000);
    EXPECT_EQ(at(form->Frame4).left, 2900);
    EXPECT_EQ(at(form->Frame4).top, 1900);
    EXPECT_EQ(at(form->Frame9).left, 0);
    // Wholly beyond the window's edge it is shown at the nearest place inside (its stored
    // place is kept: see the layout tests).
    EXPECT_EQ(at(form->Frame2).left, 9000 - 2055);
    EXPECT_EQ(at(form->Frame2).top, 7000 - 1455);
    // Keys missing from an existing file read as 0.
    EXPECT_EQ(at(form->Frame1).left, 0);
    EXPECT_EQ(at(form->Frame1).top, 0);
    // The work frame has no keys and stays where it was designed.
    EXPECT_EQ(at(form->Frame3).left, 5880);
    EXPECT_TRUE(form->Option3->isChecked());
    EXPECT_TRUE(form->Option10->isChecked());
}

TEST_F(MainFormTest, ShutDownWritesSettingsAndLayoutAndEndsTheProgram)
{
    auto form = startMainForm();
    QTest::mouseClick(form->Check1, Qt::LeftButton);
    form->Option2->setChecked(true);
    form->Option7->setChecked(true);
    twipsgeometry::move(form->Frame4, 2900, 1900);
    QTest::mouseClick(form->Command1, Qt::LeftButton);
    QPointer<SetForm> chooser = windows.existing<SetForm>();
    ASSERT_TRUE(chooser);

    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(dir.read(kData + QStringLiteral("Form.ini")),
              QByteArray("[EXEINI]\r\nNUMBERW=10245\r\nNUMBERH=8925\r\n"
                         "NUMBERF9L=2160\r\nNUMBERF9T=240\r\nNUMBERF4L=2900\r\nNUMBERF4T=1900\r\n"
                         "NUMBERF8L=0\r\nNUMBERF8T=960\r\nNUMBERF5L=0\r\nNUMBERF5T=1800\r\n"
                         "NUMBERF7L=7680\r\nNUMBERF7T=1080\r\nNUMBERF6L=7560\r\nNUMBERF6T=120\r\n"
                         "NUMBERF11L=600\r\nNUMBERF11T=5760\r\nNUMBERF12L=4080\r\nNUMBERF12T=4800\r\n"
                         "NUMBERF2L=960\r\nNUMBERF2T=7200\r\nNUMBERF1L=7680\r\nNUMBERF1T=1920\r\n"
                         "NUMBERF10L=1200\r\nNUMBERF10T=5040\r\n"));
    EXPECT_EQ(dir.read(kData + QStringLiteral("ini.ini")), QByteArray("[EXEINI]\r\nNUMBER=1\r\nNUMBER2=0\r\n"));
    EXPECT_EQ(dir.read(kData + QStringLiteral("FLASH.ini")), QByteArray("[EXEINI]\r\nNUMBER=2\r\n"));
    EXPECT_EQ(dir.read(kData + QStringLiteral("SOUND.ini")), QByteArray("[EXEINI]\r\nNUMBER=2\r\n"));
    EXPECT_EQ(mail.calls.back(), "MailEndWinSock");
    EXPECT_EQ(processEnded, 1);
    EXPECT_FALSE(chooser); // other windows end with the program
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_TRUE(desktop.boxes.empty());

    // Nothing selected writes empty choices; the next start reads them as no choice.
    auto again = startMainForm();
    EXPECT_TRUE(again->Check1->isChecked());
    EXPECT_TRUE(again->Option2->isChecked());
    EXPECT_EQ(at(again->Frame4), (twips::Rect{2900, 1900, 2055, 735}));
    again->Option2->setAutoExclusive(false);
    again->Option2->setChecked(false);
    again->close();
    EXPECT_EQ(dir.read(kData + QStringLiteral("FLASH.ini")), QByteArray("[EXEINI]\r\nNUMBER=\r\n"));
}

TEST_F(MainFormTest, DamagedOrInterruptedStoreIsReportedAndKept)
{
    QDir(dir.path()).mkdir(QStringLiteral("★MailData"));
    const QByteArray record = MailRecord::fromTexts(QStringLiteral("a"), {}, {}, {}).bytes();
    const QByteArray damaged = record + record.left(1000);
    dir.write(kData + QStringLiteral("plmdata2.data"), damaged);
    auto form = startMainForm();
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_TRUE(desktop.boxes[0].text.contains(QStringLiteral("大きさが正しくありません")));
    EXPECT_EQ(desktop.boxes[0].title, QStringLiteral("個性メール"));
    EXPECT_EQ(dir.read(kData + QStringLiteral("plmdata2.data")), damaged);
    EXPECT_EQ(dir.read(kData + QStringLiteral("plmdata2.data.bak")), damaged);
    EXPECT_EQ(form->Text4->text(), QStringLiteral("1"));
    // The next start says it again but does not copy the same file a second time.
    desktop.boxes.clear();
    auto second = startMainForm();
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_TRUE(desktop.boxes[0].text.contains(QStringLiteral("plmdata2.data.bak")));
    EXPECT_FALSE(dir.exists(kData + QStringLiteral("plmdata2.data.bak2")));

    // A delete that stopped with the records only in the copy: the store is put back.
    desktop.boxes.clear();
    QFile::remove(dir.file(kData + QStringLiteral("plmdata2.data")));
    dir.write(kData + QStringLiteral("PLMDATA2.TMP"), record + record);
    auto again = startMainForm();
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_TRUE(desktop.boxes[0].text.contains(QStringLiteral("元に戻しました")));
    EXPECT_EQ(dir.read(kData + QStringLiteral("plmdata2.data")), record + record);
    EXPECT_FALSE(dir.exists(kData + QStringLiteral("PLMDATA2.TMP")));
    EXPECT_EQ(again->Text4->text(), QStringLiteral("2"));
}

TEST_F(MainFormTest, UnusableDataFolderIsReportedAndTheProgramGoesOn)
{
    dir.write(QStringLiteral("★MailData"), "a file where the folder should be");
    auto form = startMainForm();
    ASSERT_FALSE(desktop.boxes.empty());
    EXPECT_TRUE(desktop.boxes[0].text.contains(QStringLiteral("データフォルダ")));
    EXPECT_EQ(form->Text4->text(), QStringLiteral("0"));
    desktop.boxes.clear();
    form->close();
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_TRUE(desktop.boxes[0].text.contains(QStringLiteral("保存できませんでした")));
    EXPECT_EQ(dir.read(QStringLiteral("★MailData")), QByteArray("a file where the folder should be"));
    EXPECT_EQ(processEnded, 1);
}

TEST_F(MainFormTest, HomePageOpensTheLocalPageInTheBrowser)
{
    auto form = startMainForm();
    QTest::mouseClick(form->Command12, Qt::LeftButton);
    // No page in the folder: said so, nothing opened.
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_TRUE(desktop.openedPages.empty());
    desktop.boxes.clear();
    dir.write(QStringLiteral("HP/index.html"), "<html></html>");
    QTest::mouseClick(form->Command12, Qt::LeftButton);
    ASSERT_EQ(desktop.openedPages.size(), 1u);
    EXPECT_EQ(desktop.openedPages[0], QUrl::fromLocalFile(dir.file(QStringLiteral("HP/index.html"))));
    EXPECT_TRUE(desktop.boxes.empty());
    // No browser on the desktop: said so, with where the page is.
    desktop.browserWorks = false;
    QTest::mouseClick(form->Command12, Qt::LeftButton);
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_TRUE(desktop.boxes[0].text.startsWith(QStringLiteral("ホームページを表示できるブラウザが見つかりませんでした。")));
    EXPECT_TRUE(desktop.boxes[0].text.contains(dir.file(QStringLiteral("HP/index.html"))));
}

TEST_F(MainFormTest, SettingsButtonOpensTheChooserAndItsDialogs)
{
    auto form = startMainForm();
    QTest::mouseClick(form->Command1, Qt::LeftButton);
    SetForm* chooser = windows.existing<SetForm>();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->windowTitle(), QStringLiteral("設定"));
    EXPECT_EQ(chooser->Command1->text(), QStringLiteral("ID/PASS"));
    EXPECT_EQ(chooser->Command2->text(), QStringLiteral("POPサーバー"));
    QTest::mouseClick(chooser->Command1, Qt::LeftButton);
    ASSERT_NE(windows.existing<IdPassForm>(), nullptr);
    EXPECT_EQ(windows.existing<IdPassForm>()->windowTitle(), QStringLiteral("ID,PASS"));
    QTest::mouseClick(chooser->Command2, Qt::LeftButton);
    ASSERT_NE(windows.existing<OptionForm>(), nullptr);
    EXPECT_EQ(windows.existing<OptionForm>()->windowTitle(), QStringLiteral("サーバー設定"));
    // A second press shows the same chooser, not a second one.
    QTest::mouseClick(form->Command1, Qt::LeftButton);
    EXPECT_EQ(windows.existing<SetForm>(), chooser);
}

// The switches' descriptions appear under a real mouse: the move reaches the check box or the
// words beside it first and must not be cleared by the frame around them.
TEST_F(MainFormTest, SwitchDescriptionsAppearUnderTheMouse)
{
    auto form = startMainForm();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const QString check2Text =
        QStringLiteral("チェックを入れると、メールを受信し、新着メールがあった場合のみ、「メールを見る」画面を自動表示します。");
    const struct {
        QWidget* over;
        QString text;
    } cases[] = {
        {form->Check1, QStringLiteral("チェックを入れると、各画面で、ボタン類にマウスカーソルを移動させた時に、対応した説明が表示されます。チェックを外すと、非表示になります。")},
        {form->Frame1, QString()}, // the bare frame clears the line
        {form->Check2, check2Text},
        {form->Label3, check2Text},
        {form->Text6, QStringLiteral("新着メール受信で、新着メール数を表示します。新着メールがなければ「０」が表示されます。")},
    };
    for (const auto& c : cases) {
        const QPoint inside = c.over == form->Frame1 ? QPoint(3, 3) : c.over->rect().center();
        QTest::mouseMove(c.over, inside);
        QCoreApplication::processEvents();
        EXPECT_EQ(form->Text1->toPlainText(), c.text) << c.over->objectName().toStdString();
    }
}

// A launcher pressed again while its window is open behind another brings that same window to
// the front with the focus.
TEST_F(MainFormTest, LauncherPressedAgainBringsItsWindowToTheFront)
{
    auto form = startMainForm();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const struct {
        QPushButton* launcher;
        std::function<QWidget*()> window;
    } cases[] = {
        {form->Command1, [this] { return windows.existing<SetForm>(); }},
        {form->Command3, [this] { return windows.existing<WriteForm>(); }},
        {form->Command5, [this] { return windows.existing<FriendForm>(); }},
        {form->Command6, [this] { return windows.existing<TyakuForm>(); }},
    };
    for (const auto& c : cases) {
        const std::string name = c.launcher->objectName().toStdString();
        c.launcher->click();
        QPointer<QWidget> opened = c.window();
        ASSERT_TRUE(opened) << name;
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get())) << name;
        c.launcher->click();
        EXPECT_EQ(c.window(), opened.data()) << name;
        EXPECT_TRUE(QTest::qWaitForWindowActive(opened.data(), 1000)) << name;
    }
}

// Stored sizes and places are applied as read, but within what the screen can show: a
// damaged or edited layout file must not make a window of thousands of screens.
TEST_F(MainFormTest, LayoutFileValuesStayWithinTheScreen)
{
    dir.write(kData + QStringLiteral("Form.ini"),
              "[EXEINI]\r\nNUMBERW=2147483647\r\nNUMBERH=2147483647\r\nNUMBERF4L=2147483647\r\n"
              "NUMBERF4T=-2147483648\r\nNUMBERF9L=-50000\r\nNUMBERF9T=99999\r\nNUMBERF2L=-300\r\n"
              "NUMBERF2T=-200\r\n");
    auto form = startMainForm();
    const QRect screen(QPoint(0, 0), form->screen()->availableGeometry().size());
    EXPECT_LE(form->width(), screen.width());
    EXPECT_LE(form->height(), screen.height());
    for (QGroupBox* f : form->layoutFrames())
        EXPECT_TRUE(screen.intersects(f->geometry())) << f->objectName().toStdString();
    // A place a little off the edge, as a drag can leave it, is kept as it is.
    EXPECT_EQ(at(form->Frame2).left, -300);
    EXPECT_EQ(at(form->Frame2).top, -200);
    form->close();
    EXPECT_LE(GetPrivateProfileInt(QStringLiteral("EXEINI"), QStringLiteral("NUMBERW"), 0,
                                   dir.file(kData + QStringLiteral("Form.ini"))),
              twips::fromPixels(screen.width()));
}

// A settings file that is there but cannot be read is said at start-up, the program starts with
// the defaults, and the file is never replaced by one holding only this run's values.
TEST_F(MainFormTest, SettingsFileThatCannotBeReadIsSaidAndNeverReplaced)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("★MailData")));
    // A link to itself cannot be opened by anyone, whatever the user's rights.
    const QString ini = dir.file(kData + QStringLiteral("ini.ini"));
    ASSERT_EQ(::symlink("ini.ini", QFile::encodeName(ini).constData()), 0);
    dir.write(kData + QStringLiteral("SOUND.ini"), "[EXEINI]\r\nNUMBER=3\r\n");

    auto form = startMainForm();
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_TRUE(desktop.boxes[0].text.startsWith(QStringLiteral("設定ファイルを読み込めませんでした。初期の設定で起動します。")));
    EXPECT_TRUE(desktop.boxes[0].text.contains(ini));
    EXPECT_FALSE(form->Check1->isChecked());
    EXPECT_TRUE(form->Option8->isChecked()); // readable files are read as usual

    QTest::mouseClick(form->Check1, Qt::LeftButton);
    form->close();
    ASSERT_EQ(desktop.boxes.size(), 2u);
    EXPECT_TRUE(desktop.boxes[1].text.startsWith(QStringLiteral("次の設定ファイルを読み込めないため、書き換えずにそのまま残しました。")));
    EXPECT_TRUE(QFileInfo(ini).isSymLink());
    EXPECT_EQ(QFile::symLinkTarget(ini), ini);
    // The other settings are saved as usual.
    EXPECT_EQ(dir.read(kData + QStringLiteral("SOUND.ini")), QByteArray("[EXEINI]\r\nNUMBER=3\r\n"));
    EXPECT_TRUE(dir.exists(kData + QStringLiteral("Form.ini")));
    EXPECT_EQ(processEnded, 1);
}

} // namespace
