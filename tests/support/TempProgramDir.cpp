/*
 * Creates the temporary folder and keeps it as the current directory until destruction. Files are
 * read, written and checked by paths relative to it.
 */
#include "TempProgramDir.h"

#include <QFile>
#include <QFileInfo>

TempProgramDir::TempProgramDir()
    : m_oldCwd(QDir::currentPath())
{
    QDir::setCurrent(m_dir.path());
}

TempProgramDir::~TempProgramDir()
{
    // Runs before the QTemporaryDir member is destroyed, so the folder is no longer current when
    // it is removed.
    QDir::setCurrent(m_oldCwd);
}

QByteArray TempProgramDir::read(const QString& relative) const
{
    QFile f(file(relative));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void TempProgramDir::write(const QString& relative, const QByteArray& bytes) const
{
    const QString p = file(relative);
    // Parent folders are made first, so nested paths such as the mail folder can be written.
    QDir().mkpath(QFileInfo(p).path());
    QFile f(p);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

bool TempProgramDir::exists(const QString& relative) const
{
    return QFileInfo::exists(file(relative));
}
