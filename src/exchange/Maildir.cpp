#include "Maildir.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// The delivery time a name begins with, and where the rest of the name starts.
std::pair<qulonglong, qsizetype> leadingNumber(const QString& name)
{
    qulonglong value = 0;
    qsizetype i = 0;
    // 19 digits always fit; longer runs compare by the rest of the name.
    while (i < name.size() && i < 19 && name[i].isDigit() && name[i].unicode() < 0x80) {
        value = value * 10 + (name[i].unicode() - u'0');
        ++i;
    }
    return {value, i};
}

} // namespace

namespace maildir {

bool isMaildir(const QString& folder)
{
    return QFileInfo(folder + QStringLiteral("/cur")).isDir() || QFileInfo(folder + QStringLiteral("/new")).isDir();
}

bool deliveredBefore(const QString& a, const QString& b)
{
    const QString na = a.section(u'/', -1), nb = b.section(u'/', -1);
    const auto [va, ia] = leadingNumber(na);
    const auto [vb, ib] = leadingNumber(nb);
    if (ia > 0 && ib > 0 && va != vb)
        return va < vb;
    if ((ia > 0) != (ib > 0))
        return ia > 0; // named by the time first
    const int byName = QStringView(na).sliced(ia).compare(QStringView(nb).sliced(ib));
    if (byName != 0)
        return byName < 0;
    return a < b;
}

QStringList messageFiles(const QString& folder)
{
    QStringList files;
    for (const QString& sub : {QStringLiteral("cur"), QStringLiteral("new")}) {
        QDir dir(folder + u'/' + sub);
        if (!dir.exists())
            continue;
        // Dot files are left out, and links: a link could point anywhere on the disk.
        const QStringList names = dir.entryList(QDir::Files | QDir::NoSymLinks, QDir::Name);
        for (const QString& name : names)
            files.append(sub + u'/' + name);
    }
    std::sort(files.begin(), files.end(), deliveredBefore);
    return files;
}

} // namespace maildir
