/*
 * Keeps the ids both in a set and in uidl.dat in the data folder, one id per line. The constructor
 * reads the file back, add appends to it, sync flushes it to disk, and clear deletes it.
 */
#include "PendingUidls.h"

#include "ProgramPaths.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

PendingUidls::PendingUidls(const QString& programDir)
    : m_programDir(programDir)
{
    QFile f(path());
    if (!f.open(QIODevice::ReadOnly))
        return;
    // Trimming drops the CR of the CR LF that add writes, and blank lines are skipped.
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QByteArray id = line.trimmed();
        if (!id.isEmpty())
            m_ids.insert(QString::fromLatin1(id));
    }
}

QString PendingUidls::path() const
{
    return paths::resolve(m_programDir, paths::kDataFolder + QStringLiteral("/uidl.dat"));
}

bool PendingUidls::add(const QString& uidl)
{
    // Empty or known ids append nothing and count as success.
    if (uidl.isEmpty() || m_ids.contains(uidl))
        return true;
    m_ids.insert(uidl);
    // One line appended: cheap enough for every message of a long receive.
    const QByteArray file = QFile::encodeName(path());
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const QByteArray line = uidl.toLatin1() + "\r\n";
    // A single write of the whole line, in append mode.
    const bool ok = ::write(fd, line.constData(), size_t(line.size())) == line.size();
    return ::close(fd) == 0 && ok;
}

bool PendingUidls::sync() const
{
    const int fd = ::open(QFile::encodeName(path()).constData(), O_WRONLY | O_CLOEXEC);
    // Without a file, syncing succeeds only when there is nothing to keep.
    if (fd < 0)
        return m_ids.isEmpty();
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

bool PendingUidls::clear()
{
    if (m_ids.isEmpty() && !QFile::exists(path()))
        return true;
    m_ids.clear();
    // A file that is already gone also counts as cleared.
    return QFile::remove(path()) || !QFile::exists(path());
}
