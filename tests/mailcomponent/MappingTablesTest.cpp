// The converters checked character by character against the published mapping tables that
// glibc ships (/usr/share/i18n/charmaps, package "locales") and against ICU's windows-31j:
// every character of every set the program reads comes out as the CP932 character the
// Windows table gives for it, or as the geta mark when CP932 has no such character.
#include "MailCharset.h"
#include "TestFiles.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <unicode/ucnv.h>
#include <vector>

namespace {

const char kCharmaps[] = "/usr/share/i18n/charmaps/";
const std::string kGeta = "\x81\xAC";

struct Mapping {
    std::u32string chars; // one code point, or a base character and a combining mark
    std::string bytes;
    bool reversible = true;
};

// The lines "<Uxxxx>[<Uyyyy>] /xNN/xNN... name" of a charmap file, in file order.
std::vector<Mapping> charmap(const std::string& name)
{
    std::vector<Mapping> out;
    const std::string command = "gzip -dc " + std::string(kCharmaps) + name + ".gz";
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char line[512];
    while (fgets(line, sizeof line, p)) {
        std::string s = line;
        Mapping m;
        if (s.rfind("%IRREVERSIBLE%", 0) == 0) {
            m.reversible = false;
            s.erase(0, 14);
        }
        size_t pos = 0;
        while (s.compare(pos, 2, "<U") == 0) {
            size_t end = s.find('>', pos);
            m.chars += static_cast<char32_t>(std::stoul(s.substr(pos + 2, end - pos - 2), nullptr, 16));
            pos = end + 1;
        }
        if (m.chars.empty() || s.find("..") != std::string::npos)
            continue; // comments, ranges (none in the sets read here)
        pos = s.find_first_not_of(" \t", pos);
        while (pos != std::string::npos && s.compare(pos, 2, "/x") == 0) {
            m.bytes += static_cast<char>(std::stoul(s.substr(pos + 2, 2), nullptr, 16));
            pos += 4;
        }
        out.push_back(std::move(m));
    }
    pclose(p);
    return out;
}

std::string utf8(char32_t c)
{
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | c >> 6);
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | c >> 12);
        s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | c >> 18);
        s += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// Windows code page 932 as its published table gives it: each character's code (the first,
// reversible one where the table lists a character twice) and each code's character.
struct Windows31j {
    std::map<char32_t, std::string> codeOf;
    std::map<std::string, char32_t> charOf;

    Windows31j()
    {
        for (const Mapping& m : charmap("WINDOWS-31J")) {
            if (m.chars.size() != 1)
                continue;
            charOf[m.bytes] = m.chars[0];
            if (m.reversible)
                codeOf.emplace(m.chars[0], m.bytes);
        }
    }
    // What the program stores for these characters: their Windows codes; for the JIS and Latin
    // forms of the characters Windows writes in another form (as Windows itself fits them: ¢
    // as ￠, ¥ as the backslash code, 〜 as ～, ...) the code of that form; otherwise the geta mark.
    std::string expected(const std::u32string& chars) const
    {
        static const std::map<char32_t, std::string> bestFit = {
            {0x00A2, "\x81\x91"}, {0x00A3, "\x81\x92"}, {0x00A5, "\x5C"},     {0x00AC, "\x81\xCA"},
            {0x2016, "\x81\x61"}, {0x2212, "\x81\x7C"}, {0x301C, "\x81\x60"}, {0x203E, "\x7E"},
            {0x2014, "\x81\x5C"},
        };
        std::string s;
        for (char32_t c : chars) {
            if (auto it = codeOf.find(c); it != codeOf.end())
                s += it->second;
            else if (auto fit = bestFit.find(c); fit != bestFit.end())
                s += fit->second;
            else
                s += kGeta;
        }
        return s;
    }
};

const Windows31j& windows()
{
    static const Windows31j table;
    return table;
}

std::string iso2022(std::string_view escape, std::string_view jis)
{
    std::string in = "\x1B";
    in += escape;
    in += jis;
    in += "\x1B(B";
    std::string out;
    EXPECT_TRUE(mailcharset::iso2022JpToCp932(in, out)) << "refused";
    return out;
}

