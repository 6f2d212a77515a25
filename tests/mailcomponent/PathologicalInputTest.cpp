// Inputs that once took time growing with the square of their size. Each is large enough that
// such a parser would run for minutes, so ctest's time-out (not a timed assertion) catches a
// return of the fault; the results are checked as well.
#include "HtmlText.h"
#include "MailComponent.h"
#include "MessageReader.h"
#include "MimeText.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

namespace {

// Unclosed encoded words: each "=?" used to search the rest of the header for "?=".
TEST(PathologicalInput, UnclosedEncodedWordsInAFourMegabyteSubject)
{
    const std::string subject = repeated("=?a?B?x", 4 << 20);
    EXPECT_TRUE(mimetext::decodeWords(subject, mimetext::Target::Cp932) == subject);
    const std::string words = repeated("=?a?B?x?= =?b?B?x?=", 4 << 20);
    EXPECT_TRUE(mailcharset::isValidUtf8(mimetext::decodeWords(words, mimetext::Target::Utf8)));
}

// Every <script> used to lower-case the rest of the page; every '&' searched it for ';'.
TEST(PathologicalInput, ManyScriptTagsAndAmpersandsInMegabytesOfHtml)
{
    const std::string scripts = repeated("<script></script>x", 4 << 20);
    EXPECT_TRUE(htmlToText(scripts) == std::string(scripts.size() / 18, 'x'));
    EXPECT_EQ(htmlToText(repeated("<Title>a</TITLE>", 4 << 20)), "");
    EXPECT_EQ(htmlToText(repeated("<script>", 4 << 20)), "");
    // (Bare '&' was the milder case: 1 MB took a second, so this one is larger.)
    const std::string amps = repeated("&", 16 << 20);
    EXPECT_TRUE(htmlToText(amps) == amps);
    const std::string unfinished = repeated("a &amp b ", 16 << 20);
    EXPECT_EQ(htmlToText(unfinished).size(), unfinished.size() - 1); // less the blank at the end
}

// A message of a quarter of a million tiny unnamed parts: each part used to try every
// number already given, and every part was built in memory.
TEST(PathologicalInput, QuarterOfAMillionTinyParts)
{
    MailInitializeWinSock();
    std::string raw = "Subject: parts\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
        + repeated("--b\r\n\r\n\r\n--b\r\nContent-Type: application/x-a\r\n\r\nx\r\n", 250000 * 46) + "--b--\r\n";
    MessageContent content = readMessage(raw);
    EXPECT_TRUE(content.tooManyParts);
    EXPECT_LE(content.attachments.size(), kMaxMessageParts);
    EXPECT_GT(content.attachments.size(), kMaxMessageParts / 3);
    TempFolder tmp;
    std::string header, body;
    mimetext::splitMessage(raw, header, body);
    EXPECT_EQ(MailAttachmentFileFirst(0, "", "", "", header, body, tmp.path().string() + "/", "", "", 0), 1);
    MailAttachmentFileClose(0);
    EXPECT_LE(std::distance(std::filesystem::directory_iterator(tmp.path()), std::filesystem::directory_iterator()),
              static_cast<long>(kMaxMessageParts + 1));
}

// Forwarded messages inside forwarded messages, ten thousand deep: nesting is bounded by the
// same part limit, so neither the parser nor the reader runs out of stack.
TEST(PathologicalInput, TenThousandNestedForwardedMessages)
{
    MailInitializeWinSock();
    std::string raw = "Subject: outer\r\n" + repeated("Content-Type: message/rfc822\r\n\r\nSubject: in\r\n", 10000 * 44)
        + "\r\ninnermost\r\n";
    MessageContent content = readMessage(raw);
    EXPECT_TRUE(content.tooManyParts);
    EXPECT_NE(u8(content.text).find("件名: in"), std::string::npos);
}

} // namespace
