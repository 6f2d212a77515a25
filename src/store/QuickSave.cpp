#include "QuickSave.h"

#include "AttachmentFiles.h"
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

} // namespace

QString fileName(const QString& subject)
{
    // The subject is not a path: its separators become '_', and so do its tabs and line breaks,
    // which part words; then the filter every file name made from mail goes through (no other
    // control, format or separator characters, no leading dot, blank or '-').
    QString base = subject;
    for (QChar& c : base)
        if (c == u'/' || c == u'\t' || c == u'\r' || c == u'\n')
            c = u'_';
    QString stem = QString::fromStdString(cleanFileName(base.toStdString()));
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
    if (!paths::makeFolder(folder))
        return fail(cannot);

    if (!safefile::replace(path, sjis::fromUnicode(lineends::toStored(text) + QStringLiteral("\r\n"))))
        return fail(cannot);
    return true;
}

} // namespace quicksave
