/*
 * Gives one fixed-length mail record file in the data folder a typed interface. Each method
 * resolves the file's path and hands the work to the records functions, converting between
 * MailRecord and its raw bytes. The file name, the temporary file's name and the text reported
 * when the store is full all come from the constructor. ReceivedMailStore only supplies its own
 * values for them.
 */
#include "MailRecordStore.h"

#include "ProgramPaths.h"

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
    // The folder is remembered only once it exists, so a folder created later is still found;
    // until then every call resolves it again.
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
    // A size that is not a whole number of records means the last record was cut short. An empty
    // file (0) or a missing one (-1) counts as regular.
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
    // The store stops growing at kMaxRecords: the caller gets -1, and the full-store text in
    // error, and nothing is written.
    if (count() >= kMaxRecords) {
        if (error)
            *error = m_fullText;
        return -1;
    }
    return records::append(path(), MailRecord::kLength, record.bytes(), error, flush);
}

bool MailRecordStore::compact(QString* error, const records::StopAfter& stopAfter) const
{
    return records::compact(path(), tmpPath(), MailRecord::kLength, error, stopAfter);
}

records::Recovery MailRecordStore::recover(QString* error) const
{
    return records::recover(path(), tmpPath(), MailRecord::kLength, error);
}
