#include "ShiftJis.h"
#include "Cp932.h"

#include <gtest/gtest.h>

namespace {

struct EncodeCase {
    const char* name;
    QString text;
    QByteArray bytes;
};

TEST(ShiftJis, EncodesTheWindowsRepertoire)
{
    const EncodeCase cases[] = {
        {"ascii", QStringLiteral("abc 123"), "abc 123"},
        {"kana and kanji", QStringLiteral("あア漢"), "\x82\xA0\x83\x41\x8A\xBF"},
        {"NEC row 13", QStringLiteral("①㈱"), "\x87\x40\x87\x8A"},
        {"IBM extension", QStringLiteral("髙"), "\xFB\xFC"},
        {"fullwidth tilde", QStringLiteral("～"), "\x81\x60"},
        {"wave dash as typed on Linux", QStringLiteral("〜"), "\x81\x60"},
        {"half-width kana", QStringLiteral("ｱ"), "\xB1"},
        {"emoji becomes geta", QStringLiteral("a😀b"), "a\x81\xAC" "b"},
        {"hangul becomes geta", QStringLiteral("한"), "\x81\xAC"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sjis::fromUnicode(c.text), c.bytes) << c.name;
}

TEST(ShiftJis, DecodesAndMarksInvalidBytes)
{
    EXPECT_EQ(sjis::toUnicode("\x87\x40\x81\x60\xFB\xFC"), QStringLiteral("①～髙"));
    // A lone lead byte at the end, and a byte that is no character at all.
    EXPECT_EQ(sjis::toUnicode("a\x82"), QStringLiteral("a〓"));
    EXPECT_EQ(sjis::toUnicode("a\xA0" "b"), QStringLiteral("a〓b"));
    // NUL bytes survive conversion so that TrimNull can cut there.
    EXPECT_EQ(sjis::toUnicode(QByteArray("ab\0cd", 5)).size(), 5);
}

TEST(ShiftJis, CuttingNeverSplitsADoubleByteCharacter)
{
    const QByteArray text = sjis::fromUnicode(QStringLiteral("aあいう")); // 1 + 6 bytes
    EXPECT_EQ(sjis::cutToWidth(text, 7), text);
    EXPECT_EQ(sjis::cutToWidth(text, 6), sjis::fromUnicode(QStringLiteral("aあい")).left(5));
    EXPECT_EQ(sjis::cutToWidth(text, 4), sjis::fromUnicode(QStringLiteral("aあ")));
    EXPECT_EQ(sjis::cutToWidth(text, 2), QByteArray("a"));
    // A trail byte in the ASCII range (0x5C, "ソ") is not mistaken for a character start.
    const QByteArray so = sjis::fromUnicode(QStringLiteral("ソソ"));
    EXPECT_EQ(so, QByteArray("\x83\x5C\x83\x5C"));
    EXPECT_EQ(sjis::cutToWidth(so, 3), QByteArray("\x83\x5C"));
}

TEST(ShiftJis, FieldsAreTrimmedCutAndSpaceFilled)
{
    EXPECT_EQ(sjis::toField(QStringLiteral("  hi  "), 5), QByteArray("hi   "));
    // Cut before a double-byte character that would not fit, then pad.
    EXPECT_EQ(sjis::toField(QStringLiteral("aあ"), 2), QByteArray("a "));
    // Only the ASCII space is trimmed: a full-width space is text.
    EXPECT_EQ(sjis::toField(QStringLiteral("　x"), 4), QByteArray("\x81\x40x "));
}

TEST(ShiftJis, TrimNullAndTrimSpaces)
{
    EXPECT_EQ(TrimNull(QString::fromUtf16(u"ab\0cd", 5)), QStringLiteral("ab"));
    EXPECT_EQ(TrimNull(QStringLiteral("abc")), QStringLiteral("abc"));
    EXPECT_EQ(TrimNull(QByteArray("\0x", 2)), QByteArray());
    EXPECT_EQ(TrimSpaces(QStringLiteral("  a b \t ")), QStringLiteral("a b \t"));
    EXPECT_EQ(TrimSpaces(QStringLiteral("   ")), QString());
}

TEST(ShiftJis, DecodingByTableGivesWhatTheConverterGives)
{
    auto converter = [](const QByteArray& b) {
        return QString::fromStdString(cp932::toUtf8(std::string_view(b.constData(), size_t(b.size()))));
    };
    for (int b = 0; b < 256; ++b) {
        const QByteArray one(1, char(b));
        EXPECT_EQ(sjis::toUnicode(one), converter(one)) << b;
        for (int trail = 0; trail < 256; ++trail) {
            const QByteArray two = one + char(trail);
            ASSERT_EQ(sjis::toUnicode(two), converter(two)) << b << " " << trail;
        }
    }
    const QByteArray mixed = sjis::fromUnicode(QStringLiteral("件名 ｱﾝｹｰﾄ ①～ abc\\")) + "\x80\xA0\xFD" + "\x81";
    EXPECT_EQ(sjis::toUnicode(mixed), converter(mixed));
}

} // namespace
