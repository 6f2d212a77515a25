#pragma once
// The drafts store ★MAilData/plmdata10.data: messages put on hold, one mail record each
// (32284 bytes): Subject, the destination in the From field, Body; the Date field is zero.
//
// What a record cannot hold is kept beside the store, so that a draft comes back whole:
//  - a draft whose subject, destination or body does not fit its field is written whole to a
//    text file of the folder 下書き全文 (Shift_JIS, CR LF), and the last line of the record's
//    body names that file, as a long received body names its file;
//  - the attachment paths of each draft that has any are kept in 下書き添付.txt, one line per
//    draft: its record number, a check value of its record (so that a line is never taken for
//    another draft's, also after a removal that stopped half-way), and the paths.
// The record layout is the same as ever; a draft without such files is read as it always was.
#include "MailRecordStore.h"

#include <QList>
#include <QStringList>

class DraftsStore : public MailRecordStore {
public:
    // The store in the data folder of programDir, found whatever the spelling of its folder and
    // file name; created as plmdata10.data when missing.
    explicit DraftsStore(const QString& programDir);

    // A draft as the windows hold it.
    struct Draft {
        QString to;
        QString subject;
        QString body;  // lines end in CR LF
        QStringList attachments;  // full paths, as chosen
    };

    // A draft as saving writes its record: each text trimmed and fitted to its field, Date all zero.
    static MailRecord draftRecord(const QString& subject, const QString& destination, const QString& body);

    using MailRecordStore::append;
    // Keeps the draft whole at N + 1 (the data folder and the store are created when missing, and
    // a deletion that stopped half-way is put right first): the record, and beside it the whole
    // text when it does not fit and the attachment paths. Its number, or -1 with nothing kept.
    qint64 append(const Draft& draft, QString* error = nullptr) const;
    qint64 append(const QString& subject, const QString& destination, const QString& body,
                  QString* error = nullptr) const;

    // Draft n whole: its record, the whole text from the file the record names, its attachments.
    // A whole-text file that cannot be read leaves what the record holds, and says so in
    // `warning` (the draft is still Ok).
    records::ReadResult read(qint64 n, Draft& out, QString* error = nullptr, QString* warning = nullptr) const;
    using MailRecordStore::read;

    // Removes draft n with its whole-text file and its attachment line; the lines of the later
    // drafts follow their records one number down.
    Removal remove(qint64 n, QString* error = nullptr, const records::StopAfter& stopAfter = {}) const;

    // The Subject field of every draft as stored (blank padding included, cut at a NUL), in
    // record order.
    bool subjects(QStringList& out, QString* error = nullptr) const;

    // A draft as its record gives it back: destination, subject and the whole body, each
    // trimmed of blanks at both ends (the line naming a whole-text file included).
    static Draft draftOf(const MailRecord& record);

    // The folder of the whole-text files and the attachments file, in the data folder.
    static inline const QString kWholeTextFolder = QStringLiteral("下書き全文");
    static inline const QString kAttachmentsFile = QStringLiteral("下書き添付.txt");

    // The last line of a record's body that names the draft's whole-text file.
    static QString wholeTextLine(const QString& fileName);
    // The file name that the body's last line names, or empty. Only a plain name in the
    // whole-text folder is taken (no folder part, not hidden): a store is read as untrusted.
    static QString wholeTextNamed(const QString& body);

    // The contents of a whole-text file, and reading one back (a text that does not begin as
    // written is all body).
    static QByteArray wholeTextBytes(const Draft& draft);
    static Draft parseWholeText(const QByteArray& bytes);

    // One line of the attachments file, and reading the file (lines that cannot be read are
    // left out).
    struct AttachmentLine {
        qint64 number = 0;
        QByteArray check;  // hex check value of the record the line belongs to
        QStringList paths;
    };
    static QByteArray attachmentBytes(const QList<AttachmentLine>& lines);
    static QList<AttachmentLine> parseAttachments(const QByteArray& bytes);
    static QByteArray checkOf(const MailRecord& record);

private:
    QString dataFolder() const;
    QString attachmentsPath() const;
    QList<AttachmentLine> attachmentLines() const;
    bool writeAttachmentLines(const QList<AttachmentLine>& lines, QString* error) const;

    QString m_programDir;
};
