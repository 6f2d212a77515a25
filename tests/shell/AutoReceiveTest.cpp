// New mail that comes by itself, as the user meets it: the main window's timer receiving from
// the real Dovecot of the test fixture, quietly, with the recording notification service on a
// private session bus seeing the notification, and a click on it opening the viewer.
#include "AppFixture.h"
#include "AutoReceive.h"
#include "BusyGuard.h"
#include "DesktopNotifier.h"
#include "MailRecordStore.h"
#include "MailServerEnv.h"
#include "NotificationBus.h"
#include "ReceiveTestMail.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

using receivetest::plainMessage;

class AutoCheck : public AppFixture {
protected:
    void SetUp() override
    {
        env = MailServerEnv::get();
        ASSERT_NE(env, nullptr);
        user = MailServerEnv::userForTest();
        QDir(dir.path()).mkdir(QStringLiteral("★MailData"));
        receivetest::writeServerFile(dir, env->smtp, env->pop3);
        receivetest::writeAccount(dir, user, env->password);
    }
    void start()
    {
        main = startMainForm();
        main->show();
    }
    qint64 storedCount() const { return ReceivedMailStore(dir.path()).count(); }
    // The timer's wait cut short: its own tick starts the check, as it does after N minutes.
    bool tickSoon(const std::function<bool()>& done)
    {
        main->Timer3->start(10);
        return NotificationBus::waitFor(done, 20000);
    }
    void activateMainWindow()
    {
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(main.get(), &activate);
        QCoreApplication::processEvents();
    }

    const MailServerEnv* env = nullptr;
    std::string user;
    std::unique_ptr<MainForm> main;
    NotificationBus bus;
};

TEST_F(AutoCheck, TheTimerReceivesQuietlyTheNotificationTellsAndAClickOpensTheViewer)
{
    ASSERT_TRUE(bus.start()) << qPrintable(bus.error());
    autocheckfile::write(dir.path(), {true, 7});
    start();
    // Set to every 7 minutes in the settings window at an earlier run.
    ASSERT_TRUE(main->Timer3->isActive());
    EXPECT_EQ(main->Timer3->interval(), 7 * 60 * 1000);
    main->Check2->setChecked(true); // even with the viewer to open by itself after a receive

    env->deliver(user, plainMessage("first", "body one"), 1);
    env->deliver(user, plainMessage("second", "body two"), 2);
    ASSERT_TRUE(tickSoon([&] { return storedCount() == 2 && !ReceiveController::running(); }));

    // Received as the button does, but no box, and no window came forward.
    EXPECT_TRUE(env->messageFiles(user).empty());
    EXPECT_EQ(main->Text6->text(), QStringLiteral("2"));
    EXPECT_EQ(main->Text3->text(), QStringLiteral("新着メール有り。"));
    EXPECT_EQ(main->Text1->toPlainText(), QStringLiteral("2 件のメールを受信しました。"));
    EXPECT_TRUE(desktop.boxes.empty());
    const TyakuForm* viewer = windows.existing<TyakuForm>();
    EXPECT_TRUE(viewer == nullptr || !viewer->isVisible());
    EXPECT_EQ(main->autoReceive().unseen(), 2);
    // The next check a whole wait after this one.
    EXPECT_TRUE(main->Timer3->isActive());
    EXPECT_EQ(main->Timer3->interval(), 7 * 60 * 1000);

    ASSERT_TRUE(NotificationBus::waitFor([&] { return bus.notifications().size() == 1; }));
    const QJsonObject n = bus.notifications()[0].toObject();
    EXPECT_EQ(n["summary"].toString(), QStringLiteral("新着メールが 2 件届きました。"));
    EXPECT_EQ(n["body"].toString(), QStringLiteral("差出人：sender@example.jp\n件名：first\nほか 1 件"));

    ASSERT_TRUE(NotificationBus::waitFor([&] { return main->autoReceive().notifier()->shownId() != 0; }));
    bus.click(static_cast<uint>(n["id"].toInteger()));
    ASSERT_TRUE(NotificationBus::waitFor([&] {
        const TyakuForm* v = windows.existing<TyakuForm>();
        return v && v->isVisible();
    }));
    EXPECT_EQ(windows.existing<TyakuForm>()->MailListView->topLevelItemCount(), 2);
    EXPECT_EQ(main->autoReceive().unseen(), 0);
}

TEST_F(AutoCheck, OffByDefaultAndFollowsTheSettingsWindow)
{
    start();
    EXPECT_FALSE(main->Timer3->isActive());
    SetForm* settings = windows.get<SetForm>();
    QTest::mouseClick(settings->AutoCheck, Qt::LeftButton);
    EXPECT_TRUE(main->Timer3->isActive());
    EXPECT_EQ(main->Timer3->interval(), 10 * 60 * 1000);
    settings->MinutesSpin->setValue(120);
    EXPECT_EQ(main->Timer3->interval(), 120 * 60 * 1000);
    QTest::mouseClick(settings->AutoCheck, Qt::LeftButton);
    EXPECT_FALSE(main->Timer3->isActive());
    // A tick that was already on its way when the check was turned off does nothing.
    env->deliver(user, plainMessage("waiting", "body"), 1);
    main->Timer3_Timer();
    EXPECT_EQ(storedCount(), 0);
}

