#include "ReplySubject.h"

#include <gtest/gtest.h>

namespace {

// The reply's subject is one line, whatever the received subject held.
TEST(ReplySubject, IsReAndTwoBlanksBeforeTheTrimmedSubjectOnOneLine)
{
    const struct {
        QString received, reply;
    } cases[] = {
        {QStringLiteral(" Hello "), QStringLiteral("Re:  Hello")},
        {QStringLiteral("会議のお知らせ"), QStringLiteral("Re:  会議のお知らせ")},
        {QStringLiteral("Minutes\r\nheld on Monday"), QStringLiteral("Re:  Minutes held on Monday")},
        {QStringLiteral("Taro\nReply-To: evil@example.org"), QStringLiteral("Re:  Taro Reply-To: evil@example.org")},
        {QStringLiteral("lone\rreturn"), QStringLiteral("Re:  lone return")},
        {QString::fromUtf16(u"nul\u0000and\u001Bescape", 15), QStringLiteral("Re:  nulandescape")},
        {QStringLiteral("\r\n"), QStringLiteral("Re:  ")},
    };
    for (const auto& c : cases) {
        const QString reply = replySubject(c.received);
        EXPECT_EQ(reply, c.reply) << c.received.toStdString();
        EXPECT_FALSE(reply.contains(u'\r') || reply.contains(u'\n') || reply.contains(QChar(0)));
    }
}

} // namespace
