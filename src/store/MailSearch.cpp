#include "MailSearch.h"

#include "MailRecord.h"
#include "RecordFile.h"
#include "ShiftJis.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <tuple>

namespace mailsearch {

namespace {

// The units one character folds to (at most two: a voiced kana is its base and the mark).
struct Units {
    char16_t a = 0, b = 0;
};

char16_t markOf(char32_t c)
{
    if (c == 0x3099)
        return 0x309B;  // combining voiced mark as the spacing ゛
    if (c == 0x309A)
        return 0x309C;  // combining semi-voiced mark as the spacing ゜
    return 0;
}

Units foldChar(char32_t c)
{
    if (c > 0xFFFF)
        return {};  // handled by the caller as its own surrogate units
    QChar ch(static_cast<char16_t>(c));
    // Full-width and half-width forms are their ordinary letters.
    const QChar::Decomposition tag = ch.decompositionTag();
    if (tag == QChar::Wide || tag == QChar::Narrow) {
        const QString d = ch.decomposition();
        if (d.size() == 1)
            ch = d[0];
    }
    if (const char16_t mark = markOf(ch.unicode()))
        return {mark, 0};
    const char16_t u = ch.unicode();
    // A voiced or semi-voiced kana is its base kana followed by the mark, the way half-width
    // katakana spell it.
    if (u >= 0x3040 && u <= 0x30FF && ch.decompositionTag() == QChar::Canonical) {
        const QString d = ch.decomposition();
        if (d.size() == 2 && markOf(d[1].unicode()))
            return {d[0].unicode(), markOf(d[1].unicode())};
    }
    if (u < 0x250)
        return {ch.toCaseFolded().unicode(), 0};
    return {u, 0};
}

void append(Folded& out, Units units, qsizetype source)
{
    out.units.push_back(units.a);
    out.source.push_back(source);
    if (units.b) {
        out.units.push_back(units.b);
        out.source.push_back(source);
    }
}

// Folded units of every Shift_JIS character: single bytes by their value, double-byte
// characters by lead << 8 | trail. Packed as a | b << 16; 0 for a pair that is no character.
struct Tables {
    std::array<quint32, 256> single{};
    std::array<bool, 256> lead{};
    std::vector<quint32> pair = std::vector<quint32>(65536, 0);
    // Every byte sequence by each unit it folds to, ordered by unit: single bytes as their
    // value, pairs as lead << 8 | trail with isPair set.
    struct Form {
        char16_t unit;
        bool isPair;
        quint16 code;
        bool operator<(const Form& o) const { return unit < o.unit; }
    };
    std::vector<Form> forms;
};

quint32 pack(Units u)
{
    return quint32(u.a) | quint32(u.b) << 16;
}

quint32 packedOf(const QByteArray& bytes)
{
    const QString s = sjis::toUnicode(bytes);
    if (s.isEmpty())
        return 0;
    return pack(foldChar(s[0].unicode()));
}

const Tables& tables()
{
    static const std::unique_ptr<Tables> t = [] {
        auto t = std::make_unique<Tables>();
        for (int b = 0; b < 256; ++b) {
            t->lead[b] = sjis::isLeadByte(static_cast<unsigned char>(b));
            t->single[b] = t->lead[b] ? pack({0x3013, 0}) : packedOf(QByteArray(1, char(b)));
            if (b == 0)
                t->single[b] = 0;
        }
        for (int l = 0; l < 256; ++l) {
            if (!t->lead[l])
                continue;
            for (int tr = 0x40; tr <= 0xFC; ++tr) {
                if (tr == 0x7F)
                    continue;
                const char bytes[2] = {char(l), char(tr)};
                t->pair[l << 8 | tr] = packedOf(QByteArray(bytes, 2));
            }
        }
        // A sequence folding to two units is a form of each; pairs that are no character (0)
        // are decoded as two single bytes and are forms of nothing.
        auto addForms = [&t](quint32 v, bool isPair, int code) {
            t->forms.push_back({char16_t(v & 0xFFFF), isPair, quint16(code)});
            if (v >> 16 && (v >> 16) != (v & 0xFFFF))
                t->forms.push_back({char16_t(v >> 16), isPair, quint16(code)});
        };
        for (int b = 0; b < 256; ++b)
            addForms(t->single[size_t(b)], false, b);
        for (int code = 0; code < 65536; ++code) {
            if (t->pair[size_t(code)] != 0)
                addForms(t->pair[size_t(code)], true, code);
        }
        std::stable_sort(t->forms.begin(), t->forms.end());
        return t;
    }();
    return *t;
}

// The end of a stored field as the viewer shows it: cut at its first NUL, blanks at the end
// dropped.
const uchar* shownEnd(const uchar* begin, const uchar* end)
{
    if (const void* nul = std::memchr(begin, 0, size_t(end - begin)))
        end = static_cast<const uchar*>(nul);
    // Eight blanks at a time through the padding.
    constexpr quint64 blanks = 0x2020202020202020ull;
    while (end - begin >= 8) {
        quint64 word;
        std::memcpy(&word, end - 8, 8);
        if (word != blanks)
            break;
        end -= 8;
    }
    while (end > begin && end[-1] == ' ')
        --end;
    return end;
}

// Folds the Shift_JIS bytes of one field into units (reusing out's storage).
void foldBytes(const Tables& t, const uchar* p, const uchar* end, std::u16string& out)
{
    out.clear();
    while (p < end) {
        const uchar b = *p;
        quint32 v;
        if (t.lead[b] && p + 1 < end && t.pair[b << 8 | p[1]] != 0) {
            v = t.pair[b << 8 | p[1]];
            p += 2;
        } else {
            v = t.single[b];
            p += 1;
        }
        out.push_back(char16_t(v & 0xFFFF));
        if (v >> 16)
            out.push_back(char16_t(v >> 16));
    }
}

bool isMark(char16_t u)
{
    return u == 0x309B || u == 0x309C;
}

// The first match of needle in units from `from` on. A match that ends on a kana whose voiced
// mark follows is no match: カ is not found in ガ (nor in ｶﾞ), though ガ is kept as カ and ゛.
template <class Find>
size_t firstMatch(const std::u16string& units, const std::u16string& needle, Find find)
{
    auto from = units.begin();
    for (;;) {
        const auto it = find(from, units.end());
        if (it == units.end())
            return std::u16string::npos;
        const auto after = it + needle.size();
        if (isMark(needle.back()) || after == units.end() || !isMark(*after))
            return size_t(it - units.begin());
        from = it + 1;
    }
}

// How often a character turns up in Japanese mail, roughly: ideographs least, then other
// letters, digits and signs, then kana, blanks and the commonest punctuation.
int commonness(char16_t u)
{
    if ((u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0xF900 && u <= 0xFAFF))
        return 0;
    if (u == 0x20 || (u >= 0x3040 && u <= 0x309F) || u == 0x30FC || u == 0x3001 || u == 0x3002)
        return 2;
    return 1;
}

// Up to this many forms an anchor is looked for sixteen bytes at a time.
constexpr size_t kLaneForms = 8;
// The distinct units of a text looked at when choosing anchors.
constexpr size_t kCandidateUnits = 16;

using Lanes = signed char __attribute__((vector_size(16)));

Lanes splat(unsigned char b)
{
    Lanes v;
    for (int i = 0; i < 16; ++i)
        v[i] = static_cast<signed char>(b);
    return v;
}

bool anyLane(Lanes v)
{
    quint64 w[2];
    std::memcpy(w, &v, sizeof w);
    return (w[0] | w[1]) != 0;
}

} // namespace

ByteFilter::ByteFilter(const std::u16string& folded)
{
    const Tables& t = tables();
    std::u16string units;
    for (char16_t u : folded) {
        if (units.size() == kCandidateUnits)
            break;
        if (units.find(u) == std::u16string::npos)
            units.push_back(u);
    }
    struct Candidate {
        int commonness;
        size_t forms;
        Anchor anchor;
    };
    std::vector<Candidate> candidates;
    for (char16_t u : units) {
        Anchor a;
        a.pairSet.assign(65536 / 64, 0);
        const auto [first, last] = std::equal_range(t.forms.begin(), t.forms.end(), Tables::Form{u, false, 0});
        for (auto f = first; f != last; ++f) {
            if (f->isPair) {
                a.pairs.push_back({static_cast<unsigned char>(f->code >> 8), static_cast<unsigned char>(f->code & 0xFF)});
                a.pairSet[f->code >> 6] |= quint64(1) << (f->code & 63);
            } else {
                a.singles.push_back(static_cast<unsigned char>(f->code));
                a.singleSet[f->code >> 6] |= quint64(1) << (f->code & 63);
            }
        }
        const size_t forms = a.singles.size() + a.pairs.size();
        if (forms == 0) {
            // No stored byte ever folds to this unit.
            m_possible = false;
            m_anchors.clear();
            return;
        }
        candidates.push_back({commonness(u), forms, std::move(a)});
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& x, const Candidate& y) {
        return std::tie(x.commonness, x.forms) < std::tie(y.commonness, y.forms);
    });
    for (size_t i = 0; i < candidates.size() && i < 2; ++i)
        m_anchors.push_back(std::move(candidates[i].anchor));
}

