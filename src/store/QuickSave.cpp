#include "QuickSave.h"

#include "LineEnds.h"
#include "ProgramPaths.h"
#include "SafeFile.h"
#include "ShiftJis.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quicksave {

namespace {

constexpr int kMaxNameBytes = 255;
const QString kExtension = QStringLiteral(".txt");

bool isUnsafe(char32_t c)
{
    return c == U'/' || c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0);
}

} // namespace

QString fileName(const QString& subject)
{
    QString stem;
    for (char32_t c : subject.toUcs4()) {
        if (isUnsafe(c))
            stem += u'_';
        else
            stem += QString::fromUcs4(&c, 1);
    }
    qsizetype dots = 0;
    while (dots < stem.size() && stem[dots] == u'.')
        ++dots;
    stem.remove(0, dots);
    if (stem.isEmpty())
        stem = QStringLiteral("無題");

    // Keep whole characters (never half a surrogate pair) while the name still fits.
    const qsizetype budget = kMaxNameBytes - kExtension.toUtf8().size();
    qsizetype bytes = 0;
    qsizetype keep = 0;
    for (char32_t c : stem.toUcs4()) {
        const qsizetype size = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (bytes + size > budget)
            break;
        bytes += size;
        keep += c < 0x10000 ? 1 : 2;
    }
    stem.truncate(keep);
    return stem + kExtension;
}

QString filePath(const QString& programDir, const QString& subject)
{
    return paths::resolve(programDir, kFolder) + u'/' + fileName(subject);
}

QString text(const QString& subject, const QString& from, const QString& date, const QString& body)
{
    const QString crlf = QStringLiteral("\r\n");
    return QStringLiteral("Subject:  ") + subject + crlf + QStringLiteral("From:  ") + from + crlf
           + QStringLiteral("Date:  ") + date + crlf + QStringLiteral("Body:  ") + body;
}

bool write(const QString& path, const QString& text, QString* error)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    auto fail = [&](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    const QString cannot = QStringLiteral("「%1」フォルダに保存できませんでした。フォルダが書き込みできる状態か、"
                                          "空き容量が十分かを確認して下さい。")
                               .arg(kFolder);
    if (!QDir().mkpath(folder))
        return fail(cannot);

    if (!safefile::replace(path, sjis::fromUnicode(lineends::toStored(text) + QStringLiteral("\r\n"))))
        return fail(cannot);
    return true;
}

} // namespace quicksave
