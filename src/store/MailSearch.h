#pragma once
// Finding stored mail by a piece of text. Matching is done on characters, never on raw bytes,
// and treats as equal what a Japanese user sees as the same letter: Latin letters of either
// case, full-width and half-width letters, digits and signs, half-width and full-width katakana
// (ｶﾞ = ガ), the ideographic and the plain blank.
#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mailsearch {

// A text as comparison units, and for each unit the index in the text of the character it
// came from.
struct Folded {
    std::u16string units;
    std::vector<qsizetype> source;
};
Folded fold(const QString& text);

// Where text first holds needle, in positions of text; start is -1 when it does not.
struct Span {
    qsizetype start = -1;
    qsizetype length = 0;
    bool found() const { return start >= 0; }
};
Span locate(const QString& text, const QString& needle);

// A quick look at the raw Shift_JIS bytes of a stored field, before any character is decoded:
// it picks the one or two characters of the folded text that are likely rarest, gathers every
// byte form that folds to them (one or two bytes: half- and full-width, either case, a voiced
// kana spelt whole or as kana and mark, the geta mark of a byte that is no character) and says
// whether the bytes hold any of those forms. Bytes that hold none cannot hold the text folded;
// bytes that do are only candidates, to be decoded and compared character by character.
class ByteFilter {
public:
    explicit ByteFilter(const std::u16string& folded);

    // False when no byte sequence at all folds to one of the text's units: nothing stored can
    // hold the text.
    bool possible() const { return m_possible; }
    // False only when the bytes [begin, end) cannot hold the text once decoded and folded.
    bool mayHold(const unsigned char* begin, const unsigned char* end) const;

private:
    struct Anchor {
        std::vector<unsigned char> singles;
        std::vector<std::array<unsigned char, 2>> pairs;
        std::array<std::uint64_t, 4> singleSet{};
        std::vector<std::uint64_t> pairSet;  // 65536 bits, lead << 8 | trail
        bool anyIn(const unsigned char* begin, const unsigned char* end) const;
        bool isForm(const unsigned char* p, const unsigned char* end) const;
    };
    std::vector<Anchor> m_anchors;
    bool m_possible = true;
};

// The next record of the received-mail store file after record `after`, going round to record
// 1 and ending with `after` itself, whose subject, sender or body holds needle (fields as the
// viewer shows them: up to their first NUL, without the blank padding). 0 when no record does
// or needle is empty; -1 when the file could not be read (error says why).
qint64 findNext(const QString& storePath, const QString& needle, qint64 after, QString* error = nullptr);

} // namespace mailsearch
