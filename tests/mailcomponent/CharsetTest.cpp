// The charset arithmetic and header encoding the rest of the component relies on.
#include "MailCharset.h"
#include "MimeText.h"
#include "ServerName.h"
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <iconv.h>

namespace {

// glibc's own ISO-2022-JP encoder, as an independent reference for JIS X 0208.
bool referenceIso2022Jp(const std::string& utf8, std::string& out)
{
    iconv_t cd = iconv_open("ISO-2022-JP", "UTF-8");
    char buf[64];
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* dst = buf;
    size_t room = sizeof buf;
    bool ok = iconv(cd, &in, &inLeft, &dst, &room) != static_cast<size_t>(-1)
        && iconv(cd, nullptr, nullptr, &dst, &room) != static_cast<size_t>(-1);
    iconv_close(cd);
    out.assign(buf, dst - buf);
    return ok;
}

// Every JIS X 0208 character: the row/cell arithmetic both ways agrees with glibc's encoder.
TEST(Charset, IsoJpArithmeticAgreesWithIconvOverAllOfJisX0208)
{
    int compared = 0;
    for (int lead : {0x81, 0x82, 0x83, 0x84, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x91, 0x92, 0x93,
                     0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0xE0, 0xE1, 0xE2, 0xE3,
                     0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA}) {
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F)
                continue;
            std::string cp932{static_cast<char>(lead), static_cast<char>(trail)};
            std::string utf8 = u8(cp932);
            std::string reference;
            if (utf8 == "〓" && cp932 != "\x81\xAC")
                continue; // not a character
            if (!referenceIso2022Jp(utf8, reference))
                continue; // glibc maps a few (～ and the like) to other code points
            ASSERT_TRUE(mailcharset::fitsJisX0208(cp932));
            EXPECT_EQ(mailcharset::cp932ToIso2022Jp(cp932), reference) << std::hex << lead << trail;
            std::string back;
            ASSERT_TRUE(mailcharset::iso2022JpToCp932(reference, back));
            EXPECT_EQ(back, cp932) << std::hex << lead << trail;
            ++compared;
        }
    }
    EXPECT_GT(compared, 6800);
}

TEST(Charset, OnlyStandardJisCharactersCountAsFittingJisX0208)
{
    EXPECT_TRUE(mailcharset::fitsJisX0208(sj("漢字とかな、ABC～")));
    EXPECT_FALSE(mailcharset::fitsJisX0208(sj("①")));  // NEC row 13
    EXPECT_FALSE(mailcharset::fitsJisX0208(sj("ｶﾅ"))); // half-width kana
    EXPECT_FALSE(mailcharset::fitsJisX0208(sj("髙")));  // IBM extension
}

// Header texts written for sending: folded within 78 characters a line (the field name
// included), encoded words within 75, and they unfold and decode back to the same text; plain
// ASCII stays readable, folded only before its blanks.
TEST(Charset, FoldedHeaderTextsStayWithinTheLineAndWordLengths)
{
    std::string longAscii;
    for (int i = 0; longAscii.size() < 300; ++i)
        longAscii += "word" + std::to_string(i) + (i % 3 ? " " : "   ");
    const struct {
        std::string text;
        bool plain; // goes out unencoded
    } cases[] = {
        {"plain ascii subject", true},
        {longAscii, true},
        {"会議のお知らせ", false},
        {"とても長い件名が何度も折り返されて複数の符号化語に分かれることを確かめるための件名です", false},
        {"丸数字①と株㈱は UTF-8 で送られる、とても長い件名が何度も折り返されて複数の符号化語に分かれます", false},
        {"半角ｶﾀｶﾅも UTF-8", false},
        {std::string(90, 'x'), false},       // a word no line can hold
        {std::string(75, 'y'), false},       // a first word that does not fit beside the name
        {"=?not?Q?a_word?= really", false},  // would read as an encoded word
        {"", true},
    };
    const std::string field = "Subject:";
    for (const auto& c : cases) {
        std::string folded = mimetext::foldText(sj(c.text), field.size());
        EXPECT_TRUE(mailcharset::isAscii(folded)) << c.text;
        std::string wire = field + folded, unfolded;
        size_t start = 0;
        for (;;) {
            size_t nl = wire.find('\n', start);
            std::string line = wire.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
            EXPECT_LE(line.size(), 78u) << c.text << "\n" << line;
            if (start > 0) {
                EXPECT_TRUE(line.front() == ' ' || line.front() == '\t') << "a fold begins with a blank: " << line;
            }
            unfolded += line;
            if (nl == std::string::npos)
                break;
            start = nl + 1;
        }
        for (size_t w = wire.find("=?"); !c.plain && w != std::string::npos; w = wire.find("=?", w + 2)) {
            size_t end = wire.find("?=", wire.find('?', wire.find('?', w + 2) + 1) + 1);
            ASSERT_NE(end, std::string::npos);
            EXPECT_LE(end + 2 - w, 75u) << c.text;
            w = end;
        }
        const std::string value = unfolded.substr(field.size() + 1);
        if (c.plain)
            EXPECT_EQ(value, c.text);
        else
            EXPECT_EQ(u8(mimetext::decodeWords(value, mimetext::Target::Cp932)), c.text);
    }
}

