#pragma once
// Which files in the attachment folder each received message brought: its attachments and,
// for a text too long for the record, the file that holds the whole text. The record layout
// of the received-mail store has no room for this, so it is kept beside the store in
// ★MailData/plmdata2.idx.
//
// The file (UTF-8, CR LF):
//
//   KOSEIMAIL-FILES 1 <count>           the store held <count> records when it was written
//   <n> <key> <kind> <size> <name> ...   record n brought these files (one line per message
//                                        that brought any; kind "a" attachment, "t" whole
//                                        text; size in bytes; name percent-encoded)
//
// Every line carries the key of its record (a hash of the record's fields), so a line is only
// ever believed for the record it was written for: a line that does not match its record is
// not shown, whatever happened to the two files. The index is replaced whole (written beside,
// flushed, renamed), after the store in the same order as the store's own rewrite; when a crash
// left the two out of step (the store's count is not the one the index was written for) the
// lines are matched to the records again by their keys before anything new is written.
#include <QList>
#include <QString>

#include <functional>

class MailRecord;

struct ReceivedFile {
    enum class Kind { Attachment, WholeText };
    Kind kind = Kind::Attachment;
    QString name;     // file name in the attachment folder
    qint64 size = -1; // bytes when it was written
    // Filled by ReceivedFilesIndex::filesOf: the file's path, and whether it is still there
    // with the size it was written with.
    QString path;
    bool present = false;
    bool changed = false; // there, but its size is not the one it was written with
};

class ReceivedFilesIndex {
public:
    // The index of the received-mail store in programDir.
    explicit ReceivedFilesIndex(const QString& programDir);

    QString path() const;
    QString attachFolder() const;

    // The key a line carries for the record: a hash of its fields (not its live flag).
    static quint64 keyOf(const MailRecord& record);

    // The files record n (as read from the store) brought, in the order they were written, each
    // with its path and whether it is still there. A record the index has no line for (received
    // before the index existed) shows only what it names itself: the whole-text file its last
    // line names, when that file's text begins as the record's body does. Empty when nothing is
    // known for certain.
    QList<ReceivedFile> filesOf(qint64 n, const MailRecord& record) const;
    // The whole-text file of record n, when there is one and it is there (empty otherwise).
    QString wholeTextPath(qint64 n, const MailRecord& record) const;

    // ---- Writing: used by the receive and by the store's deletes -------------------------
    // Reads the index and, when it was written for another count of records than the store
    // holds, matches its lines to the records again (a crash came between the two rewrites).
    // False with a text for the user when the store cannot be read.
    // matchedAgain tells whether that was needed (the file on the disk is then out of date).
    bool load(QString* error = nullptr, bool* matchedAgain = nullptr);
    // load(), and the index written again when its lines had to be matched again (at start-up).
    bool bringInStep(QString* error = nullptr);
    // Record n (just appended) brought these files. Kept in memory until save().
    void add(qint64 n, const MailRecord& record, const QList<ReceivedFile>& files);
    // Record n was removed from the store: the lines after it move one number down.
    void removed(qint64 n);
    // Every record was removed.
    void clear();
    // Replaces the index file whole, written for the store's present count, flushed.
    bool save(QString* error = nullptr);

    // Reading and writing the file's text (exposed for the fuzz harness and tests).
    struct Line {
        qint64 number = 0;
        quint64 key = 0;
        QList<ReceivedFile> files;
    };
    struct Contents {
        qint64 count = -1; // -1: no usable header
        QList<Line> lines; // by record number, one per number
    };
    static Contents parse(const QByteArray& text);
    static QByteArray format(const Contents& contents);

    // The line a record's text ends with when the whole text went to a file, and the name read
    // back from it (empty when the body has no such line).
    static QString wholeTextLine(const QString& fileName);
    static QString wholeTextNameIn(const QString& body);

private:
    Contents read() const;
    QString m_programDir;
    QString m_storePath;
    Contents m_contents;
};
