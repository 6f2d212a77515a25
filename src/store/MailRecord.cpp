/*
 * Builds and reads the fixed 32284-byte mail record. Its text fields sit at fixed offsets in
 * Shift_JIS, with CR LF and the live flag at its end, handled through the records helpers.
 */
#include "MailRecord.h"

#include "RecordFile.h"
#include "ShiftJis.h"

const records::Layout& MailRecord::layout()
{
    // Line end at 32280 and the flag at 32282; the four field ranges go to dropSplitCharacter.
    static const records::Layout l{
        kLength, kLength - 4, kLength - 2,
        records::dropSplitCharacter({{kSubjectOffset, kSubjectOffset + kSubjectWidth},
                                     {kDateOffset, kDateOffset + kDateWidth},
                                     {kFromOffset, kFromOffset + kFromWidth},
                                     {kBodyOffset, kBodyOffset + kBodyWidth}})};
    return l;
}

MailRecord::MailRecord()
    : m_bytes(kLength, ' ')
{
    m_bytes[kLength - 4] = '\r';
    m_bytes[kLength - 3] = '\n';
    setLiveFlag(1);
}

MailRecord MailRecord::fromTexts(const QString& subject, const QString& from, const QString& date,
                                 const QString& body)
{
    MailRecord r;
    // Each replace writes a field of its own width, so the record keeps its length.
    r.m_bytes.replace(kSubjectOffset, kSubjectWidth, sjis::toField(subject, kSubjectWidth));
    r.m_bytes.replace(kDateOffset, kDateWidth, sjis::toField(date, kDateWidth));
    r.m_bytes.replace(kFromOffset, kFromWidth, sjis::toField(from, kFromWidth));
    r.m_bytes.replace(kBodyOffset, kBodyWidth, sjis::toField(body, kBodyWidth));
    return r;
}

MailRecord MailRecord::fromBytes(const QByteArray& bytes)
{
    MailRecord r;
    // Bytes past 32284 are dropped, and a short read is padded with NULs, so its live flag reads
    // 0.
    r.m_bytes = bytes.left(kLength);
    if (r.m_bytes.size() < kLength)
        r.m_bytes.append(kLength - r.m_bytes.size(), '\0');
    return r;
}

QString MailRecord::field(int offset, int width) const
{
    return sjis::toUnicode(m_bytes.mid(offset, width));
}

QString MailRecord::subject() const { return field(kSubjectOffset, kSubjectWidth); }
QString MailRecord::date() const { return field(kDateOffset, kDateWidth); }
QString MailRecord::from() const { return field(kFromOffset, kFromWidth); }
QString MailRecord::body() const { return field(kBodyOffset, kBodyWidth); }

quint16 MailRecord::liveFlag() const { return records::liveFlag(m_bytes); }
void MailRecord::setLiveFlag(quint16 flag) { records::setLiveFlag(m_bytes, flag); }
