#pragma once
// One received (or drafted) message as it lies in the stores: 32284 bytes.
//
//   offset     width  field
//        0       100  Subject
//      100        90  Date
//      190        90  From
//      280     32000  Body (lines end in CR LF)
//    32280         2  CR LF
//    32282         2  live flag, 16-bit little-endian (1 = in use)
#include "RecordFile.h"

#include <QByteArray>
#include <QString>

class MailRecord {
public:
    static constexpr int kLength = 32284;
    static constexpr int kSubjectOffset = 0, kSubjectWidth = 100;
    static constexpr int kDateOffset = 100, kDateWidth = 90;
    static constexpr int kFromOffset = 190, kFromWidth = 90;
    static constexpr int kBodyOffset = 280, kBodyWidth = 32000;

    // Line end and live flag at the record's end; a record cut short loses a double-byte
    // character that the cut split, in whichever field the cut lies.
    static const records::Layout& layout();

    // An empty record: every text field blank, CR LF, live flag 1.
    MailRecord();
    // Each text is trimmed of spaces at both ends, cut to its width and filled with spaces.
    static MailRecord fromTexts(const QString& subject, const QString& from, const QString& date,
                                const QString& body);
    // The bytes as read from a store (cut or zero-filled to the record length).
    static MailRecord fromBytes(const QByteArray& bytes);

    const QByteArray& bytes() const { return m_bytes; }

    // The fields as stored, converted to text (list columns use these after TrimNull).
    QString subject() const;
    QString date() const;
    QString from() const;
    QString body() const;

    quint16 liveFlag() const;
    void setLiveFlag(quint16 flag);

private:
    QString field(int offset, int width) const;
    QByteArray m_bytes;
};
