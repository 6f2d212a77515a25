#include "MailCharset.h"

#include "Cp932.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>

namespace mailcharset {
namespace {

using cp932::kGeta;

std::string lower(std::string_view s)
{
    std::string r;
    for (char c : s)
        r += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// Strips quotes, blanks and an RFC 2231 language suffix ("iso-2022-jp*ja").
std::string normalLabel(std::string_view label)
{
    std::string l = lower(label);
    size_t b = l.find_first_not_of(" \t\"'");
    size_t e = l.find_last_not_of(" \t\"'");
    if (b == std::string::npos)
        return {};
    l = l.substr(b, e - b + 1);
    if (size_t star = l.find('*'); star != std::string::npos)
        l.resize(star);
    return l;
}

// Strict conversion of `in` from `from` to UTF-8. False when the bytes are not in that charset.
bool strictToUtf8(std::string_view in, const char* from, std::string& out)
{
    cp932::Converter cv("UTF-8", from);
    if (!cv.ok())
        return false;
    int err = 0;
    size_t used = cv.run(in, out, err);
    return err == 0 && used == in.size();
}

using cp932::isLeadByte;
using cp932::isTrailByte;

void jisToSjis(unsigned char j1, unsigned char j2, std::string& out)
{
    unsigned char s1 = static_cast<unsigned char>((j1 - 0x21) / 2 + (j1 <= 0x5E ? 0x81 : 0xC1));
    unsigned char s2;
    if (j1 & 1)
        s2 = static_cast<unsigned char>(j2 + (j2 <= 0x5F ? 0x1F : 0x20));
    else
        s2 = static_cast<unsigned char>(j2 + 0x7E);
    out += static_cast<char>(s1);
    out += static_cast<char>(s2);
}

// Decode for a known family; false when the bytes do not fit it.
bool decodeCp932As(Family f, std::string_view bytes, std::string_view label, std::string& out)
{
    out.clear();
    switch (f) {
    case Family::Ascii:
        // Unlabelled Japanese mail is very often 7-bit ISO-2022-JP: escapes are not ASCII text.
        if (!isAscii(bytes) || std::strcmp(guess(bytes), "ISO-2022-JP") == 0)
            return false;
        out.assign(bytes);
        return true;
    case Family::Iso2022Jp:
        return iso2022JpToCp932(bytes, out);
    case Family::Cp932:
        if (!isValidCp932(bytes))
            return false;
        out.assign(bytes);
        return true;
    case Family::Utf8:
        if (!isValidUtf8(bytes))
            return false;
        out = utf8ToCp932(bytes);
        return true;
    case Family::EucJp: {
        std::string u;
        if (!strictToUtf8(bytes, "EUC-JP-MS", u))
            return false;
        out = utf8ToCp932(u);
        return true;
    }
    case Family::Other: {
        std::string u;
        if (!strictToUtf8(bytes, normalLabel(label).c_str(), u))
            return false;
        out = utf8ToCp932(u);
        return true;
    }
    case Family::Unknown:
        return false;
    }
    return false;
}

Family familyOfGuess(const char* g) { return classify(g); }

} // namespace

Family classify(std::string_view label)
{
    std::string l = normalLabel(label);
    if (l.empty() || l == "us-ascii" || l == "ascii" || l == "ansi_x3.4-1968" || l == "us")
        return Family::Ascii;
    if (l.rfind("iso-2022-jp", 0) == 0 || l == "csiso2022jp" || l == "jis" || l == "iso2022jp")
        return Family::Iso2022Jp;
    if (l == "shift_jis" || l == "shift-jis" || l == "sjis" || l == "x-sjis" || l == "ms_kanji"
        || l == "csshiftjis" || l == "windows-31j" || l == "cp932" || l == "ms932"
        || l == "x-ms-cp932" || l == "shift_jisx0213" || l == "x-shift_jis")
        return Family::Cp932;
    if (l == "euc-jp" || l == "x-euc-jp" || l == "eucjp" || l == "euc-jp-ms" || l == "ujis"
        || l == "cseucpkdfmtjapanese" || l == "x-euc")
        return Family::EucJp;
    if (l == "utf-8" || l == "utf8" || l == "x-utf-8")
        return Family::Utf8;
    cp932::Converter probe("UTF-8", l.c_str());
    return probe.ok() ? Family::Other : Family::Unknown;
}

bool isAscii(std::string_view bytes)
{
    for (unsigned char c : bytes)
        if (c >= 0x80)
            return false;
    return true;
}

bool isValidUtf8(std::string_view s)
{
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t n = cp932::utf8Length(c);
        if (n == 1 || c == 0xC0 || c == 0xC1 || c > 0xF4 || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        // No overlong forms, no surrogate halves, nothing beyond U+10FFFF.
        unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
        if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90)
            || (c == 0xF4 && c1 > 0x8F))
            return false;
        i += n;
    }
    return true;
}

