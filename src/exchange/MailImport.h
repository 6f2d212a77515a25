#pragma once
// Reads mail files into the received-mail store: an mbox file or a Maildir folder. Every message
// goes the way a received one goes (its texts read by the mail component, its attachments
// expanded into the attachment folder, a long text saved whole beside the store, one record
// appended), with the receive's crash safety: the receive journal notes the store's count
// before the first record and a checksum of each record appended, and the store and the files
// beside it reach the disk together once, at the end. A crash meanwhile leaves the store as it
// was plus the imported records that are whole.
//
// A message already in the store is skipped: one that would make a record with the same
// subject, sender and date as a stored one whose text begins the same way, or one met before
// in the same file with the same Message-ID, date and size.
#include <QString>
#include <QStringList>

#include <functional>

class MailService;

struct ImportSummary {
    int messages = 0;   // messages found in the file or folder
    int imported = 0;   // records appended
    int duplicates = 0; // skipped as already stored
    int partial = 0;    // parts of split messages, kept until the others arrive
    int failed = 0;     // messages that could not be imported (see problems)
    int notRead = 0;    // left unread because the store became full or the user stopped
    bool storeFull = false;
    bool stopped = false;
    QString error;         // why the import stopped as a whole (empty: it did not)
    QStringList problems;  // one line for each message that could not be imported
    qint64 firstRecord = 0; // the records appended: firstRecord … lastRecord (0: none)
    qint64 lastRecord = 0;
};

class MailImport {
public:
    struct Hooks {
        // done and total in the unit of the source (bytes of an mbox file, files of a folder).
        std::function<void(qint64 done, qint64 total, int messages)> progress;
        std::function<bool()> stopRequested;
    };

    MailImport(MailService& mail, const QString& programDir, Hooks hooks = {});
    ~MailImport();

    ImportSummary fromMbox(const QString& path);
    ImportSummary fromMaildir(const QString& folder);

    // The text of the summary box.
    static QString summaryText(const ImportSummary& summary);

private:
    struct Run;
    enum class Go { On, Stop };
    bool begin(Run& run, ImportSummary& summary);
    Go take(Run& run, QByteArray raw, const QString& where, ImportSummary& summary);
    void finish(Run& run, ImportSummary& summary);
    void progress(Run& run, qint64 done, qint64 total, int messages, bool force = false);

    MailService& m_mail;
    QString m_programDir;
    Hooks m_hooks;
};
