#include "PendingUidls.h"

#include "ProgramPaths.h"
#include "SafeFile.h"

#include <QFile>

PendingUidls::PendingUidls(const QString& programDir)
    : m_programDir(programDir)
{
    QFile f(path());
    if (!f.open(QIODevice::ReadOnly))
        return;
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
    if (uidl.isEmpty() || m_ids.contains(uidl))
        return true;
    m_ids.insert(uidl);
    return save();
}

bool PendingUidls::clear()
{
    if (m_ids.isEmpty() && !QFile::exists(path()))
        return true;
    m_ids.clear();
    return QFile::remove(path()) || !QFile::exists(path());
}

bool PendingUidls::save() const
{
    QByteArray bytes;
    for (const QString& id : m_ids)
        bytes += id.toLatin1() + "\r\n";
    return safefile::replace(path(), bytes);
}