bool isValidCp932(std::string_view s)
{
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80 || (c >= 0xA1 && c <= 0xDF))
            continue;
        if (!isLeadByte(c) || i + 1 >= s.size() || !isTrailByte(static_cast<unsigned char>(s[i + 1])))
            return false;
        ++i;
    }
    return true;
}

namespace {

// The character sets an ISO-2022-JP text (and its -1, -2 and -3 forms) may switch to.
enum class JisSet {
    Ascii,     // ASCII and JIS X 0201 Roman
    Kanji,     // JIS X 0208, with the Windows rows (NEC row 13, IBM rows 89-92)
    Kana,      // JIS X 0201 half-width katakana
    Jis0212,   // JIS X 0212 supplementary kanji (ESC $ ( D)
    Jis0213p1, // JIS X 0213 plane 1 (ESC $ ( O, ESC $ ( Q)
    Jis0213p2, // JIS X 0213 plane 2 (ESC $ ( P)
    Gb2312,    // ESC $ A
    Ksc5601,   // ESC $ ( C
    Unknown1,  // a set this reader does not know, one byte a character
    Unknown2,  // ... two bytes a character
};

// The 96-character sets of ISO-2022-JP-2's G2, reached one character at a time by ESC N.
enum class UpperSet { None, Latin1, Greek, Unknown };

// One character of a set that has its own converter in glibc, to CP932: the character in the
// form that converter reads (EUC bytes), then to Unicode and on to CP932. A character CP932
// lacks, or one the converter does not know, becomes the geta mark.
class SetConverter {
public:
    explicit SetConverter(const char* from) : cv_("UTF-8", from) {}
    void append(std::string_view encoded, std::string& out)
    {
        std::string utf8;
        int err = 0;
        if (!cv_.ok() || cv_.run(encoded, utf8, err) != encoded.size() || err != 0 || utf8.empty()) {
            out += kGeta;
            return;
        }
        out += cp932::fromUtf8(utf8);
    }
    bool decodes(std::string_view encoded)
    {
        std::string utf8;
        int err = 0;
        return cv_.ok() && cv_.run(encoded, utf8, err) == encoded.size() && err == 0 && !utf8.empty();
    }

private:
    cp932::Converter cv_;
};

// The converters one text needs, opened when it first needs each (most texts need none).
struct SetConverters {
    std::optional<SetConverter> eucJp, eucJisX0213, eucCn, eucKr, greek;
    SetConverter& get(std::optional<SetConverter>& slot, const char* from)
    {
        if (!slot)
            slot.emplace(from);
        return *slot;
    }
};

// The escape sequence at `rest` (after ESC): its length, and what it switches to. False when
// it is no escape sequence at all (an ESC among other bytes: the text is not ISO-2022-JP).
bool readEscape(std::string_view rest, size_t& length, JisSet& g0, UpperSet& g2, bool& singleShift)
{
    singleShift = false;
    auto starts = [&](std::string_view p) { return rest.substr(0, p.size()) == p; };
    struct Known {
        std::string_view seq;
        JisSet set;
    };
    static constexpr Known kG0[] = {
        {"(B", JisSet::Ascii},     {"(J", JisSet::Ascii},     {"(H", JisSet::Ascii},
        {"$B", JisSet::Kanji},     {"$@", JisSet::Kanji},     {"&@\x1B$B", JisSet::Kanji},
        {"$(B", JisSet::Kanji},    {"(I", JisSet::Kana},      {"$(D", JisSet::Jis0212},
        {"$(O", JisSet::Jis0213p1}, {"$(Q", JisSet::Jis0213p1}, {"$(P", JisSet::Jis0213p2},
        {"$A", JisSet::Gb2312},    {"$(A", JisSet::Gb2312},   {"$(C", JisSet::Ksc5601},
    };
    for (const Known& k : kG0)
        if (starts(k.seq)) {
            length = k.seq.size();
            g0 = k.set;
            return true;
        }
    if (starts("N")) {
        length = 1;
        singleShift = true;
        return true;
    }
    if (starts(".A") || starts(".F")) {
        length = 2;
        g2 = rest[1] == 'A' ? UpperSet::Latin1 : UpperSet::Greek;
        return true;
    }
    // Any other well-formed sequence (intermediate bytes, then a final byte) designates a set
    // this reader does not know: its characters are marked, the text around them is kept.
    size_t n = 0;
    while (n < rest.size() && n < 4 && rest[n] >= 0x20 && rest[n] <= 0x2F)
        ++n;
    if (n == 0 || n >= rest.size() || rest[n] < 0x30 || rest[n] > 0x7E)
        return false;
    const std::string_view intermediates = rest.substr(0, n);
    length = n + 1;
    if (intermediates[0] == '.')
        g2 = UpperSet::Unknown; // another 96-character set for G2
    else if (intermediates[0] == '(' || intermediates[0] == '$')
        g0 = intermediates.find('$') != std::string_view::npos ? JisSet::Unknown2 : JisSet::Unknown1;
    return true; // G1 and G3 designations are never invoked in ISO-2022-JP: nothing to do
}

} // namespace

