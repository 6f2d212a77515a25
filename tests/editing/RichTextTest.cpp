#include "RichText.h"

#include <gtest/gtest.h>

namespace {

using richtext::Document;

TEST(RichText, WhatIsWrittenReadsBack)
{
    // The cases cover an empty text, text that starts and ends with breaks, RTF's own special
    // characters (braces, backslash, tab), and an emoji outside the code page, each with a
    // different mix of the three flags.
    const Document cases[] = {
        {QStringLiteral("plain ASCII"), false, false, false},
        {QStringLiteral("日本語の本文\r\n二行目\r\n\r\n四行目"), true, false, false},
        {QStringLiteral("半角ｶﾀｶﾅ と ①㈱ と 〜～"), false, true, true},
        {QStringLiteral("braces {} and \\backslash\\ and \ttab"), true, true, true},
        {QStringLiteral("emoji 😀 outside the code page"), false, false, true},
        {QStringLiteral(""), true, false, false},
        {QStringLiteral("\r\n\r\nstarts and ends with breaks\r\n"), false, false, false},
    };
    for (const Document& d : cases) {
        const QString rtf = richtext::toRtf(d);
        EXPECT_TRUE(richtext::isRtf(rtf));
        for (const QChar c : rtf)
            ASSERT_LT(c.unicode(), 0x80) << "RTF is 7-bit text: " << d.text.toStdString();
        EXPECT_EQ(richtext::fromRtf(rtf), d) << rtf.toStdString();
    }
}

TEST(RichText, NonAsciiIsAUnicodeEscapeWithAShiftJisFallback)
{
    const QString rtf = richtext::toRtf({QStringLiteral("あｱ"), false, false, false});
    EXPECT_TRUE(rtf.contains(QStringLiteral("\\uc2\\u12354\\'82\\'a0"))) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains(QStringLiteral("\\u-143\\'b1"))) << rtf.toStdString();  // U+FF71
    EXPECT_TRUE(rtf.contains(QStringLiteral("\\ansicpg932")));
}

TEST(RichText, TextThatIsNotRtfIsPlainTextWithCrLfLines)
{
    const Document d = richtext::fromRtf(QStringLiteral("OK\r\n\r\n\r\n\rabc\nend {\\b not rtf}"));
    // Every line end becomes CRLF: a lone \r, as at the end of "\r\n\r\n\r\n\r", turns into a
    // fourth \r\n, and the lone \n before "end" into \r\n. The braces and backslash are kept as
    // plain text.
    EXPECT_EQ(d.text, QStringLiteral("OK\r\n\r\n\r\n\r\nabc\r\nend {\\b not rtf}"));
    EXPECT_FALSE(d.bold || d.italic || d.underline);
}

TEST(RichText, ReadsTheRtfOfOtherWritersForItsTextAndPaneFont)
{
    // Code-page bytes without \u, skipped destinations, the formatting at the first character.
    const QString rtf = QStringLiteral(
        "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 \\'82\\'6c\\'82\\'72;}}"
        "{\\colortbl ;\\red255\\green0\\blue0;}{\\*\\generator Writer 5.1;}\\viewkind4\\uc1\\pard\\b\\f0\\fs18 "
        "\\'82\\'b1\\'82\\'f1\\'82\\'c9\\'82\\'bf\\'82\\'cd\\par\n{\\i x}\\tab y\\~z\\line\\b0 end\\par\n}");
    const Document d = richtext::fromRtf(rtf);
    // \par and \line become CRLF, \tab a tab and \~ a no-break space; the fonttbl, colortbl and \*
    // groups give no text, and the italic group {\i x} does not set the italic flag.
    EXPECT_EQ(d.text, QStringLiteral("こんにちは\r\nx\ty\u00a0z\r\nend\r\n"));
    EXPECT_TRUE(d.bold);
    EXPECT_FALSE(d.italic);
    EXPECT_FALSE(d.underline);
}

TEST(RichText, BrokenRtfEndsWithoutLosingTheTextRead)
{
    // The inputs end mid control word, mid \' escape, with extra closing braces, or with unclosed
    // groups; each must still give the text read up to that point.
    for (const QString& rtf : {QStringLiteral("{\\rtf1 abc\\"), QStringLiteral("{\\rtf1 abc\\'8"),
                               QStringLiteral("{\\rtf1 abc}}}} def"), QStringLiteral("{\\rtf1 {{{abc")}) {
        const Document d = richtext::fromRtf(rtf);
        EXPECT_TRUE(d.text.startsWith(QStringLiteral("abc"))) << rtf.toStdString();
    }
}

} // namespace