TEST(Charset, HeaderSafeTextHasNoLineBreaksOrControls)
{
    const struct {
        std::string in, out;
    } cases[] = {
        {"Minutes\r\nheld on Monday", "Minutes held on Monday"},
        {"a\nb\rc\r\n\r\nd", "a b c  d"},
        {std::string("nul\0and", 7) + "\x1b$Besc\x0e\x0f" "ape\x7f", "nuland$Bescape"},
        {"tab\tstays", "tab\tstays"},
        {"表\r\n示", "表 示"}, // 表 ends in 0x5C, a trail byte that is no control
    };
    for (const auto& c : cases)
        EXPECT_EQ(u8(mimetext::headerSafe(sj(c.in))), c.out);

    // Bytes that are no character: a lead byte whose trail byte is missing or is a control
    // (it must not pair with what follows once the control is gone), and single bytes CP932
    // does not use.
    const struct {
        std::string in, out;
    } raw[] = {
        {std::string("\x96\0\x95\x5C", 4), "\x95\x5C"},
        {"\x96\r\nX", " X"},
        {"a\x81", "a"},
        {"\xF2\x7F" "E\xAF", "E\xAF"},
        {"\x80\xA0\xFD\xFE\xFFok", "ok"},
    };
    for (const auto& c : raw) {
        EXPECT_EQ(mimetext::headerSafe(c.in), c.out);
        EXPECT_EQ(mimetext::headerSafe(c.out), c.out);
    }
}