bool iso2022JpToCp932(std::string_view in, std::string& out)
{
    JisSet mode = JisSet::Ascii;
    UpperSet g2 = UpperSet::None;
    bool shiftOut = false; // SO/SI half-width kana
    SetConverters converters;
    out.clear();
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        if (c == 0x1B) {
            size_t length = 0;
            bool singleShift = false;
            if (!readEscape(in.substr(i + 1), length, mode, g2, singleShift))
                return false;
            i += length;
            if (singleShift) {
                // One character of the G2 set: its byte with the high bit set.
                if (i + 1 >= in.size())
                    return false;
                const unsigned char b = static_cast<unsigned char>(in[i + 1]);
                if (b < 0x20 || b > 0x7F)
                    return false;
                ++i;
                const char upper = static_cast<char>(b | 0x80);
                if (g2 == UpperSet::Latin1) {
                    // ISO-8859-1 is Unicode's first 256 code points.
                    const char utf8[] = {static_cast<char>(0xC0 | (b | 0x80) >> 6),
                                         static_cast<char>(0x80 | (b & 0x3F)), 0};
                    out += cp932::fromUtf8(utf8);
                } else if (g2 == UpperSet::Greek) {
                    converters.get(converters.greek, "ISO-8859-7").append(std::string_view(&upper, 1), out);
                } else {
                    out += kGeta;
                }
            }
            continue;
        }
        if (c >= 0x80)
            return false;
        if (c == 0x0E) {
            shiftOut = true;
            continue;
        }
        if (c == 0x0F) {
            shiftOut = false;
            continue;
        }
        if (c == '\r' || c == '\n') {
            // Some mailers forget to return to ASCII before the line end.
            if (mode != JisSet::Kana)
                mode = JisSet::Ascii;
            shiftOut = false;
            out += static_cast<char>(c);
            continue;
        }
        if (shiftOut || mode == JisSet::Kana) {
            if (c < 0x21 || c > 0x5F)
                return false;
            out += static_cast<char>(c + 0x80);
            continue;
        }
        if (mode == JisSet::Ascii) {
            out += static_cast<char>(c);
            continue;
        }
        if (mode == JisSet::Unknown1) {
            out += c > 0x20 ? std::string(kGeta) : std::string(1, static_cast<char>(c));
            continue;
        }
        if (i + 1 >= in.size())
            return false;
        unsigned char c2 = static_cast<unsigned char>(in[i + 1]);
        if (c < 0x21 || c > 0x7E || c2 < 0x21 || c2 > 0x7E)
            return false;
        ++i;
        const char euc[] = {static_cast<char>(0x8F), static_cast<char>(c | 0x80), static_cast<char>(c2 | 0x80)};
        const std::string_view twoByte(euc + 1, 2), threeByte(euc, 3);
        switch (mode) {
        case JisSet::Kanji:
            jisToSjis(c, c2, out);
            break;
        case JisSet::Jis0212:
            converters.get(converters.eucJp, "EUC-JP").append(threeByte, out);
            break;
        case JisSet::Jis0213p1:
            // Plane 1 holds JIS X 0208 unchanged: those characters keep their Windows codes
            // (the wave dash stays the one Windows writes); the added ones go by their Unicode.
            if (converters.get(converters.eucJp, "EUC-JP").decodes(twoByte))
                jisToSjis(c, c2, out);
            else
                converters.get(converters.eucJisX0213, "EUC-JISX0213").append(twoByte, out);
            break;
        case JisSet::Jis0213p2:
            converters.get(converters.eucJisX0213, "EUC-JISX0213").append(threeByte, out);
            break;
        case JisSet::Gb2312:
            converters.get(converters.eucCn, "EUC-CN").append(twoByte, out);
            break;
        case JisSet::Ksc5601:
            converters.get(converters.eucKr, "EUC-KR").append(twoByte, out);
            break;
        default:
            out += kGeta;
            break;
        }
    }
    return true;
}

