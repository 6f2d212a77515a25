#pragma once
// Saving one message as a text file in the quick-save folder ■TextQuickSave beside the program:
// four lines, "Subject:", "From:", "Date:" and "Body:" each followed by two blanks and the text,
// in Shift_JIS with CR LF line ends. The file is named after the subject.
#include <QString>

namespace quicksave {

inline const QString kFolder = QStringLiteral("■TextQuickSave");

// The name the file of a message with this subject gets: '/', NUL and control characters
// become '_', leading dots are dropped (no hidden file, no way out of the folder), an empty
// subject is called "無題", and the whole name with ".txt" is at most 255 bytes in UTF-8, cut
// between characters.
QString fileName(const QString& subject);

// The full path of that file in the program's quick-save folder (the folder found whatever the
// case of its name).
QString filePath(const QString& programDir, const QString& subject);

// The saved text: the four lines joined by CR LF, without a line end after the body.
QString text(const QString& subject, const QString& from, const QString& date, const QString& body);

// Writes the file (the text and a final CR LF), creating the quick-save folder when it is
// missing. The file is replaced in one step, so an old file of that name is either kept whole
// or replaced whole. False with a text for the user when it could not be written.
bool write(const QString& path, const QString& text, QString* error = nullptr);

} // namespace quicksave