// Base64 of encoded words as mailers write them: padded, unpadded, cut short, with blanks; every
// whole byte comes out. And the encoding pads as the standard says.
TEST(Charset, Base64GivesEveryWholeByteOfAWord)
{
    const struct {
        std::string in, out;
    } decoded[] = {
        {"YWJj", "abc"}, {"YWI=", "ab"}, {"YWI", "ab"}, {"YQ==", "a"}, {"YQ", "a"}, {"YQ=", "a"},
        {"Y", ""}, {"", ""}, {"YW Jj\r\n", "abc"}, {"/wA=", std::string("\xff\0", 2)}, {"5bKp5pys", "岩本"},
    };
    for (const auto& c : decoded)
        EXPECT_EQ(mimetext::base64Decode(c.in), c.out) << c.in;
    const struct {
        std::string in, out;
    } encoded[] = {{"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {std::string("\xff\0", 2), "/wA="}};
    for (const auto& c : encoded)
        EXPECT_EQ(mimetext::base64Encode(c.in), c.out) << c.in;
}

TEST(Charset, CuttingNeverSplitsADoubleByteCharacter)
{
    std::string s = sj("aあいう");
    EXPECT_EQ(mailcharset::cutCp932(s, 0), "");
    EXPECT_EQ(mailcharset::cutCp932(s, 2), "a");
    EXPECT_EQ(mailcharset::cutCp932(s, 3), sj("aあ"));
    EXPECT_EQ(mailcharset::cutCp932(s, 4), sj("aあ"));
    EXPECT_EQ(mailcharset::cutCp932(s, 100), s);
}

TEST(Charset, UnlabelledOrMislabelledBytesFallBackToTheCharsetThatFits)
{
    struct Case {
        std::string bytes, label;
        const char* expected;
    } cases[] = {
        {"\xe6\x97\xa5\xe6\x9c\xac", "us-ascii", "日本"},       // UTF-8 labelled ASCII
        {sj("日本"), "utf-8", "日本"},                           // Shift_JIS labelled UTF-8
        {"\xc6\xfc\xcb\xdc\xb8\xec\xa4\xc7\xa4\xb9", "", "日本語です"}, // EUC-JP, no label
        {"\x1b$BF|K\\\x1b(B", "", "日本"},                      // ISO-2022-JP, no label
        {sj("日本"), "x-unknown-charset", "日本"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(u8(mailcharset::toCp932(c.bytes, c.label)), c.expected) << c.label;
}

TEST(ServerNameText, PlainTlsAndStarttlsForms)
{
    struct Case {
        const char* text;
        bool smtp, ok;
        const char* host;
        int port;
        ServerName::Tls tls;
    } cases[] = {
        {"mail.example.jp", false, true, "mail.example.jp", 110, ServerName::Tls::None},
        {" mail.example.jp:1110 ", false, true, "mail.example.jp", 1110, ServerName::Tls::None},
        {"pop3s://mail.example.jp", false, true, "mail.example.jp", 995, ServerName::Tls::Implicit},
        {"POP3://mail.example.jp", false, true, "mail.example.jp", 110, ServerName::Tls::Plain},
        {"smtp://smtp.example.jp:2525", true, true, "smtp.example.jp", 2525, ServerName::Tls::Plain},
        {"pop3+starttls://mail.example.jp:8110/", false, true, "mail.example.jp", 8110, ServerName::Tls::StartTls},
        {"smtp.example.jp", true, true, "smtp.example.jp", 25, ServerName::Tls::None},
        {"smtps://smtp.example.jp", true, true, "smtp.example.jp", 465, ServerName::Tls::Implicit},
        {"smtp+starttls://smtp.example.jp", true, true, "smtp.example.jp", 587, ServerName::Tls::StartTls},
        {"[::1]:2525", true, true, "[::1]", 2525, ServerName::Tls::None},
        {"", false, false, "", 0, ServerName::Tls::None},
        {"smtps://smtp.example.jp", false, false, "", 0, ServerName::Tls::None},
        {"mail.example.jp:99999", false, false, "", 0, ServerName::Tls::None},
        {"mail example.jp", false, false, "", 0, ServerName::Tls::None},
        {"http://mail.example.jp", false, false, "", 0, ServerName::Tls::None},
    };
    for (const Case& c : cases) {
        ServerName n;
        ASSERT_EQ(parseServerName(c.text, c.smtp, n), c.ok) << c.text;
        if (!c.ok)
            continue;
        EXPECT_EQ(n.host, c.host) << c.text;
        EXPECT_EQ(n.port, c.port) << c.text;
        EXPECT_EQ(n.tls, c.tls) << c.text;
    }
}

} // namespace

namespace {

// ESC, SO and SI typed or pasted into a text would switch the reader's character set in the
// middle of the ISO-2022-JP the program sends: only the encoder's own escapes go out.
TEST(Charset, ShiftCodesOfTheTextNeverReachIsoJpOutput)
{
    std::string text = "a\x1B(Jb\x0E" "c\x0F" + sj("漢") + "\x1B$Bd";
    ASSERT_TRUE(mailcharset::fitsJisX0208(text));
    EXPECT_EQ(mailcharset::cp932ToIso2022Jp(text), "a(Jbc\x1B$B4A\x1B(B$Bd");
    std::string encoded = mimetext::encodeWords(sj("件名") + "\x1B(I");
    std::string unfolded;
    for (char c : encoded)
        if (c != '\n')
            unfolded += c;
    EXPECT_EQ(u8(mimetext::decodeWords(unfolded, mimetext::Target::Cp932)), "件名(I");
}

TEST(Charset, EncodedWordsEndAtABlankOrTheirClose)
{
    struct Case {
        const char* raw;
        const char* decoded;
    } cases[] = {
        {"=?UTF-8?B?44GC?= =?UTF-8?B?44GE?=", "あい"},
        {"=?UTF-8?B?44GC?=x", "あx"},
        {"=?UTF-8?Q?a_b?= c", "a b c"},
        {"=?UTF-8?Q?a b?=", "=?UTF-8?Q?a b?="}, // a blank ends the word before its close
        {"=?a?B?=?UTF-8?B?44GC?=", "=?a?B?あ"},  // an unclosed word is text, the next still decodes
        {"=?UTF-8?B?44GC", "=?UTF-8?B?44GC"},
        {"=??B?44GC?=", "=??B?44GC?="},
    };
    for (const Case& c : cases)
        EXPECT_EQ(u8(mimetext::decodeWords(c.raw, mimetext::Target::Cp932)), c.decoded) << c.raw;
}

} // namespace