std::string hex(std::string_view bytes)
{
    std::string s;
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02X", c);
        s += b;
    }
    return s;
}

// The Windows table itself, both ways, through the program's one CP932 codec.
TEST(MappingTables, Cp932CodecFollowsTheWindowsTable)
{
    const Windows31j& w = windows();
    ASSERT_GT(w.charOf.size(), 7000u) << "the charmaps of the locales package are missing";
    for (const auto& [bytes, c] : w.charOf) {
        if (c < 0x20 || c == 0x7F)
            continue; // control characters are not text
        EXPECT_EQ(mailcharset::cp932ToUtf8(bytes), utf8(c)) << hex(bytes);
    }
    for (const auto& [c, bytes] : w.codeOf) {
        if (c < 0x20 || c == 0x7F)
            continue;
        EXPECT_EQ(hex(mailcharset::utf8ToCp932(utf8(c))), hex(bytes)) << std::hex << static_cast<unsigned>(c);
    }
}

// ICU's windows-31j converter, an implementation independent of glibc, reads every double-byte
// code to the same character as the program does.
TEST(MappingTables, Cp932CodecAgreesWithIcu)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter* icu = ucnv_open("windows-31j", &status);
    ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    int compared = 0;
    for (const auto& [bytes, c] : windows().charOf) {
        if (bytes.size() != 2)
            continue;
        UChar units[4];
        status = U_ZERO_ERROR;
        const int32_t n = ucnv_toUChars(icu, units, 4, bytes.data(), 2, &status);
        ASSERT_TRUE(U_SUCCESS(status)) << hex(bytes);
        ASSERT_EQ(n, 1) << hex(bytes);
        EXPECT_EQ(utf8(units[0]), mailcharset::cp932ToUtf8(bytes)) << hex(bytes);
        ++compared;
    }
    ucnv_close(icu);
    EXPECT_GT(compared, 7000);
}

// JIS X 0208 (ESC $ B) by row and cell: every character the EUC-JP table lists comes out as the
// CP932 code of the same character, the six the Windows table reads otherwise (wave dash,
// double vertical line, minus, cent, pound, not) as the characters Windows writes for them.
TEST(MappingTables, Iso2022JpFollowsTheJisX0208Table)
{
    const std::map<char32_t, char32_t> windowsForm = {{0x301C, 0xFF5E}, {0x2016, 0x2225}, {0x2212, 0xFF0D},
                                                      {0x00A2, 0xFFE0}, {0x00A3, 0xFFE1}, {0x00AC, 0xFFE2}};
    int compared = 0;
    for (const Mapping& m : charmap("EUC-JP")) {
        if (m.bytes.size() != 2 || static_cast<unsigned char>(m.bytes[0]) < 0xA1)
            continue;
        const std::string jis{static_cast<char>(m.bytes[0] & 0x7F), static_cast<char>(m.bytes[1] & 0x7F)};
        char32_t c = m.chars[0];
        if (auto it = windowsForm.find(c); it != windowsForm.end())
            c = it->second;
        EXPECT_EQ(hex(iso2022("$B", jis)), hex(windows().expected(std::u32string(1, c)))) << hex(m.bytes);
        ++compared;
    }
    EXPECT_GT(compared, 6800);
    // Half-width katakana (ESC ( I): the single bytes the Windows table gives U+FF61 to U+FF9F.
    for (unsigned char b = 0xA1; b <= 0xDF; ++b) {
        const std::string code(1, static_cast<char>(b));
        EXPECT_EQ(windows().charOf.at(code), 0xFF61u + (b - 0xA1));
        EXPECT_EQ(hex(iso2022("(I", std::string(1, static_cast<char>(b & 0x7F)))), hex(code));
    }
}