bool fitsJisX0208(std::string_view s)
{
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80)
            continue;
        if (!isLeadByte(c) || i + 1 >= s.size() || !isTrailByte(static_cast<unsigned char>(s[i + 1])))
            return false;
        bool standard = (c >= 0x81 && c <= 0x84) || (c >= 0x88 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEA);
        if (!standard)
            return false;
        ++i;
    }
    return true;
}

std::string cp932ToIso2022Jp(std::string_view s)
{
    std::string out;
    bool kanji = false;
    auto toAscii = [&] {
        if (kanji)
            out += "\x1B(B";
        kanji = false;
    };
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == 0x1B || c == 0x0E || c == 0x0F)
            continue; // ESC, SO and SI switch character sets: only the encoder may write them
        if (c < 0x80) {
            toAscii();
            out += static_cast<char>(c);
            continue;
        }
        if (i + 1 >= s.size())
            break;
        unsigned char t = static_cast<unsigned char>(s[++i]);
        if (!kanji)
            out += "\x1B$B";
        kanji = true;
        int base = (c <= 0x9F ? (c - 0x81) : (c - 0xC1)) * 2 + 0x21;
        if (t >= 0x9F) {
            out += static_cast<char>(base + 1);
            out += static_cast<char>(t - 0x7E);
        } else {
            out += static_cast<char>(base);
            out += static_cast<char>(t - (t >= 0x80 ? 0x20 : 0x1F));
        }
    }
    toAscii();
    return out;
}

std::string cp932ToUtf8(std::string_view s)
{
    return cp932::toUtf8(s);
}

std::string utf8ToCp932(std::string_view s)
{
    return cp932::fromUtf8(s);
}

const char* guess(std::string_view b)
{
    if (isAscii(b))
        return b.find("\x1B$") != std::string_view::npos || b.find("\x1B(I") != std::string_view::npos
            ? "ISO-2022-JP"
            : "US-ASCII";
    if (isValidUtf8(b))
        return "UTF-8";
    bool sjis = isValidCp932(b);
    std::string dummy;
    bool euc = strictToUtf8(b, "EUC-JP-MS", dummy);
    if (sjis != euc)
        return sjis ? "CP932" : "EUC-JP-MS";
    // Both fit: count hiragana/katakana lead bytes of each encoding.
    int sjisScore = 0, eucScore = 0;
    for (size_t i = 0; i + 1 < b.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(b[i]);
        unsigned char d = static_cast<unsigned char>(b[i + 1]);
        if ((c == 0x82 || c == 0x83) && d >= 0x40)
            ++sjisScore;
        if ((c == 0xA4 || c == 0xA5) && d >= 0xA1)
            ++eucScore;
    }
    return eucScore > sjisScore ? "EUC-JP-MS" : "CP932";
}

std::string toCp932(std::string_view bytes, std::string_view label)
{
    std::string out;
    Family f = classify(label);
    if (decodeCp932As(f, bytes, label, out))
        return out;
    const char* g = guess(bytes);
    if (decodeCp932As(familyOfGuess(g), bytes, g, out))
        return out;
    // Nothing fits exactly: read as CP932 and mark what cannot be read.
    return utf8ToCp932(cp932ToUtf8(bytes));
}

std::string toUtf8(std::string_view bytes, std::string_view label)
{
    Family f = classify(label);
    std::string out;
    auto attempt = [&](Family fam, std::string_view lab) -> bool {
        out.clear();
        switch (fam) {
        case Family::Utf8:
            if (!isValidUtf8(bytes))
                return false;
            out.assign(bytes);
            return true;
        case Family::EucJp:
            return strictToUtf8(bytes, "EUC-JP-MS", out);
        case Family::Other:
            return strictToUtf8(bytes, normalLabel(lab).c_str(), out);
        case Family::Unknown:
            return false;
        default: {
            std::string sj;
            if (!decodeCp932As(fam, bytes, lab, sj))
                return false;
            out = cp932ToUtf8(sj);
            return true;
        }
        }
    };
    if (attempt(f, label))
        return out;
    const char* g = guess(bytes);
    if (attempt(familyOfGuess(g), g))
        return out;
    return cp932ToUtf8(bytes);
}

std::string replaceControls(std::string&& text)
{
    auto isControl = [](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return u < 0x20 && u != '\t' && u != '\r' && u != '\n';
    };
    // The usual text holds none: it is handed back as it is.
    if (std::find_if(text.begin(), text.end(), isControl) == text.end())
        return std::move(text);
    std::string out;
    out.reserve(text.size() + 16);
    for (char c : text) {
        if (isControl(c))
            out += kGeta;
        else
            out += c;
    }
    return out;
}

std::string cutCp932(std::string_view s, size_t limit)
{
    return cp932::cut(s, limit);
}

} // namespace mailcharset
