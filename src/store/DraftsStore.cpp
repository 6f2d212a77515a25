#include "DraftsStore.h"

#include "ProgramPaths.h"
#include "SafeFile.h"
#include "ShiftJis.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace {

const QString kSubjectKey = QStringLiteral("件名: ");
const QString kToKey = QStringLiteral("宛先: ");

// A field's text does not fit when its Shift_JIS form is wider than the field.
bool fits(const QString& text, int width)
{
    return sjis::fromUnicode(TrimSpaces(text)).size() <= width;
}

// Writes bytes to a new file of the folder, readable by its owner only, on the disk before it
// returns; the name used ("下書き-date-time.txt", with "(2)" and on when taken), or empty.
QString writeNewWholeText(const QString& folder, const QByteArray& bytes, QString* error)
{
    const QString stem = QStringLiteral("下書き-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1; n < 1000; ++n) {
        const QString name = stem + (n == 1 ? QString() : QStringLiteral("(%1)").arg(n)) + QStringLiteral(".txt");
        QFile f(QDir(folder).filePath(name));
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner)) {
            if (f.exists())
                continue;
            break;
        }
        if (f.write(bytes) != bytes.size() || !records::syncFile(f)) {
            f.close();
            f.remove();
            break;
        }
        f.close();
        records::syncFolder(f.fileName());
        return name;
    }
    if (error)
        *error = QStringLiteral("下書きの全文をフォルダ「%1」に保存できませんでした。").arg(QDir::toNativeSeparators(folder));
    return {};
}

} // namespace

DraftsStore::DraftsStore(const QString& programDir)
    : MailRecordStore(programDir, QStringLiteral("plmdata10.data"), QStringLiteral("PLMDATA10.TMP"),
                      QStringLiteral("下書きの保存件数が上限の32767件に達しています。不要な下書きを削除して下さい。"))
    , m_programDir(programDir)
{
}

QString DraftsStore::dataFolder() const
{
    return QFileInfo(path()).absolutePath();
}

QString DraftsStore::attachmentsPath() const
{
    return paths::resolve(dataFolder(), kAttachmentsFile);
}

MailRecord DraftsStore::draftRecord(const QString& subject, const QString& destination, const QString& body)
{
    QByteArray bytes = MailRecord::fromTexts(subject, destination, QString(), body).bytes();
    bytes.replace(MailRecord::kDateOffset, MailRecord::kDateWidth, QByteArray(MailRecord::kDateWidth, '\0'));
    return MailRecord::fromBytes(bytes);
}

QString DraftsStore::wholeTextLine(const QString& fileName)
{
    return QStringLiteral("♪♪♪　下書きが長いため、全文を「%1/%2」に保存しました。♪♪♪").arg(kWholeTextFolder, fileName);
}

QString DraftsStore::wholeTextNamed(const QString& body)
{
    static const QRegularExpression line(QStringLiteral("(?:^|\\n)♪♪♪　下書きが長いため、全文を「%1/([^/\\r\\n]+)」に"
                                                        "保存しました。♪♪♪$")
                                             .arg(QRegularExpression::escape(kWholeTextFolder)));
    const QRegularExpressionMatch m = line.match(TrimSpaces(body));
    if (!m.hasMatch())
        return {};
    const QString name = m.captured(1);
    return name.startsWith(u'.') ? QString() : name;
}

QByteArray DraftsStore::wholeTextBytes(const Draft& draft)
{
    // The subject and the destination are one line each; a line break in them would end it.
    auto oneLine = [](QString s) { return TrimSpaces(s.replace(u'\r', u' ').replace(u'\n', u' ')); };
    return sjis::fromUnicode(kSubjectKey + oneLine(draft.subject) + QStringLiteral("\r\n") + kToKey + oneLine(draft.to)
                             + QStringLiteral("\r\n\r\n") + TrimSpaces(draft.body));
}

DraftsStore::Draft DraftsStore::parseWholeText(const QByteArray& bytes)
{
    const QString text = sjis::toUnicode(bytes);
    Draft d;
    const qsizetype first = text.indexOf(QStringLiteral("\r\n"));
    const qsizetype second = first < 0 ? -1 : text.indexOf(QStringLiteral("\r\n"), first + 2);
    if (text.startsWith(kSubjectKey) && second > 0 && text.mid(first + 2).startsWith(kToKey)
        && text.mid(second, 4) == QStringLiteral("\r\n\r\n")) {
        d.subject = text.mid(kSubjectKey.size(), first - kSubjectKey.size());
        d.to = text.mid(first + 2 + kToKey.size(), second - first - 2 - kToKey.size());
        d.body = text.mid(second + 4);
    } else {
        d.body = text;
    }
    return d;
}

