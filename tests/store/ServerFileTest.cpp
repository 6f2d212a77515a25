/*
 * Checks how serverfile parses key=value lines, and that write produces a four-line file that read
 * brings back unchanged.
 */
#include "ServerFile.h"
#include "TempProgramDir.h"

#include <gtest/gtest.h>

TEST(ServerFile, LineRules)
{
    ServerSettings s;
    // Only upper-case keys count and a later key replaces an earlier one. The final POP3 line, 120
    // characters long, replaces pop.example but is kept to 100 characters.
    serverfile::parse("smtp=lower.example\r\nSMTP=smtp.example\r\nPOP3=pop.example\r\n"
                      "MAIL=first@example\r\nMAIL=second@example\r\nAPOP=abc\r\n garbage\r\n"
                      "POP3=" + QByteArray(120, 'p') + "\r\n",
                      s);
    EXPECT_EQ(s.smtp, QStringLiteral("smtp.example"));
    EXPECT_EQ(s.mail, QStringLiteral("second@example"));
    EXPECT_EQ(s.apop, 0);
    EXPECT_EQ(s.pop3, QString(100, u'p'));

    // Leading digits are read after optional blanks and a sign, and anything after them is
    // ignored. A value past the qint16 range becomes 32767, and an empty or non-numeric value
    // gives 0.
    const struct {
        const char* text;
        qint16 apop;
    } apop[] = {{"APOP=1", 1}, {"APOP=0", 0}, {"APOP=abc", 0}, {"APOP=2x", 2}, {"APOP= 7", 7},
                {"APOP=-1", -1}, {"APOP=99999999", 32767}, {"APOP=", 0}};
    for (const auto& c : apop) {
        ServerSettings t;
        serverfile::parse(c.text, t);
        EXPECT_EQ(t.apop, c.apop) << c.text;
    }

    ServerSettings lower;
    serverfile::parse("smtp=x\r\nPop3=y\r\n", lower);
    EXPECT_TRUE(lower.smtp.isEmpty());
    EXPECT_TRUE(lower.pop3.isEmpty());
}

TEST(ServerFile, WritesFourLinesAndReadsThemBack)
{
    TempProgramDir dir;
    ServerSettings s{QStringLiteral("smtp.example"), QStringLiteral("pop3s://pop.example"),
                     QStringLiteral("太郎@example.jp"), 1};
    // The exact bytes are compared, which fixes the key order, the CRLF endings and the encoding
    // of the non-ASCII address.
    ASSERT_TRUE(serverfile::write(serverfile::kFileName, s));
    EXPECT_EQ(dir.read(QStringLiteral("pelmora.ini")),
              QByteArray("SMTP=smtp.example\r\nPOP3=pop3s://pop.example\r\nMAIL=\x91\xBE\x98\x59@example.jp\r\n"
                         "APOP=1\r\n"));
    ServerSettings back;
    ASSERT_TRUE(serverfile::read(serverfile::kFileName, back));
    EXPECT_EQ(back.smtp, s.smtp);
    EXPECT_EQ(back.pop3, s.pop3);
    EXPECT_EQ(back.mail, s.mail);
    EXPECT_EQ(back.apop, 1);
    // A file that does not exist makes read return false.
    EXPECT_FALSE(serverfile::read(QStringLiteral("missing.ini"), back));
}
