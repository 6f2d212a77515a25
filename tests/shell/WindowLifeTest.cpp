// Window life across windows: no window is destroyed under a running handler, and a close asked
// for during a receive or a send (by the window manager, or by SIGTERM at log-out) is carried
// out once the work is over, with the settings written as on any close.
#include "AppFixture.h"

#include "TerminationSignal.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <csignal>

namespace {

const QString kData = QStringLiteral("★MailData/");

// Lets queued closes, signal notifications and deferred deletes run, as the event loop would.
void deliverEvents()
{
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

using WindowLife = AppFixture;

TEST_F(WindowLife, MainWindowClosedWhileASendErrorIsShownWaitsForTheSend)
{
    auto form = startMainForm();
    form->show();
    state.smtpServer = QStringLiteral("127.0.0.1:1"); // nothing listens there: the send fails
    state.mailAddress = QStringLiteral("me@example.jp");
    QTest::mouseClick(form->Command3, Qt::LeftButton);
    QPointer<WriteForm> compose = windows.existing<WriteForm>();
    ASSERT_TRUE(compose);
    compose->ToText->setText(QStringLiteral("someone@example.jp"));
    compose->SubjectText->setText(QStringLiteral("件名"));
    compose->rtfEd->setPlainText(QStringLiteral("本文"));

    int errorBoxes = 0;
    bool composeAliveDuringBox = false;
    int endedDuringBox = -1;
    desktop.whileOpen = [&](const RecordedBox& box) {
        if (box.title != QStringLiteral("送信エラー"))
            return;
        ++errorBoxes;
        form->close(); // from outside, as the window manager or a log-out does
        deliverEvents();
        composeAliveDuringBox = compose && compose->isVisible();
        endedDuringBox = processEnded;
    };
    QTest::mouseClick(compose->Command1, Qt::LeftButton);

    ASSERT_EQ(errorBoxes, 1);
    EXPECT_TRUE(composeAliveDuringBox);
    EXPECT_EQ(endedDuringBox, 0);
    EXPECT_TRUE(dir.exists(kData + QStringLiteral("plmdata10.data"))); // the message is kept as a draft

    // Once the send is over the close is carried out: settings written, every window gone.
    deliverEvents();
    EXPECT_EQ(processEnded, 1);
    EXPECT_FALSE(compose);
    EXPECT_EQ(dir.read(kData + QStringLiteral("ini.ini")), QByteArray("[EXEINI]\r\nNUMBER=0\r\nNUMBER2=0\r\n"));
}

TEST_F(WindowLife, SigtermDuringAReceiveEndsTheProgramWhenTheReceiveIsOver)
{
    auto form = startMainForm();
    form->show();
    ASSERT_TRUE(terminationsignal::closeOnSignal(form.get()));
    QTest::mouseClick(form->Check2, Qt::LeftButton); // a setting changed in this run
    state.pop3Server = QStringLiteral("127.0.0.1:1"); // the connection fails and says so
    int endedDuringBox = -1;
    desktop.whileOpen = [&](const RecordedBox&) {
        ASSERT_EQ(::raise(SIGTERM), 0);
        deliverEvents();
        endedDuringBox = processEnded;
    };
    QTest::mouseClick(form->Command4, Qt::LeftButton);

    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(endedDuringBox, 0);
    // The receive ran to its end before anything closed.
    EXPECT_EQ(form->Text3->text(), QStringLiteral("新着メール無し。"));
    deliverEvents();
    EXPECT_EQ(processEnded, 1);
    EXPECT_EQ(dir.read(kData + QStringLiteral("ini.ini")), QByteArray("[EXEINI]\r\nNUMBER=0\r\nNUMBER2=1\r\n"));
}

} // namespace
