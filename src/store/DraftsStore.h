#pragma once
// The drafts store ★MAilData/plmdata10.data: messages put on hold, one mail record each
// (32284 bytes): Subject, the destination in the From field, Body; the Date field is zero.
#include "MailRecordStore.h"

#include <QStringList>

class DraftsStore : public MailRecordStore {
public:
    // The store in the data folder of programDir, found whatever the spelling of its folder and
    // file name; created as plmdata10.data when missing.
    explicit DraftsStore(const QString& programDir);

    // A draft as saving writes it: each text trimmed and fitted to its field, Date all zero.
    static MailRecord draftRecord(const QString& subject, const QString& destination, const QString& body);

    using MailRecordStore::append;
    // Writes the draft at N + 1 (the data folder and the store are created when missing, and
    // a deletion that stopped half-way is put right first); its number, or -1.
    qint64 append(const QString& subject, const QString& destination, const QString& body,
                  QString* error = nullptr) const;

    // The Subject field of every draft as stored (blank padding included, cut at a NUL), in
    // record order.
    bool subjects(QStringList& out, QString* error = nullptr) const;

    // A draft as calling it up gives it back: destination, subject and the whole body, each
    // trimmed of blanks at both ends.
    struct Draft {
        QString to;
        QString subject;
        QString body;  // lines end in CR LF
    };
    static Draft draftOf(const MailRecord& record);

private:
    QString m_programDir;
};
