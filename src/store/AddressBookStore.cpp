/*
 * Stores name and address pairs as fixed-length records through the shared records helpers.
 * layout() tells those helpers where the line end and the live flag sit, and in which byte ranges
 * a split double-byte character is dropped. Reads become AddressEntry values through
 * entryFromBytes, and writes build a whole record with recordBytes. A deletion takes two steps,
 * clearing the live flag and then compacting through the .TMP copy. recover finishes either step
 * after an interruption, and open runs it before it creates or mends the file.
 */
#include "AddressBookStore.h"

#include "ProgramPaths.h"
#include "ShiftJis.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QString cannotRead(const QString& path)
{
    return records::cannotOpenText(path);
}

quint16 flagOf(const QByteArray& record)
{
    return records::liveFlag(record, AddressBookStore::layout());
}

void setFlag(QByteArray& record, quint16 flag)
{
    records::setLiveFlag(record, flag, AddressBookStore::layout());
}

// A record that the end of the file cut short keeps what it has; the rest becomes blanks, the
// line end and a live flag. A double-byte character split by the cut is dropped.
QByteArray completed(const QByteArray& partial)
{
    return records::completeRecord(partial, AddressBookStore::layout());
}

// Reads every record of a file, completing a cut-short last one.
bool readAll(const QString& path, QList<QByteArray>& out, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        setError(error, cannotRead(path));
        return false;
    }
    for (;;) {
        // Each read takes at most 184 bytes, so only the last piece can be short: a 200-byte file
        // gives one full record and a 16-byte one, which completed() fills out.
        QByteArray r = f.read(AddressBookStore::kRecordLength);
        if (r.isEmpty())
            break;
        if (r.size() < AddressBookStore::kRecordLength)
            r = completed(r);
        out.append(r);
    }
    // An empty read ends the loop both at the end of the file and on a failure, so the device
    // error is what tells the two apart.
    if (f.error() != QFileDevice::NoError) {
        setError(error, cannotRead(path));
        return false;
    }
    return true;
}

} // namespace

const records::Layout& AddressBookStore::layout()
{
    // The arguments are the record length of 184, the line end at 90 and the flag at 92. A split
    // character is dropped within the name bytes 0–90 and the address bytes 94–184.
    static const records::Layout l{
        kRecordLength, 90, kFlagOffset,
        records::dropSplitCharacter({{kNameOffset, kNameOffset + kNameWidth},
                                     {kAddressOffset, kAddressOffset + kAddressWidth}})};
    return l;
}

AddressBookStore::AddressBookStore(const QString& programDir)
    : m_programDir(programDir)
{
}

QString AddressBookStore::path() const
{
    return paths::resolve(m_programDir, QStringLiteral("★MAilData/Plmdata20.data"));
}

QString AddressBookStore::tmpPath() const
{
    return paths::resolve(m_programDir, QStringLiteral("★MAilData/PLMDATA20.TMP"));
}

QByteArray AddressBookStore::field(const QString& text)
{
    // Cut to 90 characters without splitting a surrogate pair, then to 90 bytes.
    QString t = text;
    if (t.size() > kNameWidth) {
        int cut = kNameWidth;
        // When the 90th character is the high half of a surrogate pair, only 89 characters are
        // kept, so that no half of the pair reaches the encoder.
        if (t[cut - 1].isHighSurrogate())
            --cut;
        t = t.left(cut);
    }
    // Ninety characters can take up to 180 bytes in Shift_JIS, so the bytes are cut again to the
    // field's 90. The blanks that follow make the field exactly 90 bytes.
    QByteArray bytes = sjis::cutToWidth(sjis::fromUnicode(t), kNameWidth);
    bytes.append(kNameWidth - bytes.size(), ' ');
    return bytes;
}

