#pragma once
// The address book ★MAilData/Plmdata20.data: records of 184 bytes, numbered from 1.
//
//   offset  width  field
//        0     90  Name (Shift_JIS, blank-padded)
//       90      2  CR LF
//       92      2  live flag, 16-bit little-endian (1 = in use, 0 only during a deletion)
//       94     90  Address (Shift_JIS, blank-padded)
//
// The live flag sits in the middle of the record, not at its end; the compaction is that of the
// other stores with this layout: the file is copied to PLMDATA20.TMP, the live records are
// written to a new file that is renamed over the store, and the copy is removed. Every
// operation first finishes a deletion that a crash interrupted.
#include "RecordFile.h"

#include <QString>
#include <QStringList>
#include <functional>

struct AddressEntry {
    QString name;     // the field as stored, padding included
    QString address;  // the field as stored, padding included
    quint16 live = 1;
};

class AddressBookStore {
public:
    static constexpr int kRecordLength = 184;
    static constexpr int kNameOffset = 0, kNameWidth = 90;
    static constexpr int kFlagOffset = 92;
    static constexpr int kAddressOffset = 94, kAddressWidth = 90;
    // Line end at 90, live flag at 92, and how a record cut short is mended.
    static const records::Layout& layout();
    static constexpr qint64 kMaxRecords = 32767;

    // The store in the data folder of programDir, found whatever the spelling of its folder and
    // file name; created as Plmdata20.data when missing.
    explicit AddressBookStore(const QString& programDir);

    QString path() const;
    QString tmpPath() const;

    // A field as the store keeps it: the text cut to 90 characters, converted, cut to 90 bytes
    // before any double-byte character that would be split, and filled with blanks.
    static QByteArray field(const QString& text);
    static QByteArray recordBytes(const QString& name, const QString& address, quint16 live = 1);
    static AddressEntry entryFromBytes(const QByteArray& record);

    // Makes the store ready: finishes an interrupted deletion, creates a missing store and
    // completes a last record that the end of the file cuts short (repaired is set then).
    bool open(QString* error = nullptr, bool* repaired = nullptr) const;

    qint64 count() const;
    records::ReadResult read(qint64 k, AddressEntry& entry, QString* error = nullptr) const;
    // Records 1, 2, ... until the end of the file.
    bool list(QList<AddressEntry>& entries, QString* error = nullptr) const;
    // Writes a live record at N + 1; returns its number or -1.
    qint64 append(const QString& name, const QString& address, QString* error = nullptr) const;
    // Marks record k deleted and compacts at once.
    bool remove(qint64 k, QString* error = nullptr) const;
    // Drops every record whose live flag is 0.
    using Step = records::CompactStep;
    bool compact(QString* error = nullptr, const records::StopAfter& stopAfter = {}) const;
    // Puts things right after a compaction that did not end; true when nothing failed.
    bool recover(QString* error = nullptr) const;

private:
    QString m_programDir;
};
