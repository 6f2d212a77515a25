#pragma once
// Writes stored messages out for other mail programs: all of them into one mbox file (mboxrd),
// or one .eml file each into a folder. Each message carries its subject, sender and date as
// stored, its text as UTF-8 (the whole text when a long letter was saved whole beside the
// store), and the files it brought, attached again when the store knows which they were.
#include "MailRecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// A file a stored message brought: the name it is announced under, and where it lies.
struct ExportAttachment {
    QString name;
    QString path;
};

struct ExportSummary {
    int total = 0;     // messages asked for
    int exported = 0;  // messages written
    bool stopped = false; // the user stopped it: nothing was kept of an mbox file
    QString error;     // why the export failed as a whole (empty: it did not)
    QStringList notes; // things the user should know about single messages
    QString target;    // the file or folder written
};

class MailExport {
public:
    // The files message `number` brought; empty when the store does not know.
    using AttachmentsOf = std::function<QList<ExportAttachment>(qint64 number, const MailRecord& record)>;
    struct Hooks {
        std::function<void(int done, int total)> progress;
        std::function<bool()> stopRequested;
        AttachmentsOf attachmentsOf;
    };

    MailExport(const QString& programDir, Hooks hooks = {});

    // The records numbered (1-based, store order) into one mbox file; the file is replaced
    // only once every message is written.
    ExportSummary toMbox(const QList<qint64>& numbers, const QString& path);
    // The records, one new .eml file each ("00001 件名.eml"), into the folder; no file there is
    // ever written over.
    ExportSummary toEmlFolder(const QList<qint64>& numbers, const QString& folder);

    // One stored message as it is written out (CR LF line ends).
    struct Built {
        QByteArray message;
        QByteArray address; // the sender's bare address, for the mbox "From " line
        QDateTime when;     // the Date field, invalid when it cannot be read
        QStringList notes;
    };
    Built build(qint64 number, const MailRecord& record) const;

    // The text of the summary box.
    static QString summaryText(const ExportSummary& summary);

private:
    template <class Write>
    ExportSummary run(const QList<qint64>& numbers, const QString& target, Write&& write);

    QString m_programDir;
    Hooks m_hooks;
};
