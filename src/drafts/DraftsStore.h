#pragma once
// The drafts store ★MAilData/plmdata10.data: messages put on hold, one mail record each
// (32284 bytes): Subject, the destination in the From field, Body; the Date field is zero.
#include "MailRecord.h"
#include "RecordFile.h"

#include <QString>

class DraftsStore {
public:
    static constexpr qint64 kMaxRecords = 32767;

    explicit DraftsStore(const QString& programDir, const QString& fileName = QStringLiteral("plmdata10.data"));

    QString path() const;
    QString tmpPath() const;

    // A draft as saving writes it: each text trimmed and fitted to its field, Date all zero.
    static MailRecord draftRecord(const QString& subject, const QString& destination, const QString& body);

    qint64 count() const;
    records::ReadResult read(qint64 n, MailRecord& record, QString* error = nullptr) const;
    // Writes the draft at N + 1 (the store is created when missing); its number, or -1.
    qint64 append(const QString& subject, const QString& destination, const QString& body,
                  QString* error = nullptr) const;
    bool compact(QString* error = nullptr) const;
    records::Recovery recover(QString* error = nullptr) const;

private:
    QString m_programDir;
    QString m_fileName;
};
