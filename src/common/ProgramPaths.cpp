#include "ProgramPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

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
    if (QFileInfo(path).isDir())
        return true;
    return QDir().mkpath(path);
}

QString programFolder(const QString& executableDir)
{
    const QString named = qEnvironmentVariable("KOSEIMAIL_DIR");
    if (named.isEmpty())
        return executableDir;
    return QDir::cleanPath(QDir(named).absolutePath());
}

} // namespace paths