bool ByteFilter::Anchor::isForm(const unsigned char* p, const unsigned char* end) const
{
    if (singleSet[*p >> 6] >> (*p & 63) & 1)
        return true;
    if (end - p < 2)
        return false;
    const unsigned code = unsigned(p[0]) << 8 | p[1];
    return pairSet[code >> 6] >> (code & 63) & 1;
}

bool ByteFilter::Anchor::anyIn(const unsigned char* p, const unsigned char* end) const
{
    if (singles.size() + pairs.size() <= kLaneForms) {
        Lanes single[kLaneForms], lead[kLaneForms], trail[kLaneForms];
        const size_t ns = singles.size(), np = pairs.size();
        for (size_t i = 0; i < ns; ++i)
            single[i] = splat(singles[i]);
        for (size_t i = 0; i < np; ++i) {
            lead[i] = splat(pairs[i][0]);
            trail[i] = splat(pairs[i][1]);
        }
        // Sixteen starting positions at a time; a pair starting at the last of them reads one
        // byte beyond, so a block needs seventeen bytes.
        while (end - p >= 17) {
            Lanes here, next;
            std::memcpy(&here, p, 16);
            std::memcpy(&next, p + 1, 16);
            Lanes hit{};
            for (size_t i = 0; i < ns; ++i)
                hit |= here == single[i];
            for (size_t i = 0; i < np; ++i)
                hit |= (here == lead[i]) & (next == trail[i]);
            if (anyLane(hit))
                return true;
            p += 16;
        }
    }
    for (; p < end; ++p) {
        if (isForm(p, end))
            return true;
    }
    return false;
}

