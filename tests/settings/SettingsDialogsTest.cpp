#include "AccountFile.h"
#include "AppFixture.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

namespace {

const QString kAccount = QStringLiteral("★MailData/iniIdPass.ini");

class SettingsDialogs : public AppFixture {
protected:
    IdPassForm* openAccount()
    {
        SetForm* chooser = windows.get<SetForm>();
        QTest::mouseClick(chooser->Command1, Qt::LeftButton);
        return windows.existing<IdPassForm>();
    }
    OptionForm* openServer()
    {
        SetForm* chooser = windows.get<SetForm>();
        QTest::mouseClick(chooser->Command2, Qt::LeftButton);
        return windows.existing<OptionForm>();
    }
    static void type(QLineEdit* edit, const QString& text)
    {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::KeyAction::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
};

TEST_F(SettingsDialogs, AccountSavedWithTheBoxTickedAndShownAgain)
{
    IdPassForm* f = openAccount();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->PassText->echoMode(), QLineEdit::Password);
    EXPECT_EQ(f->Check1->text(), QStringLiteral("IDパスワードを保存する"));
    type(f->IdText, QStringLiteral("taro"));
    type(f->PassText, QStringLiteral("ひみつ pw "));
    QTest::mouseClick(f->Check1, Qt::LeftButton);
    QTest::mouseClick(f->OKCommand, Qt::LeftButton);
    QCoreApplication::processEvents();

