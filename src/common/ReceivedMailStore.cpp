/*
 * Gives the received-mail record file in the data folder a typed interface. Each method resolves
 * the file's path and hands the work to the records functions, converting between MailRecord and
 * its raw bytes. append refuses to grow the file past kMaxRecords. compact and recover share the
 * temporary file named here.
 */
#include "ReceivedMailStore.h"

#include "ProgramPaths.h"

#include <QFileInfo>

ReceivedMailStore::ReceivedMailStore(const QString& programDir)
    : m_programDir(programDir)
{
}

QString ReceivedMailStore::folder() const
{
    // The resolved folder is cached only once it is a directory, so a data folder made after the
    // first call is still picked up.
    if (!m_folder.isEmpty())
        return m_folder;
    const QString f = paths::resolve(m_programDir, QStringLiteral("★MAilData"));
    if (QFileInfo(f).isDir())
        m_folder = f;
    return f;
}

QString ReceivedMailStore::path() const
{
    return paths::resolve(folder(), QStringLiteral("plmdata2.data"));
}

QString ReceivedMailStore::tmpPath() const
{
    return paths::resolve(folder(), QStringLiteral("PLMDATA2.TMP"));
}

bool ReceivedMailStore::ensureExists(QString* error) const
{
    return records::ensureExists(path(), error);
}

qint64 ReceivedMailStore::count() const
{
    return records::count(path(), MailRecord::kLength);
}

bool ReceivedMailStore::hasIrregularSize() const
{
    const qint64 size = records::fileSize(path());
    // A partial last record shows as a remainder; an empty file (0) or a missing one (-1) is not
    // irregular.
    return size > 0 && size % MailRecord::kLength != 0;
}

records::ReadResult ReceivedMailStore::read(qint64 n, MailRecord& record, QString* error) const
{
    QByteArray bytes;
    const records::ReadResult r = records::read(path(), MailRecord::kLength, n, bytes, error);
    if (r == records::ReadResult::Ok)
        record = MailRecord::fromBytes(bytes);
    return r;
}

bool ReceivedMailStore::write(qint64 n, const MailRecord& record, QString* error) const
{
    return records::write(path(), MailRecord::kLength, n, record.bytes(), error);
}

qint64 ReceivedMailStore::append(const MailRecord& record, QString* error) const
{
    // At the limit nothing is written: -1 is returned and error gets the full-store text.
    if (count() >= kMaxRecords) {
        if (error)
            *error = QStringLiteral("受信メールの保存件数が上限の32767件に達しています。"
                                    "「メールを見る」画面で不要なメールを削除して下さい。");
        return -1;
    }
    return records::append(path(), MailRecord::kLength, record.bytes(), error);
}

bool ReceivedMailStore::compact(QString* error, const records::StopAfter& stopAfter) const
{
    return records::compact(path(), tmpPath(), MailRecord::kLength, error, stopAfter);
}

records::Recovery ReceivedMailStore::recover(QString* error) const
{
    return records::recover(path(), tmpPath(), MailRecord::kLength, error);
}
