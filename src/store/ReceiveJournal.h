#pragma once
// What a receive has done to the received-mail store and what the server may still hold, kept
// so that neither a crash nor a power cut at any moment loses a message or stores one twice.
//
// Records are appended without a flush of their own; the store and this journal go to the disk
// together once, just before QUIT makes the server's deletions take effect. The file:
//
//   KEEP id             a stored message whose removal the server has not confirmed yet
//   BEGIN k             flushed before the run appends anything: the store held k records
//   STORED n hash id    record n was appended for message id (not flushed)
//
// A run that reached its durable point leaves only KEEP lines (written beside, flushed and
// renamed over the journal). A run cut before it sent no QUIT, so the server removed none of
// its messages: the next run keeps each record after BEGIN that its STORED line vouches for
// (the record is there and its hash matches), and drops the rest of the store after them; those
// messages are fetched again. Every id kept is removed from the server without being stored
// twice. A QUIT the server confirmed ends the journal.
#include <QList>
#include <QSet>
#include <QString>

class ReceiveJournal {
public:
    // The journal ★MailData/uidl.dat of the received-mail store in programDir; reads what
    // earlier runs left (nothing: a fresh start).
    explicit ReceiveJournal(const QString& programDir);
    // A journal file of the given store.
    ReceiveJournal(const QString& journalPath, const QString& storePath);

    QString path() const { return m_path; }

    // Puts the store back as the last durable point, plus the records a cut run appended that
    // are whole. Returns false with a text for the user when the store cannot be cut.
    bool recover(QString* error);

    // Messages known to be in the store: removed from the server, never stored again.
    bool isStored(const QString& uid) const { return !uid.isEmpty() && m_known.contains(uid); }

    // Before the first append of this run; `records` is the store's count (flushed).
    bool begin(qint64 records, QString* error);
    // Record n was appended for message uid (empty when the server gave no usable id).
    bool stored(qint64 n, const QByteArray& record, const QString& uid);
    // The durable point: the store, then the journal, on the disk. Only then may QUIT be sent.
    bool commit(QString* error);
    // The server confirmed QUIT: every removal took effect and the journal is done, except for
    // the stored messages whose removal the server refused (`stillOnServer`): they are kept
    // as stored, so that the next receive removes them without storing them twice.
    void finish(const QSet<QString>& stillOnServer = {});

    // The hash a STORED line carries (exposed for tests that forge a damaged journal).
    static quint64 hash(const QByteArray& record);

private:
    struct Appended {
        qint64 number;
        quint64 hash;
        QString uid;
    };
    bool appendLine(const QByteArray& line);
    bool rewrite(const QByteArray& tail, QString* error);

    QString m_path;
    QString m_storePath;
    QSet<QString> m_known;
    qint64 m_begin = -1;        // BEGIN of a run that never reached its durable point
    QList<Appended> m_appended; // its STORED lines
};