    EXPECT_EQ(windows.existing<IdPassForm>(), nullptr); // closed and unloaded
    EXPECT_EQ(state.userId, QStringLiteral("taro"));
    EXPECT_EQ(state.password, QStringLiteral("ひみつ pw "));
    // The trailing blank is part of the password, so the value is quoted to keep it.
    EXPECT_EQ(dir.read(kAccount),
              QByteArray("[EXEINI]\r\nNAME=taro\r\nNAME2=\"\x82\xD0\x82\xDD\x82\xC2 pw \"\r\nNAME3=1\r\n"));
    EXPECT_EQ(QFile::permissions(dir.file(kAccount)),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    IdPassForm* again = openAccount();
    EXPECT_EQ(again->IdText->text(), QStringLiteral("taro"));
    EXPECT_EQ(again->PassText->text(), QStringLiteral("ひみつ pw "));
    EXPECT_TRUE(again->Check1->isChecked()); // the account is saved: confirming again keeps it
}

// Clearing the box takes the saved ID and password out of the file (other keys and sections
// stay); what was typed is still the account of this run.
TEST_F(SettingsDialogs, ClearingTheBoxRemovesTheSavedAccountAndUsesTheTypedOne)
{
    dir.write(kAccount, "[EXEINI]\r\nNAME=old\r\nNAME2=oldpw\r\nname2=copy\r\nNAME3=1\r\nOTHER=x\r\n[MORE]\r\nNAME=y\r\n");
    IdPassForm* f = openAccount();
    EXPECT_EQ(f->IdText->text(), QStringLiteral("old"));
    EXPECT_TRUE(f->Check1->isChecked());
    type(f->IdText, QStringLiteral("new"));
    type(f->PassText, QStringLiteral("newpw"));
    QTest::mouseClick(f->Check1, Qt::LeftButton);
    ASSERT_FALSE(f->Check1->isChecked());
    QTest::mouseClick(f->OKCommand, Qt::LeftButton);
    EXPECT_EQ(state.userId, QStringLiteral("new"));
    EXPECT_EQ(state.password, QStringLiteral("newpw"));
    EXPECT_EQ(dir.read(kAccount), QByteArray("[EXEINI]\r\nNAME3=0\r\nOTHER=x\r\n[MORE]\r\nNAME=y\r\n"));

    // The account of the run stays the typed one: the file (which has none now) does not
    // replace it when a receive or a send takes the account.
    state.useAccountForRun();
    EXPECT_EQ(state.userId, QStringLiteral("new"));
    EXPECT_EQ(state.password, QStringLiteral("newpw"));

    // Opened again, the dialog shows the run's account, not saved.
    IdPassForm* again = openAccount();
    EXPECT_FALSE(again->Check1->isChecked());
    EXPECT_EQ(again->IdText->text(), QStringLiteral("new"));
    EXPECT_EQ(again->PassText->text(), QStringLiteral("newpw"));
}

TEST_F(SettingsDialogs, CancelChangesNothing)
{
    dir.write(QStringLiteral("pelmora.ini"), "SMTP=s\r\nPOP3=p\r\nMAIL=m\r\nAPOP=0\r\n");
    state.smtpServer = QStringLiteral("s");
    IdPassForm* account = openAccount();
    type(account->IdText, QStringLiteral("x"));
    QTest::mouseClick(account->Check1, Qt::LeftButton);
    QTest::mouseClick(account->CancelCommand, Qt::LeftButton);
    EXPECT_FALSE(dir.exists(kAccount));
    EXPECT_TRUE(state.userId.isEmpty());

    OptionForm* server = openServer();
    type(server->SmtpText, QStringLiteral("changed"));
    QTest::mouseClick(server->CancelCommand, Qt::LeftButton);
    EXPECT_EQ(state.smtpServer, QStringLiteral("s"));
    EXPECT_EQ(dir.read(QStringLiteral("pelmora.ini")), QByteArray("SMTP=s\r\nPOP3=p\r\nMAIL=m\r\nAPOP=0\r\n"));
}

TEST_F(SettingsDialogs, ServerDialogWritesFourLinesAndShowsThemAfterARestart)
{
    auto mainForm = startMainForm();
    OptionForm* f = openServer();
    ASSERT_NE(f, nullptr);
    // It stays above other windows.
    ASSERT_EQ(desktop.topmost.size(), 1);
    EXPECT_EQ(desktop.topmost[0], f);
    EXPECT_TRUE(f->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(f->OkCommand->text(), QStringLiteral("設定"));
    EXPECT_EQ(f->CancelCommand->text(), QStringLiteral("中止"));
    EXPECT_EQ(f->ApopCheck->text(), QStringLiteral("APOP を使用する(&A)"));

    type(f->SmtpText, QStringLiteral("smtp.example.jp"));
    type(f->Pop3Text, QStringLiteral("pop3s://pop.example.jp:995"));
    type(f->MailText, QStringLiteral("太郎@example.jp"));
    QTest::mouseClick(f->ApopCheck, Qt::LeftButton);
    QTest::mouseClick(f->OkCommand, Qt::LeftButton);
    EXPECT_EQ(dir.read(QStringLiteral("pelmora.ini")),
              QByteArray("SMTP=smtp.example.jp\r\nPOP3=pop3s://pop.example.jp:995\r\nMAIL=\x91\xBE\x98\x59@example.jp\r\n"
                         "APOP=1\r\n"));
    EXPECT_EQ(state.pop3Server, QStringLiteral("pop3s://pop.example.jp:995"));
    EXPECT_EQ(state.apop, 1);

    // A restart: fresh values, the main window reads the file, the dialog shows it.
    mainForm->close();
    state.smtpServer.clear();
    state.pop3Server.clear();
    state.mailAddress.clear();
    state.apop = 0;
    auto restarted = startMainForm();
    OptionForm* shown = openServer();
    EXPECT_EQ(shown->SmtpText->text(), QStringLiteral("smtp.example.jp"));
    EXPECT_EQ(shown->MailText->text(), QStringLiteral("太郎@example.jp"));
    EXPECT_TRUE(shown->ApopCheck->isChecked());
    QTest::mouseClick(shown->ApopCheck, Qt::LeftButton);
    QTest::mouseClick(shown->OkCommand, Qt::LeftButton);
    EXPECT_TRUE(dir.read(QStringLiteral("pelmora.ini")).endsWith("\r\nAPOP=0\r\n"));
}

TEST_F(SettingsDialogs, ServerDialogTicksApopForAnyNonZeroValue)
{
    state.apop = 2;
    EXPECT_TRUE(openServer()->ApopCheck->isChecked());
}

// An account file that is there but cannot be read (here a link to nothing) is not replaced by
// one that holds only the new values, and the box says why.
TEST_F(SettingsDialogs, AnUnreadableAccountFileIsLeftAndSaidSo)
{
    QDir(dir.path()).mkpath(QStringLiteral("★MailData"));
    const QString file = dir.file(QStringLiteral("★MailData/iniIdPass.ini"));
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("nowhere.ini")), file));
    IdPassForm* account = openAccount();
    type(account->IdText, QStringLiteral("a"));
    QTest::mouseClick(account->Check1, Qt::LeftButton);
    QTest::mouseClick(account->OKCommand, Qt::LeftButton);
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_TRUE(desktop.boxes[0].text.contains(QStringLiteral("読み込めないため、書き換えませんでした")))
        << desktop.boxes[0].text.toStdString();
    EXPECT_TRUE(QFileInfo(file).isSymLink());
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("nowhere.ini"))));
}

