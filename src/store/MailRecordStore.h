#pragma once
// A store of mail records in the data folder (the received mail, the drafts): a file of
// 32284-byte records numbered from 1, with its .TMP copy for compaction.
#include "MailRecord.h"
#include "RecordFile.h"

#include <QString>

class MailRecordStore {
public:
    virtual ~MailRecordStore() = default;
    // Record numbers are 16-bit signed in the whole program.
    static constexpr qint64 kMaxRecords = 32767;


    QString path() const;
    QString tmpPath() const;

    bool ensureExists(QString* error = nullptr) const;
    qint64 count() const;
    // True when the file size is not a whole number of records (a damaged store).
    bool hasIrregularSize() const;

    records::ReadResult read(qint64 n, MailRecord& record, QString* error = nullptr) const;
    bool write(qint64 n, const MailRecord& record, QString* error = nullptr) const;
    // Appends at count + 1 and returns the record number; -1 on failure or when the store is full.
    qint64 append(const MailRecord& record, QString* error = nullptr, records::Flush flush = records::Flush::Now) const;

    bool compact(QString* error = nullptr, const records::StopAfter& stopAfter = {}) const;

    // Removes record n: its live flag is set to 0 and the store compacted at once, so every later
    // record moves one number down. Missing when the store holds no record n (it changed since
    // the caller looked): nothing is removed then.
    enum class Removal { Removed, Missing, Failed };
    virtual Removal remove(qint64 n, QString* error = nullptr, const records::StopAfter& stopAfter = {}) const;

    // Empties the store in one step: an empty file is renamed over it, so the old store stays
    // whole until the moment the new one takes its place.
    virtual bool clear(QString* error = nullptr) const;
    records::Recovery recover(QString* error = nullptr) const;

protected:
    const QString& programDir() const { return m_programDir; }
    // fileName and tmpName are found in the data folder whatever their spelling; fullText is
    // what the user is told when the store holds kMaxRecords already.
    MailRecordStore(const QString& programDir, const QString& fileName, const QString& tmpName,
                    const QString& fullText);

private:
    QString folder() const;
    QString m_programDir;
    QString m_fileName;
    QString m_tmpName;
    QString m_fullText;
    // The data folder, kept once it exists: finding it looks through the program folder.
    mutable QString m_folder;
};

// The received-mail store ★MAilData/plmdata2.data: the only copy of every message the user
// has received. Record i is list row i of the viewer.
// Its deletes keep the index of the files each message brought (ReceivedFilesIndex) in step:
// the index is rewritten the same crash-safe way right after the store.
class ReceivedMailStore : public MailRecordStore {
public:
    explicit ReceivedMailStore(const QString& programDir);

    Removal remove(qint64 n, QString* error = nullptr, const records::StopAfter& stopAfter = {}) const override;
    bool clear(QString* error = nullptr) const override;
};
