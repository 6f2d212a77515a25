#include "ReceiveJournal.h"

#include "MailRecord.h"
#include "MailRecordStore.h"
#include "ProgramPaths.h"
#include "RecordFile.h"
#include "SafeFile.h"

#include <QFile>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A unique id as POP3 defines it: 1 to 70 printable characters without blanks. Anything else
// is not written down (it could break the journal's lines).
bool usableId(const QString& uid)
{
    if (uid.isEmpty() || uid.size() > 70)
        return false;
    for (QChar c : uid)
        if (c.unicode() < 0x21 || c.unicode() > 0x7E)
            return false;
    return true;
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

quint64 ReceiveJournal::hash(const QByteArray& record)
{
    // FNV-1a over 8-byte words: enough to tell a record that reached the disk whole from one
    // that is missing, cut, zero-filled or someone else's.
    quint64 h = 0xcbf29ce484222325ULL;
    const char* p = record.constData();
    qsizetype i = 0;
    for (; i + 8 <= record.size(); i += 8) {
        quint64 w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0x100000001b3ULL;
    }
    for (; i < record.size(); ++i)
        h = (h ^ static_cast<unsigned char>(p[i])) * 0x100000001b3ULL;
    return h;
}

ReceiveJournal::ReceiveJournal(const QString& programDir)
    : ReceiveJournal(paths::resolve(programDir, paths::kDataFolder + QStringLiteral("/uidl.dat")),
                     ReceivedMailStore(programDir).path())
{
}

ReceiveJournal::ReceiveJournal(const QString& journalPath, const QString& storePath)
    : m_path(journalPath)
    , m_storePath(storePath)
{
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray all = f.readAll();
    // Only whole lines count: a line cut off by a crash was never part of a durable point.
    qsizetype start = 0;
    for (qsizetype end; (end = all.indexOf('\n', start)) >= 0; start = end + 1) {
        const QList<QByteArray> words = all.mid(start, end - start).trimmed().split(' ');
        const QByteArray& word = words.first();
        if (word == "KEEP" && words.size() == 2 && usableId(QString::fromLatin1(words[1]))) {
            m_known.insert(QString::fromLatin1(words[1]));
        } else if (word == "BEGIN" && words.size() == 2) {
            bool ok = false;
            const qint64 k = words[1].toLongLong(&ok);
            // A count beyond what a store can hold is no count this program wrote: believing it
            // would put the point to cut the store at a nonsense offset.
            if (ok && k >= 0 && k <= MailRecordStore::kMaxRecords) {
                m_begin = k;
                m_appended.clear();
            }
        } else if (word == "STORED" && words.size() >= 3 && m_begin >= 0) {
            bool okN = false, okH = false;
            const qint64 n = words[1].toLongLong(&okN);
            const quint64 h = words[2].toULongLong(&okH, 16);
            const QString uid = words.size() == 4 ? QString::fromLatin1(words[3]) : QString();
            if (okN && okH && n >= 1 && n <= MailRecordStore::kMaxRecords && (uid.isEmpty() || usableId(uid)))
                m_appended.append({n, h, uid});
        } else if (words.size() == 1 && usableId(QString::fromLatin1(word))) {
            // An older file: one id per line, each of a message already stored.
            m_known.insert(QString::fromLatin1(word));
        }
    }
}

bool ReceiveJournal::recover(QString* error)
{
    if (m_begin < 0)
        return true;
    // Keep each record the cut run appended, in order, while its line vouches for it.
    qint64 whole = m_begin;
    for (const Appended& a : std::as_const(m_appended)) {
        if (a.number != whole + 1)
            break;
        QByteArray bytes;
        if (records::read(m_storePath, MailRecord::kLength, a.number, bytes) != records::ReadResult::Ok
            || records::fileSize(m_storePath) < a.number * MailRecord::kLength || hash(bytes) != a.hash)
            break;
        whole = a.number;
        if (!a.uid.isEmpty())
            m_known.insert(a.uid);
    }
    // Whatever lies after them was appended by that run too (the viewer's deletions only move
    // records down), and the server still has its messages.
    const qint64 keep = whole * MailRecord::kLength;
    QFile store(m_storePath);
    if (store.exists() && store.size() > keep && (!store.resize(keep) || !records::syncPath(m_storePath))) {
        setError(error, records::cannotWriteText(m_storePath));
        return false;
    }
    // The records kept must be on the disk before their messages may leave the server.
    if (whole > m_begin && !records::syncPath(m_storePath)) {
        setError(error, records::cannotWriteText(m_storePath));
        return false;
    }
    m_begin = -1;
    m_appended.clear();
    return rewrite({}, error);
}

bool ReceiveJournal::rewrite(const QByteArray& tail, QString* error)
{
    if (m_known.isEmpty() && tail.isEmpty()) {
        if (QFile::exists(m_path) && !QFile::remove(m_path)) {
            setError(error, records::cannotWriteText(m_path));
            return false;
        }
        return true;
    }
    QByteArray text;
    for (const QString& id : std::as_const(m_known))
        text += "KEEP " + id.toLatin1() + "\r\n";
    text += tail;
    // Replaced whole: a crash leaves the old journal or the new one.
    if (!safefile::replace(m_path, text)) {
        setError(error, records::cannotWriteText(m_path));
        return false;
    }
    return true;
}

bool ReceiveJournal::begin(qint64 records, QString* error)
{
    if (!rewrite("BEGIN " + QByteArray::number(records) + "\r\n", error))
        return false;
    m_begin = records;
    return true;
}

bool ReceiveJournal::appendLine(const QByteArray& line)
{
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, line.constData(), size_t(line.size())) == line.size();
    return ::close(fd) == 0 && ok;
}

bool ReceiveJournal::stored(qint64 n, const QByteArray& record, const QString& uid)
{
    const QString id = usableId(uid) ? uid : QString();
    m_appended.append({n, hash(record), id});
    QByteArray line = "STORED " + QByteArray::number(n) + ' ' + QByteArray::number(hash(record), 16);
    if (!id.isEmpty())
        line += ' ' + id.toLatin1();
    return appendLine(line + "\r\n");
}

bool ReceiveJournal::commit(QString* error)
{
    if (m_begin < 0)
        return true; // nothing appended: the journal on the disk already says all there is
    if (QFile::exists(m_storePath) && !records::syncPath(m_storePath)) {
        setError(error, records::cannotWriteText(m_storePath));
        return false;
    }
    records::syncFolder(m_storePath);
    for (const Appended& a : std::as_const(m_appended))
        if (!a.uid.isEmpty())
            m_known.insert(a.uid);
    m_begin = -1;
    m_appended.clear();
    return rewrite({}, error);
}

void ReceiveJournal::finish(const QSet<QString>& stillOnServer)
{
    m_known.clear();
    for (const QString& id : stillOnServer)
        if (usableId(id))
            m_known.insert(id);
    // When that cannot be written the journal of the durable point stays, which keeps them too.
    rewrite({}, nullptr);
}