QByteArray AddressBookStore::recordBytes(const QString& name, const QString& address, quint16 live)
{
    QByteArray r = field(name);
    // The line end takes bytes 90–91. The two zero bytes hold offsets 92–93 until setFlag writes
    // the live flag there, which brings the record to 90 + 2 + 2 + 90 = 184 bytes.
    r.append("\r\n", 2);
    r.append(2, '\0');
    r.append(field(address));
    setFlag(r, live);
    return r;
}

AddressEntry AddressBookStore::entryFromBytes(const QByteArray& record)
{
    AddressEntry e;
    // The fields are decoded with their blank padding, which callers see as stored.
    e.name = sjis::toUnicode(record.mid(kNameOffset, kNameWidth));
    e.address = sjis::toUnicode(record.mid(kAddressOffset, kAddressWidth));
    e.live = flagOf(record);
    return e;
}

bool AddressBookStore::open(QString* error, bool* repaired) const
{
    if (repaired)
        *repaired = false;
    paths::ensureFolder(m_programDir, paths::kDataFolder);
    // A compaction left half-done is finished before the file is created or its tail completed, so
    // neither works on a file that is about to be replaced.
    if (!recover(error))
        return false;
    const QString p = path();
    if (!records::ensureExists(p, error))
        return false;
    // A last record cut short is completed in place, so that the next record is written after
    // it and nothing of what is there is lost.
    return records::completeTail(p, layout(), error, repaired);
}

qint64 AddressBookStore::count() const
{
    return records::count(path(), kRecordLength);
}

records::ReadResult AddressBookStore::read(qint64 k, AddressEntry& entry, QString* error) const
{
    QByteArray bytes;
    const records::ReadResult r = records::read(path(), kRecordLength, k, bytes, error);
    if (r == records::ReadResult::Ok)
        entry = entryFromBytes(bytes);
    return r;
}

bool AddressBookStore::list(QList<AddressEntry>& entries, QString* error) const
{
    entries.clear();
    QList<QByteArray> all;
    if (!readAll(path(), all, error))
        return false;
    for (const QByteArray& r : all)
        entries.append(entryFromBytes(r));
    return true;
}

qint64 AddressBookStore::append(const QString& name, const QString& address, QString* error) const
{
    const qint64 n = count();
    // With 32767 records already present, nothing is written and -1 is returned along with the
    // limit's message.
    if (n >= kMaxRecords) {
        setError(error, QStringLiteral("アドレス帳の登録件数が上限の32767件に達しています。"
                                       "不要なメールアドレスを削除してから登録して下さい。"));
        return -1;
    }
    return records::append(path(), layout(), recordBytes(name, address), error);
}

bool AddressBookStore::remove(qint64 k, QString* error) const
{
    QByteArray bytes;
    const records::ReadResult r = records::read(path(), kRecordLength, k, bytes, error);
    if (r == records::ReadResult::Error)
        return false;
    // Any result other than Ok or Error leaves nothing to flag, but the compaction below still
    // runs and clears leftover deletions.
    if (r == records::ReadResult::Ok) {
        setFlag(bytes, 0);
        if (!records::write(path(), kRecordLength, k, bytes, error))
            return false;
    }
    return compact(error);
}

bool AddressBookStore::compact(QString* error, const records::StopAfter& stopAfter) const
{
    return records::compact(path(), tmpPath(), layout(), error, stopAfter);
}

bool AddressBookStore::recover(QString* error) const
{
    // The shared recovery deals with the .TMP copy first. The scan below then catches a flag that
    // was cleared before a compaction began.
    if (records::recover(path(), tmpPath(), layout(), error) == records::Recovery::Failed)
        return false;
    // A record still marked deleted is a deletion that stopped before its compaction.
    const QString p = path();
    // With no store file at all there is nothing to compact, and that counts as success.
    if (!QFileInfo::exists(p))
        return true;
    QList<QByteArray> all;
    if (!readAll(p, all, error))
        return false;
    for (const QByteArray& r : all)
        if (flagOf(r) == 0)
            return compact(error);
    return true;
}