// The supplementary and added sets of ISO-2022-JP-2 and -3, each by the table of its own: a
// character Windows has (濵, 彅 and the other JIS X 0212 kanji of the NEC and IBM rows) is that
// character, any other is the geta mark. JIS X 0213 plane 1 keeps the JIS X 0208 characters
// at their Windows codes (as ESC $ B does), so only its added characters go by the table.
TEST(MappingTables, Iso2022Jp2And3FollowTheirTables)
{
    std::map<std::string, bool> inJisX0208;
    for (const Mapping& m : charmap("EUC-JP"))
        if (m.bytes.size() == 2)
            inJisX0208[m.bytes] = true;

    int kept = 0, marked = 0;
    auto check = [&](std::string_view escape, const std::string& jis, const std::string& expected,
                     const std::string& what) {
        const std::string got = iso2022(escape, jis);
        EXPECT_EQ(hex(got), hex(expected)) << what;
        (expected.find(kGeta) == std::string::npos ? kept : marked)++;
    };
    for (const Mapping& m : charmap("EUC-JP")) {
        if (m.bytes.size() != 3)
            continue; // 8F row cell: JIS X 0212
        const std::string jis{static_cast<char>(m.bytes[1] & 0x7F), static_cast<char>(m.bytes[2] & 0x7F)};
        check("$(D", jis, windows().expected(m.chars), "JIS X 0212 " + hex(m.bytes));
    }
    EXPECT_GT(kept, 200) << "JIS X 0212 characters that Windows has";
    EXPECT_GT(marked, 5000);

    for (const Mapping& m : charmap("EUC-JISX0213")) {
        const bool plane2 = m.bytes.size() == 3;
        if (!plane2 && (m.bytes.size() != 2 || static_cast<unsigned char>(m.bytes[0]) < 0xA1))
            continue;
        const std::string cell = m.bytes.substr(plane2 ? 1 : 0);
        const std::string jis{static_cast<char>(cell[0] & 0x7F), static_cast<char>(cell[1] & 0x7F)};
        if (!plane2 && inJisX0208.count(m.bytes)) {
            check("$(Q", jis, iso2022("$B", jis), "JIS X 0213 (as JIS X 0208) " + hex(m.bytes));
            continue;
        }
        check(plane2 ? "$(P" : "$(Q", jis, windows().expected(m.chars), "JIS X 0213 " + hex(m.bytes));
        if (!plane2) {
            EXPECT_EQ(iso2022("$(O", jis), iso2022("$(Q", jis));
        }
    }

    // ESC . A designates Latin-1 to G2, ESC N takes one character from it.
    for (const Mapping& m : charmap("ISO-8859-1")) {
        const unsigned char b = static_cast<unsigned char>(m.bytes[0]);
        if (b < 0xA0)
            continue;
        check(".A\x1BN", std::string(1, static_cast<char>(b & 0x7F)), windows().expected(m.chars),
              "Latin-1 " + hex(m.bytes));
    }
    for (const Mapping& m : charmap("ISO-8859-7")) {
        const unsigned char b = static_cast<unsigned char>(m.bytes[0]);
        if (b < 0xA0)
            continue;
        check(".F\x1BN", std::string(1, static_cast<char>(b & 0x7F)), windows().expected(m.chars),
              "Greek " + hex(m.bytes));
    }
    // Chinese and Korean of ISO-2022-JP-2.
    for (const auto& [table, escape] : {std::pair{"GB2312", "$A"}, std::pair{"EUC-KR", "$(C"}}) {
        for (const Mapping& m : charmap(table)) {
            if (m.bytes.size() != 2)
                continue;
            const std::string jis{static_cast<char>(m.bytes[0] & 0x7F), static_cast<char>(m.bytes[1] & 0x7F)};
            check(escape, jis, windows().expected(m.chars), std::string(table) + " " + hex(m.bytes));
        }
    }
}

// EUC-JP mail (read as EUC-JP-MS, with the NEC and IBM rows) by its own table.
TEST(MappingTables, EucJpFollowsTheEucJpMsTable)
{
    int compared = 0;
    for (const Mapping& m : charmap("EUC-JP-MS")) {
        if (m.bytes.size() < 2 || !m.reversible)
            continue;
        EXPECT_EQ(hex(mailcharset::toCp932(m.bytes, "EUC-JP")), hex(windows().expected(m.chars))) << hex(m.bytes);
        ++compared;
    }
    EXPECT_GT(compared, 12000);
}

} // namespace
