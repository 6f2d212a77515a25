#pragma once
// The face-character collection 顔文字データ/Kao1.txt beside the program: one free-form text
// in Shift_JIS with CR LF line ends, read whole when the picker opens and written whole when it
// closes. Widget-free, so the reading and writing rules are tested without a window.
#include <QString>

class KaoFile {
public:
    explicit KaoFile(const QString& programDir);

    // Files larger than this are not loaded into the picker's text box.
    static constexpr qint64 kMaxBytes = 4 * 1024 * 1024;

    struct Loaded {
        QString text;       // line ends as LF, the final one included
        bool writable = true;  // false: saving would lose what could not be read; it is left alone
        QString problem;    // a message for the user when the file could not be taken as it is
    };

    // A missing file (or folder) reads as an empty collection.
    Loaded load() const;

    // Writes the text in Shift_JIS with CR LF line ends and exactly one CR LF at its end (none
    // for an empty text), creating the folder when it is missing. False with a message when it
    // cannot be written; the old file then stays as it was.
    bool save(const QString& text, QString* error = nullptr) const;

    QString path() const;

private:
    QString m_programDir;
};
