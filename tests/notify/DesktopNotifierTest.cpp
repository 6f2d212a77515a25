// The notifier against a real session bus (a private one per test) with the recording
// notification service on it, and with no bus or no service at all.
#include "DesktopNotifier.h"
#include "NewMailNotice.h"
#include "NotificationBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

class Notifier : public ::testing::Test {
protected:
    void startBus(const QStringList& arguments = {}) { ASSERT_TRUE(bus.start(arguments)) << qPrintable(bus.error()); }
    // Shows one notification and waits until the service has it; its id.
    uint showAndWait(DesktopNotifier& notifier, const QString& summary, const QString& body)
    {
        QSignalSpy shown(&notifier, &DesktopNotifier::shown);
        notifier.show(summary, body);
        EXPECT_TRUE(NotificationBus::waitFor([&] { return !shown.isEmpty(); }));
        return shown.isEmpty() ? 0 : shown.first().first().toUInt();
    }

    NotificationBus bus;
};

TEST_F(Notifier, TheServiceReceivesTheNewMailNoticeAndAClickOnItIsReported)
{
    startBus();
    DesktopNotifier notifier;
    ASSERT_TRUE(notifier.hasBus());
    QSignalSpy activated(&notifier, &DesktopNotifier::activated);
    const NewMailNotice notice = NewMailNotice::make(3, QStringLiteral("山田 太郎 <taro@example.jp>"), QStringLiteral("会議の件"));
    const uint id = showAndWait(notifier, notice.summary, notice.body);
    ASSERT_NE(id, 0u);

    const QJsonArray sent = bus.notifications();
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject n = sent.first().toObject();
    EXPECT_EQ(n["summary"].toString(), QStringLiteral("新着メールが 3 件届きました。"));
    EXPECT_EQ(n["body"].toString(), QStringLiteral("差出人：山田 太郎 <taro@example.jp>\n件名：会議の件\nほか 2 件"));
    EXPECT_EQ(n["replaces_id"].toInt(), 0);
    EXPECT_EQ(n["app_name"].toString(), QStringLiteral("個性メール"));
    EXPECT_TRUE(n["actions"].toArray().contains(QStringLiteral("default")));
    EXPECT_EQ(n["hints"].toObject()["desktop-entry"].toString(), QStringLiteral("koseimail"));
    EXPECT_EQ(notifier.shownId(), id);

    // A click on another program's notification opens nothing.
    bus.click(id + 100);
    // Nor does the same signal sent by anyone but the service.
    QDBusMessage fake = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                   QStringLiteral("org.freedesktop.Notifications"),
                                                   QStringLiteral("ActionInvoked"));
    fake << id << QStringLiteral("default");
    QDBusConnection::sessionBus().send(fake);
    NotificationBus::waitFor([] { return false; }, 300);
    EXPECT_EQ(activated.size(), 0);

    bus.click(id);
    EXPECT_TRUE(NotificationBus::waitFor([&] { return activated.size() == 1; }));
    // The service closes a clicked notification: nothing is left to replace or click.
    EXPECT_TRUE(NotificationBus::waitFor([&] { return notifier.shownId() == 0; }));
    bus.click(id);
    NotificationBus::waitFor([] { return false; }, 300);
    EXPECT_EQ(activated.size(), 1);
}

TEST_F(Notifier, ANewNotificationTakesThePlaceOfTheOneStillShown)
{
    startBus();
    DesktopNotifier notifier;
    const uint first = showAndWait(notifier, QStringLiteral("一"), QStringLiteral("a"));
    // Three asked for at once: the second goes out, the third waits for its answer (and would
    // take the place of any asked for after it). Each takes the place of the first: nothing
    // piles up beside it.
    notifier.show(QStringLiteral("二"), QStringLiteral("b"));
    notifier.show(QStringLiteral("X"), QStringLiteral("x"));
    notifier.show(QStringLiteral("三"), QStringLiteral("c"));
    ASSERT_TRUE(NotificationBus::waitFor([&] { return bus.notifications().size() == 3; }));
    NotificationBus::waitFor([] { return false; }, 300);
    QJsonArray sent = bus.notifications();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[1].toObject()["summary"].toString(), QStringLiteral("二"));
    EXPECT_EQ(sent[2].toObject()["summary"].toString(), QStringLiteral("三"));
    EXPECT_EQ(sent[1].toObject()["replaces_id"].toInteger(), first);
    EXPECT_EQ(sent[2].toObject()["replaces_id"].toInteger(), first);
    EXPECT_EQ(notifier.shownId(), first);

    // Once the user dismissed it, the next one is new.
    bus.dismiss(first);
    ASSERT_TRUE(NotificationBus::waitFor([&] { return notifier.shownId() == 0; }));
    showAndWait(notifier, QStringLiteral("四"), QStringLiteral("d"));
    sent = bus.notifications();
    ASSERT_EQ(sent.size(), 4);
    EXPECT_EQ(sent[3].toObject()["replaces_id"].toInteger(), 0);

    // Withdrawn: the service is asked to close it.
    const uint last = notifier.shownId();
    notifier.withdraw();
    ASSERT_TRUE(NotificationBus::waitFor([&] {
        const QJsonArray all = bus.recorded();
        return !all.isEmpty() && all.last().toObject()["method"] == QStringLiteral("CloseNotification");
    }));
    EXPECT_EQ(bus.recorded().last().toObject()["id"].toInteger(), last);
    EXPECT_EQ(notifier.shownId(), 0u);
}

