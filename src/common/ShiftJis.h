#pragma once
// The one place where program text (Unicode) and stored or transmitted text (Shift_JIS, in the
// Windows code page 932 repertoire) meet. Every file and every call into the mail component
// goes through these functions.
#include <QByteArray>
#include <QString>

#include <string>

namespace sjis {

// Characters code page 932 cannot hold, and bytes that are not code page 932, become the geta
// mark 〓 (see Cp932.h, the byte level below this).
QByteArray fromUnicode(const QString& text);
QString toUnicode(const QByteArray& bytes);

// True when every byte sequence is code page 932: reading replaced nothing by the geta mark
// that the bytes do not spell themselves (81 AC).
bool isWhole(const QByteArray& bytes);

// The characters of text that code page 932 cannot hold (they would be written as the geta
// mark), each once, in the order they first appear; empty when every character fits.
QString unrepresentable(const QString& text);

// The text of a text file as files come on this desktop and from Windows: UTF-8 (with or
// without a byte order mark) when the bytes are valid UTF-8, else code page 932 when they are
// that. False (text untouched) when they are neither.
bool decodeTextFile(const QByteArray& bytes, QString& text);

// True for the first byte of a double-byte character.
bool isLeadByte(unsigned char b);

// The longest prefix of bytes that is at most width bytes long and does not end in the
// middle of a double-byte character.
QByteArray cutToWidth(const QByteArray& bytes, int width);

// Text as the mail component takes it and gives it back: CP932 bytes in a std::string
// (what comes back is cut at its first NUL).
std::string toWire(const QString& text);
QString fromWire(const std::string& bytes);

// Text as it goes into a fixed-width field: spaces removed at both ends, converted, cut to the
// width without splitting a character, and filled up to the width with spaces (0x20).
QByteArray toField(const QString& text, int width);

} // namespace sjis

// Cuts a text at its first NUL character; the whole text when there is none.
QString TrimNull(const QString& text);
QByteArray TrimNull(const QByteArray& bytes);

// Removes spaces (U+0020 only) at both ends, as stored fields are trimmed.
QString TrimSpaces(const QString& text);
