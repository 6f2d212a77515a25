#pragma once
// Finding stored mail by a piece of text. Matching is done on characters, never on raw bytes,
// and treats as equal what a Japanese user sees as the same letter: Latin letters of either
// case, full-width and half-width letters, digits and signs, half-width and full-width katakana
// (ｶﾞ = ガ), the ideographic and the plain blank.
#include <QString>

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

// The next record of the received-mail store file after record `after`, going round to record
// 1 and ending with `after` itself, whose subject, sender or body holds needle (fields as the
// viewer shows them: up to their first NUL, without the blank padding). 0 when no record does
// or needle is empty; -1 when the file could not be read (error says why).
qint64 findNext(const QString& storePath, const QString& needle, qint64 after, QString* error = nullptr);

} // namespace mailsearch