QByteArray DraftsStore::checkOf(const MailRecord& record)
{
    // The live flag is left out: it changes while a removal runs, the draft does not.
    const QByteArray bytes = record.bytes().left(MailRecord::kLength - 2);
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(32);
}

QByteArray DraftsStore::attachmentBytes(const QList<AttachmentLine>& lines)
{
    // Paths are written percent-encoded: any byte a file name may hold (blanks, line breaks)
    // stays inside its own item.
    QByteArray out;
    for (const AttachmentLine& l : lines) {
        out += QByteArray::number(l.number) + ' ' + l.check;
        for (const QString& p : l.paths)
            out += ' ' + QFile::encodeName(p).toPercentEncoding();
        out += "\r\n";
    }
    return out;
}

QList<DraftsStore::AttachmentLine> DraftsStore::parseAttachments(const QByteArray& bytes)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]+$"));
    QList<AttachmentLine> out;
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QList<QByteArray> items = line.split(' ');
        if (items.size() < 3)
            continue;
        bool ok = false;
        AttachmentLine l;
        l.number = items[0].toLongLong(&ok);
        if (!ok || l.number < 1 || l.number > kMaxRecords || !hex.match(QString::fromLatin1(items[1])).hasMatch())
            continue;
        l.check = items[1];
        for (qsizetype i = 2; i < items.size(); ++i) {
            const QByteArray path = QByteArray::fromPercentEncoding(items[i]);
            if (!path.isEmpty() && !path.contains('\0'))
                l.paths.append(QFile::decodeName(path));
        }
        if (!l.paths.isEmpty())
            out.append(l);
    }
    return out;
}

