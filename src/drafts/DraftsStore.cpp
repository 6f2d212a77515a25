/*
 * Implements the drafts store on top of the fixed-length record file helpers. Every path resolves
 * under the program folder, and every count, read, append, compact and recover passes
 * MailRecord::kLength so records line up in the file. Append first ensures the data folder exists,
 * then runs recover over the store and its temporary file, and only then checks the count against
 * the limit.
 */
#include "DraftsStore.h"

#include "ProgramPaths.h"

DraftsStore::DraftsStore(const QString& programDir, const QString& fileName)
    : m_programDir(programDir)
    , m_fileName(fileName)
{
}

QString DraftsStore::path() const
{
    return paths::resolve(m_programDir, QStringLiteral("★MAilData/") + m_fileName);
}

QString DraftsStore::tmpPath() const
{
    return paths::resolve(m_programDir, QStringLiteral("★MAilData/PLMDATA10.TMP"));
}

MailRecord DraftsStore::draftRecord(const QString& subject, const QString& destination, const QString& body)
{
    QByteArray bytes = MailRecord::fromTexts(subject, destination, QString(), body).bytes();
    // The Date field is overwritten with zero bytes after fromTexts has built the record, so a
    // draft's Date is all zero whatever fromTexts put there.
    bytes.replace(MailRecord::kDateOffset, MailRecord::kDateWidth, QByteArray(MailRecord::kDateWidth, '\0'));
    return MailRecord::fromBytes(bytes);
}

qint64 DraftsStore::count() const
{
    return records::count(path(), MailRecord::kLength);
}

records::ReadResult DraftsStore::read(qint64 n, MailRecord& record, QString* error) const
{
    QByteArray bytes;
    const records::ReadResult r = records::read(path(), MailRecord::kLength, n, bytes, error);
    if (r == records::ReadResult::Ok)
        record = MailRecord::fromBytes(bytes);
    return r;
}

qint64 DraftsStore::append(const QString& subject, const QString& destination, const QString& body,
                           QString* error) const
{
    if (!paths::ensureFolder(m_programDir, paths::kDataFolder)) {
        if (error)
            *error = QStringLiteral("データフォルダ「%1」を作れませんでした。").arg(paths::kDataFolder);
        return -1;
    }
    recover(error);
    // The count is taken after recovery; with 32767 records already stored the append returns -1,
    // so append never grows the store past kMaxRecords.
    if (count() >= kMaxRecords) {
        if (error)
            *error = QStringLiteral("下書きの保存件数が上限の32767件に達しています。不要な下書きを削除して下さい。");
        return -1;
    }
    return records::append(path(), MailRecord::kLength, draftRecord(subject, destination, body).bytes(), error);
}

bool DraftsStore::compact(QString* error) const
{
    return records::compact(path(), tmpPath(), MailRecord::kLength, error);
}

records::Recovery DraftsStore::recover(QString* error) const
{
    return records::recover(path(), tmpPath(), MailRecord::kLength, error);
}
