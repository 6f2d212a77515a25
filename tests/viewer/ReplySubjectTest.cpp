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

// Replying to a reply does not add another "Re:": the subject stays as the other side sent it.
TEST(ReplySubject, AReplyToAReplyKeepsItsOnePrefix)
{
    const struct {
        QString received, reply;
    } cases[] = {
        {QStringLiteral("Re:  Hello"), QStringLiteral("Re:  Hello")},
        {QStringLiteral("  RE: 会議"), QStringLiteral("RE: 会議")},
        {QStringLiteral("re:x"), QStringLiteral("re:x")},
        {QStringLiteral("Re：議事録"), QStringLiteral("Re：議事録")},
        {QStringLiteral("Re\r\n: folded"), QStringLiteral("Re : folded")},
        // Not a reply prefix: a word that merely begins with the letters.
        {QStringLiteral("Report: May"), QStringLiteral("Re:  Report: May")},
        {QStringLiteral("Fwd: Re: x"), QStringLiteral("Re:  Fwd: Re: x")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(replySubject(c.received), c.reply) << c.received.toStdString();
    // However many rounds, one prefix.
    QString subject = QStringLiteral("打ち合わせ");
    for (int round = 0; round < 4; ++round)
        subject = replySubject(subject);
    EXPECT_EQ(subject, QStringLiteral("Re:  打ち合わせ"));
}

} // namespace