QList<DraftsStore::AttachmentLine> DraftsStore::attachmentLines() const
{
    QFile f(attachmentsPath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return parseAttachments(f.readAll());
}

bool DraftsStore::writeAttachmentLines(const QList<AttachmentLine>& lines, QString* error) const
{
    const QString file = attachmentsPath();
    if (lines.isEmpty() && !QFileInfo::exists(file))
        return true;
    if (safefile::replace(file, attachmentBytes(lines), true))
        return true;
    if (error)
        *error = records::cannotWriteText(file);
    return false;
}

qint64 DraftsStore::append(const QString& subject, const QString& destination, const QString& body,
                           QString* error) const
{
    return append(Draft{destination, subject, body, {}}, error);
}

qint64 DraftsStore::append(const Draft& draft, QString* error) const
{
    if (!paths::ensureFolder(m_programDir, paths::kDataFolder)) {
        if (error)
            *error = QStringLiteral("データフォルダ「%1」を作れませんでした。").arg(paths::kDataFolder);
        return -1;
    }
    recover(error);
    MailRecord record = draftRecord(draft.subject, draft.to, draft.body);
    if (count() >= kMaxRecords)
        return MailRecordStore::append(record, error); // refused: it says the store is full

    // What does not fit the record goes whole to a file, which the record's last line names;
    // the record keeps as much of the body as leaves room for that line.
    QString wholeText;
    if (!fits(draft.subject, MailRecord::kSubjectWidth) || !fits(draft.to, MailRecord::kFromWidth)
        || !fits(draft.body, MailRecord::kBodyWidth)) {
        QString folder;
        if (!paths::ensureFolder(dataFolder(), kWholeTextFolder, &folder)) {
            if (error)
                *error = QStringLiteral("フォルダ「%1」を作れませんでした。").arg(kWholeTextFolder);
            return -1;
        }
        wholeText = writeNewWholeText(folder, wholeTextBytes(draft), error);
        if (wholeText.isEmpty())
            return -1;
        const QString line = QStringLiteral("\r\n") + wholeTextLine(wholeText);
        QByteArray head = sjis::cutToWidth(sjis::fromUnicode(TrimSpaces(draft.body)),
                                           MailRecord::kBodyWidth - int(sjis::fromUnicode(line).size()));
        if (head.endsWith('\r'))
            head.chop(1);
        record = draftRecord(draft.subject, draft.to, sjis::toUnicode(head) + line);
    }
    auto dropWholeText = [&] {
        if (!wholeText.isEmpty())
            QFile::remove(paths::resolve(dataFolder(), kWholeTextFolder) + u'/' + wholeText);
    };

    // The attachment line goes first, so that a draft is never stored without its files. A line
    // left under the same number by an interrupted removal is not this draft's: its check value
    // differs, so it is never taken for it.
    const qint64 n = count() + 1;
    QList<AttachmentLine> lines = attachmentLines();
    if (!draft.attachments.isEmpty()) {
        lines.append({n, checkOf(record), draft.attachments});
        if (!writeAttachmentLines(lines, error)) {
            dropWholeText();
            return -1;
        }
    }
    const qint64 written = MailRecordStore::append(record, error);
    if (written < 0) {
        dropWholeText();
        if (!draft.attachments.isEmpty()) {
            lines.removeLast();
            writeAttachmentLines(lines, nullptr);
        }
    }
    return written;
}

records::ReadResult DraftsStore::read(qint64 n, Draft& out, QString* error, QString* warning) const
{
    MailRecord record;
    const records::ReadResult r = MailRecordStore::read(n, record, error);
    if (r != records::ReadResult::Ok)
        return r;
    out = draftOf(record);

    const QString name = wholeTextNamed(out.body);
    if (!name.isEmpty()) {
        QFile f(paths::resolve(dataFolder(), kWholeTextFolder) + u'/' + name);
        if (f.open(QIODevice::ReadOnly)) {
            const Draft whole = parseWholeText(f.readAll());
            if (!whole.subject.isEmpty())
                out.subject = TrimSpaces(whole.subject);
            if (!whole.to.isEmpty())
                out.to = TrimSpaces(whole.to);
            out.body = TrimSpaces(whole.body);
        } else if (warning) {
            *warning = QStringLiteral("下書きの全文を保存したファイル「%1/%2」を読み込めないため、下書きに保存されている"
                                      "部分だけを表示します。")
                           .arg(kWholeTextFolder, name);
        }
    }

    // The draft's own line; failing that (a removal stopped before the lines followed the
    // records), the line whose check value is this record's.
    const QByteArray check = checkOf(record);
    const QList<AttachmentLine> lines = attachmentLines();
    const AttachmentLine* found = nullptr;
    for (const AttachmentLine& l : lines)
        if (l.check == check && (!found || l.number == n))
            found = &l;
    if (found)
        out.attachments = found->paths;
    return r;
}

DraftsStore::Removal DraftsStore::remove(qint64 n, QString* error, const records::StopAfter& stopAfter) const
{
    MailRecord record;
    const bool known = MailRecordStore::read(n, record) == records::ReadResult::Ok;
    const Removal r = MailRecordStore::remove(n, error, stopAfter);
    if (r != Removal::Removed || !known)
        return r;

    // The draft is gone: so are its whole text and its line, and the later drafts' lines move
    // one number down with their records. When the lines cannot be rewritten, each is still
    // found by its check value.
    const QString name = wholeTextNamed(draftOf(record).body);
    if (!name.isEmpty())
        QFile::remove(paths::resolve(dataFolder(), kWholeTextFolder) + u'/' + name);
    // Each line then stays with its record: the one found at its number by the check value,
    // else (an earlier removal stopped half-way) the one whose check value it holds; a line that
    // belongs to no draft any more goes.
    const QList<AttachmentLine> lines = attachmentLines();
    QList<AttachmentLine> kept;
    for (AttachmentLine l : lines) {
        if (l.number > n)
            --l.number;
        else if (l.number == n && l.check == checkOf(record))
            continue;
        MailRecord at;
        if (MailRecordStore::read(l.number, at) != records::ReadResult::Ok || checkOf(at) != l.check) {
            l.number = 0;
            for (qint64 k = 1; MailRecordStore::read(k, at) == records::ReadResult::Ok; ++k) {
                if (checkOf(at) == l.check) {
                    l.number = k;
                    break;
                }
            }
        }
        if (l.number > 0)
            kept.append(l);
    }
    if (kept.size() != lines.size() || !kept.isEmpty())
        writeAttachmentLines(kept, nullptr);
    return r;
}

bool DraftsStore::subjects(QStringList& out, QString* error) const
{
    out.clear();
    if (!QFileInfo::exists(path()))
        return true;
    return records::readHeads(path(), MailRecord::kLength, MailRecord::kSubjectWidth,
                              [&out](qint64, const QByteArray& head) {
                                  out.append(TrimNull(sjis::toUnicode(head)));
                                  return true;
                              },
                              error);
}

DraftsStore::Draft DraftsStore::draftOf(const MailRecord& record)
{
    return {TrimSpaces(TrimNull(record.from()).left(MailRecord::kFromWidth)),
            TrimSpaces(TrimNull(record.subject()).left(MailRecord::kSubjectWidth)),
            TrimSpaces(TrimNull(record.body())), {}};
}