TEST_F(AutoCheck, ErrorsAreKeptForTheReturnToTheWindowAndToldOnce)
{
    autocheckfile::write(dir.path(), {true, 5});
    start();
    env->deliver(user, plainMessage("kept", "body"), 1);
    receivetest::writeAccount(dir, user, "wrong-password");
    main->Timer3_Timer();
    EXPECT_TRUE(desktop.boxes.empty());
    EXPECT_EQ(main->Text3->text(), QStringLiteral("新着メール無し。"));
    ASSERT_EQ(main->autoReceive().keptNotices().size(), 1);
    const QString serverSaid = main->autoReceive().keptNotices()[0];
    EXPECT_FALSE(serverSaid.isEmpty());

    // The user comes back to the main window: one box says it.
    activateMainWindow();
    ASSERT_TRUE(NotificationBus::waitFor([&] { return desktop.boxes.size() == 1; }));
    EXPECT_EQ(desktop.boxes[0].title, QStringLiteral("新着メールの自動確認"));
    EXPECT_TRUE(desktop.boxes[0].text.startsWith(QStringLiteral("新着メールを自動で確認したときに、次のお知らせがありました。")));
    EXPECT_TRUE(desktop.boxes[0].text.endsWith(serverSaid));
    EXPECT_TRUE(main->autoReceive().keptNotices().isEmpty());

    // The same failure at the next checks is not said again, nor on the next returns.
    main->Timer3_Timer();
    main->Timer3_Timer();
    activateMainWindow();
    NotificationBus::waitFor([] { return false; }, 200);
    EXPECT_EQ(desktop.boxes.size(), 1u);

    // A missing account does not open the account dialog: it is said on the return as well.
    receivetest::writeAccount(dir, user, "");
    main->Timer3_Timer();
    EXPECT_EQ(windows.existing<IdPassForm>(), nullptr);
    activateMainWindow();
    ASSERT_TRUE(NotificationBus::waitFor([&] { return desktop.boxes.size() == 2; }));
    EXPECT_TRUE(desktop.boxes[1].text.contains(QStringLiteral("IDとパスワードが保存されていないため")));

    // Once a check goes well, a failure that comes back is told again.
    receivetest::writeAccount(dir, user, env->password);
    main->Timer3_Timer();
    EXPECT_EQ(storedCount(), 1);
    receivetest::writeAccount(dir, user, "wrong-password");
    main->Timer3_Timer();
    activateMainWindow();
    ASSERT_TRUE(NotificationBus::waitFor([&] { return desktop.boxes.size() == 3; }));
    EXPECT_EQ(desktop.boxes[2].text, desktop.boxes[0].text);
}

TEST_F(AutoCheck, NeverStartsWhileTheProgramIsBusyAndTheButtonDuringACheckDoesNotReceiveTwice)
{
    autocheckfile::write(dir.path(), {true, 3});
    start();
    env->deliver(user, plainMessage("one", "body"), 1);
    env->deliver(user, plainMessage("two", "body"), 2);

    // A send (or any box) going on: the check waits and tries again shortly.
    {
        const BusyGuard sending;
        main->Timer3_Timer();
    }
    EXPECT_EQ(storedCount(), 0);
    EXPECT_EQ(main->Timer3->interval(), AutoReceive::kRetryMs);
    EXPECT_TRUE(main->Timer3->isActive());

    // The user typing in a window: the check waits too, so that no key is swallowed while it runs.
    main->Timer3->stop();
    QTest::keyClick(main->Text1, Qt::Key_A);
    main->Timer3_Timer();
    EXPECT_EQ(storedCount(), 0);
    EXPECT_EQ(main->Timer3->interval(), AutoReceive::kRetryMs);
    EXPECT_TRUE(main->Timer3->isActive());
    QTest::qWait(AutoReceive::kTypingPauseMs + 200);

    // "メール受信" pressed while the check runs: the click is held like all input during a
    // receive, and the handler reached some other way does not start a second run.
    int presses = 0;
    QObject::connect(&state, &AppState::progressReported, main.get(), [&](const QString& line) {
        if (presses == 0 && line.contains(QStringLiteral("件受信中"))) {
            ++presses;
            QTest::mouseClick(main->Command4, Qt::LeftButton);
            main->Command4_Click();
        }
    });
    main->Timer3_Timer();
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(storedCount(), 2);
    EXPECT_EQ(main->Text6->text(), QStringLiteral("2"));
    EXPECT_TRUE(desktop.boxes.empty());
    EXPECT_EQ(main->Timer3->interval(), 3 * 60 * 1000);

    // The user's own receive starts the wait afresh as well.
    main->Timer3->start(1000);
    QTest::mouseClick(main->Command4, Qt::LeftButton);
    EXPECT_EQ(main->Timer3->interval(), 3 * 60 * 1000);
}

TEST_F(AutoCheck, WithoutASessionBusMailStillComesAndNothingElseChanges)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/koseimail-test-bus");
    autocheckfile::write(dir.path(), {true, 1});
    start();
    env->deliver(user, plainMessage("quiet", "body"), 1);
    main->Timer3_Timer();
    EXPECT_EQ(storedCount(), 1);
    EXPECT_EQ(main->Text6->text(), QStringLiteral("1"));
    EXPECT_TRUE(desktop.boxes.empty());
    ASSERT_NE(main->autoReceive().notifier(), nullptr);
    EXPECT_FALSE(main->autoReceive().notifier()->hasBus());
    EXPECT_EQ(main->autoReceive().unseen(), 1);
    // Where the desktop has no tray (as here), there is no tray icon either.
    EXPECT_EQ(main->autoReceive().tray(), nullptr);
}

} // namespace
