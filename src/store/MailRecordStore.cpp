#include "MailRecordStore.h"

#include "ProgramPaths.h"
#include "ReceivedFilesIndex.h"

#include <QFile>
#include <QFileInfo>

MailRecordStore::MailRecordStore(const QString& programDir, const QString& fileName, const QString& tmpName,
                                 const QString& fullText)
    : m_programDir(programDir)
    , m_fileName(fileName)
    , m_tmpName(tmpName)
    , m_fullText(fullText)
{
}

ReceivedMailStore::ReceivedMailStore(const QString& programDir)
    : MailRecordStore(programDir, QStringLiteral("plmdata2.data"), QStringLiteral("PLMDATA2.TMP"),
                      QStringLiteral("受信メールの保存件数が上限の32767件に達しています。"
                                     "「メールを見る」画面で不要なメールを削除して下さい。"))
{
}

QString MailRecordStore::folder() const
{
    if (!m_folder.isEmpty())
        return m_folder;
    const QString f = paths::resolve(m_programDir, QStringLiteral("★MAilData"));
    if (QFileInfo(f).isDir())
        m_folder = f;
    return f;
}

QString MailRecordStore::path() const
{
    return paths::resolve(folder(), m_fileName);
}

QString MailRecordStore::tmpPath() const
{
    return paths::resolve(folder(), m_tmpName);
}

bool MailRecordStore::ensureExists(QString* error) const
{
    return records::ensureExists(path(), error);
}

qint64 MailRecordStore::count() const
{
    return records::count(path(), MailRecord::kLength);
}

bool MailRecordStore::hasIrregularSize() const
{
    const qint64 size = records::fileSize(path());
    return size > 0 && size % MailRecord::kLength != 0;
}

records::ReadResult MailRecordStore::read(qint64 n, MailRecord& record, QString* error) const
{
    QByteArray bytes;
    const records::ReadResult r = records::read(path(), MailRecord::kLength, n, bytes, error);
    if (r == records::ReadResult::Ok)
        record = MailRecord::fromBytes(bytes);
    return r;
}

bool MailRecordStore::write(qint64 n, const MailRecord& record, QString* error) const
{
    return records::write(path(), MailRecord::kLength, n, record.bytes(), error);
}

qint64 MailRecordStore::append(const MailRecord& record, QString* error, records::Flush flush) const
{
    if (count() >= kMaxRecords) {
        if (error)
            *error = m_fullText;
        return -1;
    }
    return records::append(path(), MailRecord::layout(), record.bytes(), error, flush);
}

bool MailRecordStore::compact(QString* error, const records::StopAfter& stopAfter) const
{
    return records::compact(path(), tmpPath(), MailRecord::layout(), error, stopAfter);
}

MailRecordStore::Removal MailRecordStore::remove(qint64 n, QString* error, const records::StopAfter& stopAfter) const
{
    QByteArray bytes;
    switch (records::read(path(), MailRecord::kLength, n, bytes, error)) {
    case records::ReadResult::Error:
        return Removal::Failed;
    case records::ReadResult::EndOfFile:
        return Removal::Missing;
    case records::ReadResult::Ok:
        break;
    }
    // Only the flag is written: the rest of the record stays as it is until the compaction.
    const records::Layout& layout = MailRecord::layout();
    bytes = bytes.mid(layout.flagOffset, 2);
    bytes[0] = 0;
    bytes[1] = 0;
    if (!records::writeAt(path(), (n - 1) * layout.length + layout.flagOffset, bytes, error))
        return Removal::Failed;
    if (compact(error, stopAfter))
        return Removal::Removed;
    // The store could not be rewritten: the record is made live again, so that it is neither
    // shown as removed nor dropped by a later compaction.
    if (QFileInfo(path()).size() >= n * layout.length)
        records::writeAt(path(), (n - 1) * layout.length + layout.flagOffset, QByteArray("\x01\x00", 2));
    return Removal::Failed;
}

bool MailRecordStore::clear(QString* error) const
{
    if (!records::replaceWithEmpty(path(), error))
        return false;
    // A copy left by an earlier compaction would bring the removed mail back at the next start.
    QFile::remove(tmpPath());
    return true;
}

records::Recovery MailRecordStore::recover(QString* error) const
{
    return records::recover(path(), tmpPath(), MailRecord::layout(), error);
}

MailRecordStore::Removal ReceivedMailStore::remove(qint64 n, QString* error, const records::StopAfter& stopAfter) const
{
    // The index is read while it is still in step with the store, so that only the removed
    // record's line goes and the later ones move down with their records. Should it not be
    // rewritten (a crash, a full disk), its lines are matched to the records again before the
    // next change and are never shown for another message meanwhile.
    ReceivedFilesIndex index(programDir());
    const bool indexRead = index.load();
    const Removal removal = MailRecordStore::remove(n, error, stopAfter);
    if (removal == Removal::Removed && indexRead) {
        index.removed(n);
        index.save();
    }
    return removal;
}

bool ReceivedMailStore::clear(QString* error) const
{
    if (!MailRecordStore::clear(error))
        return false;
    ReceivedFilesIndex index(programDir());
    index.clear();
    index.save();
    return true;
}