bool ByteFilter::mayHold(const unsigned char* begin, const unsigned char* end) const
{
    if (!m_possible)
        return false;
    for (const Anchor& a : m_anchors) {
        if (!a.anyIn(begin, end))
            return false;
    }
    return true;
}

Folded fold(const QString& text)
{
    Folded out;
    out.units.reserve(size_t(text.size()));
    out.source.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            append(out, {c.unicode(), text[i + 1].unicode()}, i);
            ++i;
            continue;
        }
        append(out, foldChar(c.unicode()), i);
    }
    return out;
}

Span locate(const QString& text, const QString& needle)
{
    const Folded n = fold(needle);
    if (n.units.empty())
        return {};
    const Folded h = fold(text);
    const size_t first = firstMatch(h.units, n.units, [&](auto from, auto end) {
        return std::search(from, end, n.units.begin(), n.units.end());
    });
    if (first == std::u16string::npos)
        return {};
    const size_t last = first + n.units.size() - 1;
    const qsizetype start = h.source[first];
    qsizetype end = h.source[last] + 1;
    if (end < text.size() && text[end].isLowSurrogate())
        ++end;
    return {start, end - start};
}

qint64 findNext(const QString& storePath, const QString& needle, qint64 after, QString* error)
{
    const Folded folded = fold(needle);
    if (folded.units.empty())
        return 0;
    const std::u16string& n = folded.units;
    QFile f(storePath);
    if (!f.exists())
        return 0;
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = records::cannotOpenText(storePath);
        return -1;
    }
    const qint64 size = f.size();
    const qint64 count = (size + MailRecord::kLength - 1) / MailRecord::kLength;
    if (count == 0)
        return 0;
    const uchar* data = f.map(0, size);
    QByteArray buffer;
    const Tables& t = tables();
    const std::boyer_moore_horspool_searcher searcher(n.begin(), n.end());
    const ByteFilter filter(n);
    if (!filter.possible())
        return 0;
    std::u16string units;
    struct FieldRange {
        int offset, width;
    };
    const FieldRange fields[] = {{MailRecord::kSubjectOffset, MailRecord::kSubjectWidth},
                                 {MailRecord::kFromOffset, MailRecord::kFromWidth},
                                 {MailRecord::kBodyOffset, MailRecord::kBodyWidth}};
    auto holds = [&](qint64 record) {
        const qint64 offset = (record - 1) * MailRecord::kLength;
        const qint64 available = std::min<qint64>(MailRecord::kLength, size - offset);
        const uchar* r;
        if (data) {
            r = data + offset;
        } else {
            if (!f.seek(offset))
                return false;
            buffer = f.read(available);
            r = reinterpret_cast<const uchar*>(buffer.constData());
        }
        for (const FieldRange& field : fields) {
            if (field.offset >= available)
                break;
            const uchar* begin = r + field.offset;
            const uchar* stored = r + std::min<qint64>(field.offset + field.width, available);
            // Most fields are ruled out on their bytes; the shown part of the rest is decoded.
            if (!filter.mayHold(begin, stored))
                continue;
            const uchar* end = shownEnd(begin, stored);
            // Trimmed of blanks at the front too, as shown.
            while (begin < end && *begin == ' ')
                ++begin;
            if (end - begin == 0)
                continue;
            foldBytes(t, begin, end, units);
            const size_t at = firstMatch(units, n, [&](auto from, auto end) { return std::search(from, end, searcher); });
            if (at != std::u16string::npos)
                return true;
        }
        return false;
    };
    const qint64 start = (after >= 0 && after < count) ? after : 0;
    for (qint64 i = 1; i <= count; ++i) {
        const qint64 record = (start + i - 1) % count + 1;
        if (holds(record))
            return record;
    }
    return 0;
}

} // namespace mailsearch
