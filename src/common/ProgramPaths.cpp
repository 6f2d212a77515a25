#include "ProgramPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace paths {

QString resolve(const QString& base, const QString& relative)
{
    static const QRegularExpression separators(QStringLiteral("[\\\\/]+"));
    QString current = base;
    bool exists = QFileInfo(base).isDir();
    for (const QString& part : relative.split(separators, Qt::SkipEmptyParts)) {
        QString chosen = part;
        if (exists && part != QLatin1String(".") && part != QLatin1String("..")) {
            QDir dir(current);
            if (!QFileInfo::exists(dir.filePath(part))) {
                const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                          | QDir::NoDotAndDotDot);
                for (const QString& entry : entries) {
                    if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                        chosen = entry;
                        break;
                    }
                }
            }
        }
        current = QDir(current).filePath(chosen);
        exists = exists && QFileInfo(current).isDir();
    }
    return current;
}

bool ensureFolder(const QString& base, const QString& relative, QString* resolved)
{
    const QString path = resolve(base, relative);
    if (resolved)
        *resolved = path;
    return makeFolder(path);
}

namespace {

// Makes the folder and what is missing above it, 0700 each (whatever the process's
// file-creation mask lets through); folders that are there already are left as they are.
bool create(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    if (info.exists() || info.isSymLink())
        return false;
    const QString parent = info.absolutePath();
    if (parent != info.absoluteFilePath() && !create(parent))
        return false;
    return (::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || errno == EEXIST) && QFileInfo(path).isDir();
}

} // namespace

bool makeFolder(const QString& path)
{
    if (!QFileInfo(path).isDir())
        return create(path);
    // A folder an earlier version made open to everyone is closed to other users; one that
    // belongs to someone else is left as it is.
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) == 0 && st.st_uid == ::getuid() && (st.st_mode & 077) != 0)
        ::chmod(native.constData(), st.st_mode & 07700);
    return true;
}

QString programFolder(const QString& executableDir)
{
    const QString named = qEnvironmentVariable("KOSEIMAIL_DIR");
    if (named.isEmpty())
        return executableDir;
    return QDir::cleanPath(QDir(named).absolutePath());
}

} // namespace paths