TEST_F(SettingsDialogs, UnwritableFilesAreReported)
{
    // Folders where the files should be: neither file can be written, even by root.
    QDir(dir.path()).mkpath(QStringLiteral("★MailData/iniIdPass.ini"));
    QDir(dir.path()).mkpath(QStringLiteral("pelmora.ini"));
    IdPassForm* account = openAccount();
    type(account->IdText, QStringLiteral("a"));
    QTest::mouseClick(account->Check1, Qt::LeftButton);
    QTest::mouseClick(account->OKCommand, Qt::LeftButton);
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_TRUE(desktop.boxes[0].text.contains(QStringLiteral("書き込めませんでした")));
    EXPECT_NE(windows.existing<IdPassForm>(), nullptr); // left open to try again or cancel

    OptionForm* server = openServer();
    type(server->Pop3Text, QStringLiteral("pop.example"));
    QTest::mouseClick(server->OkCommand, Qt::LeftButton);
    ASSERT_EQ(desktop.boxes.size(), 2u);
    EXPECT_TRUE(desktop.boxes[1].text.contains(QStringLiteral("pelmora.ini")));
    EXPECT_EQ(state.pop3Server, QStringLiteral("pop.example")); // still used for this run
}

TEST_F(SettingsDialogs, TheAutomaticCheckIsOffAtFirstAndSavedAtOnceWhenSet)
{
    QDir(dir.path()).mkdir(QStringLiteral("★MailData"));
    SetForm* f = windows.get<SetForm>();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->AutoCheck->text(), QStringLiteral("新着メールを自動で確認する"));
    EXPECT_EQ(f->MinutesLabel->text(), QStringLiteral("分ごと"));
    EXPECT_FALSE(f->AutoCheck->isChecked());
    EXPECT_FALSE(f->MinutesSpin->isEnabled());
    EXPECT_EQ(f->MinutesSpin->value(), 10);
    EXPECT_EQ(f->MinutesSpin->minimum(), 1);
    EXPECT_EQ(f->MinutesSpin->maximum(), 120);
    EXPECT_FALSE(dir.exists(QStringLiteral("★MailData/AutoCheck.ini"))); // opening writes nothing

    QSignalSpy changed(&state, &AppState::autoCheckChanged);
    QTest::mouseClick(f->AutoCheck, Qt::LeftButton);
    EXPECT_TRUE(f->MinutesSpin->isEnabled());
    EXPECT_EQ(state.autoCheck(), (AutoCheckSetting{true, 10}));
    EXPECT_EQ(dir.read(QStringLiteral("★MailData/AutoCheck.ini")), "[EXEINI]\r\nNUMBER=1\r\nNUMBER2=10\r\n");

    // Typed minutes count once the entry is done, not digit by digit; the box goes no further
    // than 120.
    f->MinutesSpin->setFocus();
    f->MinutesSpin->selectAll();
    QTest::keyClicks(f->MinutesSpin, "25");
    EXPECT_EQ(state.autoCheck().minutes, 10);
    QTest::keyClick(f->MinutesSpin, Qt::Key_Return);
    EXPECT_EQ(state.autoCheck(), (AutoCheckSetting{true, 25}));
    EXPECT_EQ(changed.size(), 2);
    f->MinutesSpin->selectAll();
    QTest::keyClicks(f->MinutesSpin, "120");
    QTest::keyClick(f->MinutesSpin, Qt::Key_Return);
    QTest::keyClick(f->MinutesSpin, Qt::Key_Up);
    EXPECT_EQ(state.autoCheck().minutes, 120);
    EXPECT_EQ(autocheckfile::read(dir.path()), (AutoCheckSetting{true, 120}));

    // Reopened, the window shows what was saved.
    f->close();
    windows.unload<SetForm>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetForm* again = windows.get<SetForm>();
    EXPECT_TRUE(again->AutoCheck->isChecked());
    EXPECT_EQ(again->MinutesSpin->value(), 120);
    QTest::mouseClick(again->AutoCheck, Qt::LeftButton);
    EXPECT_FALSE(state.autoCheck().on);
    EXPECT_EQ(autocheckfile::read(dir.path()), (AutoCheckSetting{false, 120}));
    EXPECT_TRUE(desktop.boxes.empty());
}

TEST_F(SettingsDialogs, AnAutomaticCheckThatCannotBeSavedStillHoldsForThisRunAndIsToldOnce)
{
    // A folder where the file should be: it cannot be written, even by root.
    QDir(dir.path()).mkpath(QStringLiteral("★MailData/AutoCheck.ini"));
    SetForm* f = windows.get<SetForm>();
    QTest::mouseClick(f->AutoCheck, Qt::LeftButton);
    f->MinutesSpin->stepUp();
    f->MinutesSpin->stepUp();
    EXPECT_EQ(state.autoCheck(), (AutoCheckSetting{true, 12}));
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_TRUE(desktop.boxes[0].text.startsWith(QStringLiteral("自動受信の設定を保存できませんでした。")));
}

} // namespace