// Where the service does not read markup the text goes as it is (the first test: an address in
// angle brackets); where it does, what looks like markup is escaped.
TEST_F(Notifier, TextFromTheMailIsEscapedForAServiceThatReadsMarkup)
{
    const QString body = QStringLiteral("差出人：<a href=\"x\">A & B</a>");
    startBus({QStringLiteral("--markup")});
    DesktopNotifier notifier;
    showAndWait(notifier, QStringLiteral("s"), body);
    ASSERT_EQ(bus.notifications().size(), 1);
    EXPECT_EQ(bus.notifications()[0].toObject()["body"].toString(),
              QStringLiteral("差出人：&lt;a href=&quot;x&quot;&gt;A &amp; B&lt;/a&gt;"));
}

TEST_F(Notifier, ABusWithoutANotificationServiceShowsNothingAndFailsQuietly)
{
    startBus({QStringLiteral("--no-service")});
    DesktopNotifier notifier;
    ASSERT_TRUE(notifier.hasBus());
    QSignalSpy failed(&notifier, &DesktopNotifier::failed);
    QSignalSpy shown(&notifier, &DesktopNotifier::shown);
    for (int round = 0; round < 2; ++round) {
        notifier.show(QStringLiteral("新着"), QStringLiteral("本文"));
        ASSERT_TRUE(NotificationBus::waitFor([&] { return failed.size() == round + 1; }));
    }
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(notifier.shownId(), 0u);
    notifier.withdraw();
}

TEST(NotifierWithoutBus, NothingIsSentAndNothingFails)
{
    // A session bus address that leads nowhere, as on a machine without a desktop session.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/koseimail-test-bus");
    DesktopNotifier notifier;
    EXPECT_FALSE(notifier.hasBus());
    QSignalSpy failed(&notifier, &DesktopNotifier::failed);
    QSignalSpy shown(&notifier, &DesktopNotifier::shown);
    notifier.show(QStringLiteral("新着"), QStringLiteral("本文"));
    notifier.withdraw();
    NotificationBus::waitFor([] { return false; }, 200);
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_TRUE(shown.isEmpty());
}

TEST(NewMailNoticeText, SenderAndSubjectBecomeOneShortLineEach)
{
    struct Case {
        QString in;
        QString out;
    };
    const QString longName = QString(100, QChar(0x3042));
    const Case cases[] = {
        {QStringLiteral("山田 太郎"), QStringLiteral("山田 太郎")},
        {QStringLiteral("  a\r\nBcc: x@example.jp\tb  "), QStringLiteral("a Bcc: x@example.jp b")},
        {QStringLiteral("a\u2028b\u0085c\u200Ed"), QStringLiteral("a b cd")},
        {QString(), QString()},
        {QStringLiteral("\r\n\t "), QString()},
        {longName, QString(79, QChar(0x3042)) + QChar(0x2026)},
        {QString(80, QChar(0x3042)), QString(80, QChar(0x3042))},
        // A character outside the basic plane is not cut in half.
        {QString(78, QLatin1Char('x')) + QStringLiteral("😀😀"), QString(78, QLatin1Char('x')) + QChar(0x2026)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(NewMailNotice::oneLine(c.in, 80), c.out);
    }
    const NewMailNotice one = NewMailNotice::make(1, {}, QStringLiteral("件名\r\n続き"));
    EXPECT_EQ(one.summary, QStringLiteral("新着メールが 1 件届きました。"));
    EXPECT_EQ(one.body, QStringLiteral("差出人：（差出人なし）\n件名：件名 続き"));
}

} // namespace
