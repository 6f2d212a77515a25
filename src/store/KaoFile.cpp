/*
 * Reads and writes the face-character text 顔文字データ/Kao1.txt in the program folder. load resolves
 * the path and refuses a folder, a file over kMaxBytes or one that cannot be opened, each with a
 * message and writable false. Otherwise it decodes Shift_JIS to LF line ends. save creates the
 * folder when needed, turns the text back into CR LF Shift_JIS and replaces the file.
 */
#include "KaoFile.h"

#include "LineEnds.h"
#include "ProgramPaths.h"
#include "SafeFile.h"
#include "ShiftJis.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString kFolder = QStringLiteral("顔文字データ");
const QString kFile = QStringLiteral("Kao1.txt");

// One decimal place in MB: kMaxBytes, 4194304 bytes, shows as "4.0".
QString megabytes(qint64 bytes)
{
    return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1);
}

} // namespace

KaoFile::KaoFile(const QString& programDir)
    : m_programDir(programDir)
{
}

QString KaoFile::path() const
{
    return paths::resolve(m_programDir, kFolder + u'/' + kFile);
}

KaoFile::Loaded KaoFile::load() const
{
    Loaded out;
    const QString file = path();
    QFileInfo info(file);
    // A missing file gives an empty, writable collection, so a later save creates it.
    if (!info.exists())
        return out;
    const QString shown = kFolder + u'/' + kFile;
    if (info.isDir()) {
        out.writable = false;
        out.problem = QStringLiteral("顔文字データの「%1」がフォルダになっているため、読み込めません。").arg(shown);
        return out;
    }
    // The size is checked before any read, so an oversized file is never loaded into memory.
    if (info.size() > kMaxBytes) {
        out.writable = false;
        out.problem = QStringLiteral("顔文字データ（%1）が大きすぎるため（%2MB）、読み込みませんでした。"
                                     "使えるのは %3MB までのファイルです。ファイルはそのまま残してあります。")
                          .arg(shown, megabytes(info.size()), megabytes(kMaxBytes));
        return out;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        out.writable = false;
        out.problem = QStringLiteral("顔文字データ（%1）を読み込めませんでした。%2").arg(shown, f.errorString());
        return out;
    }
    const QByteArray bytes = f.readAll();
    out.text = lineends::toDisplay(sjis::toUnicode(bytes));
    if (!sjis::isWhole(bytes)) {
        // What could not be read is shown as 〓; writing the text back would put 〓 in the file
        // for good, so the file is left as it is.
        out.writable = false;
        out.problem = QStringLiteral("顔文字データ（%1）に Shift_JIS として読めない部分があります（〓で表示しています）。"
                                     "元のファイルを守るため、今回の変更は保存しません。")
                          .arg(shown);
    }
    return out;
}

bool KaoFile::save(const QString& text, QString* error) const
{
    QString folder;
    if (!paths::ensureFolder(m_programDir, kFolder, &folder)) {
        if (error)
            *error = QStringLiteral("顔文字データのフォルダ「%1」を作れないため、保存できませんでした。").arg(kFolder);
        return false;
    }
    QString body = lineends::toStored(text);
    // Every trailing CR and LF goes before exactly one CR LF is added: "a\r\n\r\n" is stored as
    // "a\r\n", and an empty text stays zero bytes.
    while (body.endsWith(u'\n') || body.endsWith(u'\r'))
        body.chop(1);
    if (!body.isEmpty())
        body += QStringLiteral("\r\n");
    const QString file = paths::resolve(m_programDir, kFolder + u'/' + kFile);
    if (!safefile::replace(file, sjis::fromUnicode(body))) {
        if (error)
            *error = QStringLiteral("顔文字データ（%1/%2）を保存できませんでした。フォルダに書き込めるか確かめて下さい。")
                         .arg(kFolder, kFile);
        return false;
    }
    return true;
}
