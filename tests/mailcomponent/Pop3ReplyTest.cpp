// The reading of a POP3 server's replies: numbers within their range, nothing guessed.
#include "CurlSetup.h"
#include "Pop3Reply.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// statCount takes the message count only from a "+OK" reply whose first field is a plain
// non-negative decimal that fits in an int: 2147483647 is accepted and one more is refused.
// Several blanks or a tab after "+OK" are allowed, while words, a sign, a missing field and "-ERR"
// all fail.
TEST(Pop3Reply, NumbersAreReadWithinTheirRange)
{
    struct Case {
        const char* reply;
        bool ok;
        int count;
    };
    const Case stat[] = {
        {"+OK 3 1200", true, 3},
        {"+OK  0 0", true, 0},
        {"+OK\t7", true, 7},
        {"+OK 2147483647 1", true, 2147483647},
        {"+OK 2147483648 1", false, 0},
        {"+OK 99999999999999999999 1", false, 0},
        {"+OK -1 0", false, 0},
        {"+OK", false, 0},
        {"+OK maildrop has 3", false, 0},
        {"-ERR 3 1200", false, 0},
        {"", false, 0},
    };
    for (const Case& c : stat) {
        // The -5 is a marker. When a reply is refused the else branch expects it to still be
        // there, so a failing read must leave `count` untouched.
        int count = -5;
        EXPECT_EQ(pop3reply::statCount(c.reply, count), c.ok) << c.reply;
        if (c.ok)
            EXPECT_EQ(count, c.count) << c.reply;
        else
            EXPECT_EQ(count, -5) << c.reply;
    }

    // listSize needs both the message number and a size after "+OK", and the size must be
    // non-negative and fit in a long. byteCount reads a bare decimal, so an empty string or a
    // leading letter is refused.
    long bytes = -1;
    EXPECT_TRUE(pop3reply::listSize("+OK 2 4096", bytes));
    EXPECT_EQ(bytes, 4096);
    EXPECT_FALSE(pop3reply::listSize("+OK 2", bytes));
    EXPECT_FALSE(pop3reply::listSize("+OK 2 -4", bytes));
    EXPECT_FALSE(pop3reply::listSize("+OK 2 99999999999999999999999", bytes));
    EXPECT_TRUE(pop3reply::byteCount("77", bytes));
    EXPECT_EQ(bytes, 77);
    EXPECT_FALSE(pop3reply::byteCount("", bytes));
    EXPECT_FALSE(pop3reply::byteCount("x1", bytes));
}

// listingLine needs a message number of at least 1 that fits an int, a blank, and a non-empty
// value. Blanks around the value are trimmed but blanks inside it are kept, so "3 a b" gives "a
// b".
TEST(Pop3Reply, ListingLinesAndUniqueIds)
{
    struct Case {
        const char* line;
        bool ok;
        int number;
        const char* value;
    };
    const Case lines[] = {
        {"1 120", true, 1, "120"},
        {"12  abc  ", true, 12, "abc"},
        {"3 a b", true, 3, "a b"},
        {"0 5", false, 0, ""},
        {"-1 5", false, 0, ""},
        {"3", false, 0, ""},
        {"3 ", false, 0, ""},
        {"3x 5", false, 0, ""},
        {"2147483648 5", false, 0, ""},
        {"", false, 0, ""},
    };
    for (const Case& c : lines) {
        int n = 0;
        std::string value;
        EXPECT_EQ(pop3reply::listingLine(c.line, n, value), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(n, c.number) << c.line;
            EXPECT_EQ(value, c.value) << c.line;
        }
    }

    // uniqueId reads the id after the number in a "+OK" reply and trims its blanks. A missing id,
    // a non-numeric number or "-ERR" fails, and the checks at the end expect `uid` to be left as
    // it was.
    std::string uid = "unchanged";
    EXPECT_TRUE(pop3reply::uniqueId("+OK 1 whqtswO00WBw418f9t5JxYwZ", uid));
    EXPECT_EQ(uid, "whqtswO00WBw418f9t5JxYwZ");
    EXPECT_TRUE(pop3reply::uniqueId("+OK 1  id ", uid));
    EXPECT_EQ(uid, "id");
    uid = "unchanged";
    EXPECT_FALSE(pop3reply::uniqueId("+OK 1", uid));
    EXPECT_FALSE(pop3reply::uniqueId("+OK 1 ", uid));
    EXPECT_FALSE(pop3reply::uniqueId("+OK one two", uid));
    EXPECT_FALSE(pop3reply::uniqueId("-ERR 1 id", uid));
    EXPECT_EQ(uid, "unchanged");
}

TEST(Pop3Reply, ApopTimestampAndDataLines)
{
    // apopTimestamp returns the first span that opens with '<' and closes with a later '>'. A
    // stray '>' before it is skipped, and a '<' that is never closed gives an empty string.
    EXPECT_EQ(pop3reply::apopTimestamp("+OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>"),
              "<1896.697170952@dbc.mtview.ca.us>");
    EXPECT_EQ(pop3reply::apopTimestamp("+OK ready"), "");
    EXPECT_EQ(pop3reply::apopTimestamp("+OK <unclosed"), "");
    EXPECT_EQ(pop3reply::apopTimestamp("+OK > before <a> after"), "<a>");

    // appendDataLine drops one leading dot and adds no line end, which is why the expected text
    // runs the lines together. An empty line adds nothing. A lone "." ends the data, returns false
    // and leaves `out` as it was.
    std::string out;
    EXPECT_TRUE(pop3reply::appendDataLine("..starts with a dot", out));
    EXPECT_TRUE(pop3reply::appendDataLine("plain", out));
    EXPECT_TRUE(pop3reply::appendDataLine("", out));
    EXPECT_TRUE(pop3reply::appendDataLine("..", out));
    EXPECT_EQ(out, ".starts with a dotplain.");
    EXPECT_FALSE(pop3reply::appendDataLine(".", out));
    EXPECT_EQ(out, ".starts with a dotplain.");
}

} // namespace

namespace {

// The server's lines as libcurl hands them over while it connects, one by one.
bool offersPipelining(const std::string& lines)
{
    // Each piece keeps its '\n' and is passed in the shape of libcurl's write callback (size 1,
    // count bytes). When the last line has no '\n', find gives npos, min turns that into size()-1,
    // and the +1 then ends the piece at size(). An empty input never enters the loop.
    ServerReplies replies{ServerName{}};
    for (size_t start = 0; start < lines.size();) {
        const size_t end = std::min(lines.find('\n', start), lines.size() - 1) + 1;
        std::string line = lines.substr(start, end - start);
        collectServerReply(line.data(), 1, line.size(), &replies);
        start = end;
    }
    return replies.pipeliningOffered;
}

// PIPELINING counts only as a whole line, in any case and with a trailing blank allowed. A
// greeting that mentions it, or a longer word that contains it, does not count.
TEST(Pop3Reply, PipeliningIsOfferedOnlyByALineThatNamesIt)
{
    EXPECT_TRUE(offersPipelining("+OK\r\nUSER\r\nPIPELINING\r\n.\r\n"));
    EXPECT_TRUE(offersPipelining("+OK ready\r\n+OK\r\nTOP\r\npipelining \r\n.\r\n"));
    EXPECT_FALSE(offersPipelining("+OK\r\nUSER\r\nUIDL\r\n.\r\n"));
    EXPECT_FALSE(offersPipelining("+OK PIPELINING is not offered\r\nX-PIPELINING\r\n"));
    EXPECT_FALSE(offersPipelining(""));
}

} // namespace
