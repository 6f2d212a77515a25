#pragma once
// The rich-text (RTF) form of a text pane's content: its plain text and the bold, italic and
// underline of the whole pane. The writer puts every character outside ASCII as a \uN escape
// followed by its Shift_JIS bytes for readers without Unicode; the reader takes what the
// writer writes (and the common RTF of other programs) back, and takes text that is not RTF
// as plain text.
#include <QString>

namespace richtext {

struct Document {
    QString text;  // lines end in CR LF
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const Document&) const = default;
};

QString toRtf(const Document& doc);

// True when the text begins (after blanks) with "{\rtf".
bool isRtf(const QString& text);

// RTF is read; any other text becomes the document's text with its line ends as CR LF.
Document fromRtf(const QString& text);

} // namespace richtext
