#include "ReceivedFilesIndex.h"

#include "MailRecord.h"
#include "MailRecordStore.h"
#include "ProgramPaths.h"
#include "ReceiveJournal.h"
#include "RecordFile.h"
#include "SafeFile.h"
#include "ShiftJis.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>

#include <algorithm>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QByteArray kMagic = "KOSEIMAIL-FILES";
const QByteArray kVersion = "1";
// The fields of a record, without its line end and live flag: what its key is taken over.
constexpr int kKeyedBytes = MailRecord::kLength - 4;
// A name longer than this was not written by the program (names are kept within 200 bytes).
constexpr int kMaxName = 1024;
// More files than this for one message is no line this program wrote.
constexpr int kMaxFiles = 10000;

// A file name as the attachment folder holds it: one component of the folder, nothing that
// could lead out of it or be taken for something else.
bool usableName(const QString& name)
{
    if (name.isEmpty() || name == u"." || name == u".." || name.size() > kMaxName)
        return false;
    for (const QChar c : name)
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return true;
}

QString attachFolderOf(const QString& programDir)
{
    return paths::resolve(programDir, paths::kAttachFolder);
}

// Whether the text of the file at path begins as the body held in the record does: the record
// keeps the beginning of the whole text, so a file of that name holding another text is not
// this message's.
bool beginsLikeRecord(const QString& path, const MailRecord& record)
{
    auto withoutLeadingBlanks = [](const QByteArray& bytes) {
        qsizetype i = 0;
        while (i < bytes.size() && bytes[i] == ' ')
            ++i;
        return bytes.mid(i);
    };
    const QByteArray head =
        withoutLeadingBlanks(record.bytes().mid(MailRecord::kBodyOffset, MailRecord::kBodyWidth)).left(256);
    QFile f(path);
    if (head.trimmed().isEmpty() || !f.open(QIODevice::ReadOnly))
        return false;
    return withoutLeadingBlanks(f.read(4096)).left(head.size()) == head;
}

void describe(ReceivedFile& file, const QString& folder)
{
    file.path = folder + u'/' + file.name;
    const QFileInfo info(file.path);
    file.present = info.isFile();
    file.changed = file.present && file.size >= 0 && info.size() != file.size;
}

} // namespace

ReceivedFilesIndex::ReceivedFilesIndex(const QString& programDir)
    : m_programDir(programDir)
    , m_storePath(ReceivedMailStore(programDir).path())
{
}

QString ReceivedFilesIndex::path() const
{
    return paths::resolve(QFileInfo(m_storePath).absolutePath(), QStringLiteral("plmdata2.idx"));
}

QString ReceivedFilesIndex::attachFolder() const
{
    return attachFolderOf(m_programDir);
}

quint64 ReceivedFilesIndex::keyOf(const MailRecord& record)
{
    return ReceiveJournal::hash(record.bytes().left(kKeyedBytes));
}

QString ReceivedFilesIndex::wholeTextLine(const QString& fileName)
{
    return QStringLiteral("♪♪♪　本文が長いため、全文を添付フォルダの「%1」に保存しました。♪♪♪").arg(fileName);
}

QString ReceivedFilesIndex::wholeTextMarker()
{
    const QString line = wholeTextLine(QStringLiteral("\x01"));
    return line.left(line.indexOf(u'\x01'));
}

QString ReceivedFilesIndex::wholeTextNameIn(const QString& body)
{
    const QString text = TrimSpaces(body);
    const qsizetype lineStart = text.lastIndexOf(u'\n') + 1;
    const QString last = text.mid(lineStart);
    const QString before = wholeTextLine(QStringLiteral("\x01"));
    const qsizetype hole = before.indexOf(u'\x01');
    const QString prefix = before.left(hole);
    const QString suffix = before.mid(hole + 1);
    if (!last.startsWith(prefix) || !last.endsWith(suffix) || last.size() <= prefix.size() + suffix.size())
        return {};
    const QString name = last.mid(prefix.size(), last.size() - prefix.size() - suffix.size());
    return usableName(name) ? name : QString();
}

ReceivedFilesIndex::Contents ReceivedFilesIndex::parse(const QByteArray& text)
{
    Contents contents;
    QMap<qint64, Line> byNumber;
    qsizetype start = 0;
    bool first = true;
    // Only whole lines count: a line cut off by a crash is no line the program finished.
    for (qsizetype end; (end = text.indexOf('\n', start)) >= 0; start = end + 1) {
        const QList<QByteArray> words = text.mid(start, end - start).trimmed().split(' ');
        if (first) {
            first = false;
            if (words.value(0) == kMagic) {
                // A header of another version or a damaged one gives no count: the lines are
                // then matched to the records again by their keys.
                bool ok = false;
                const qint64 count = words.size() == 3 && words[1] == kVersion ? words[2].toLongLong(&ok) : -1;
                if (ok && count >= 0 && count <= MailRecordStore::kMaxRecords)
                    contents.count = count;
                continue;
            }
        }
        if (words.size() < 5 || (words.size() - 2) % 3 != 0 || (words.size() - 2) / 3 > kMaxFiles)
            continue;
        bool okNumber = false, okKey = false;
        Line line;
        line.number = words[0].toLongLong(&okNumber);
        line.key = words[1].toULongLong(&okKey, 16);
        if (!okNumber || !okKey || line.number < 1 || line.number > MailRecordStore::kMaxRecords)
            continue;
        bool usable = true;
        for (qsizetype i = 2; usable && i + 2 < words.size(); i += 3) {
            ReceivedFile file;
            if (words[i] == "a")
                file.kind = ReceivedFile::Kind::Attachment;
            else if (words[i] == "t")
                file.kind = ReceivedFile::Kind::WholeText;
            else
                usable = false;
            bool okSize = false;
            file.size = words[i + 1].toLongLong(&okSize);
            file.name = QString::fromUtf8(QByteArray::fromPercentEncoding(words[i + 2]));
            usable = usable && okSize && file.size >= 0 && words[i + 2].size() <= 3 * kMaxName
                     && usableName(file.name);
            line.files.append(std::move(file));
        }
        // A line that is not wholly readable says nothing: half of a message's files would
        // be a wrong answer too.
        if (usable)
            byNumber.insert(line.number, std::move(line)); // a later line for a number wins
    }
    contents.lines = byNumber.values();
    return contents;
}

QByteArray ReceivedFilesIndex::format(const Contents& contents)
{
    QByteArray text = kMagic + ' ' + kVersion + ' ' + QByteArray::number(std::max<qint64>(contents.count, 0)) + "\r\n";
    for (const Line& line : contents.lines)
        text += formatLine(line);
    return text;
}

QByteArray ReceivedFilesIndex::formatLine(const Line& line)
{
    if (line.files.isEmpty())
        return {};
    QByteArray text = QByteArray::number(line.number) + ' ' + QByteArray::number(line.key, 16);
    for (const ReceivedFile& f : line.files) {
        text += f.kind == ReceivedFile::Kind::WholeText ? " t " : " a ";
        text += QByteArray::number(std::max<qint64>(f.size, 0)) + ' ' + f.name.toUtf8().toPercentEncoding();
    }
    return text + "\r\n";
}

ReceivedFilesIndex::Contents ReceivedFilesIndex::read() const
{
    QFile f(path());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return parse(f.readAll());
}

QList<ReceivedFile> ReceivedFilesIndex::filesOf(qint64 n, const MailRecord& record) const
{
    const QString folder = attachFolder();
    QList<ReceivedFile> files;
    const Contents contents = read();
    const auto line = std::find_if(contents.lines.begin(), contents.lines.end(),
                                   [n](const Line& l) { return l.number == n; });
    if (line != contents.lines.end() && line->key == keyOf(record)) {
        files = line->files;
    } else {
        // Known only from the record itself: the whole-text file its last line names.
        const QString name = wholeTextNameIn(record.body());
        if (!name.isEmpty() && beginsLikeRecord(folder + u'/' + name, record))
            files.append({ReceivedFile::Kind::WholeText, name, QFileInfo(folder + u'/' + name).size(), {}, false, false});
    }
    for (ReceivedFile& f : files)
        describe(f, folder);
    return files;
}

QString ReceivedFilesIndex::wholeTextPath(qint64 n, const MailRecord& record) const
{
    for (const ReceivedFile& f : filesOf(n, record))
        if (f.kind == ReceivedFile::Kind::WholeText && f.present)
            return f.path;
    return {};
}

QString ReceivedFilesIndex::wholeText(qint64 n, const MailRecord& record, bool* cut) const
{
    if (cut)
        *cut = false;
    const QString path = wholeTextPath(n, record);
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = f.read(kMaxWholeText);
    if (cut)
        *cut = !f.atEnd();
    if (!f.atEnd()) {
        // Cut before a double-byte character that the read split.
        qsizetype i = 0;
        while (i < bytes.size()) {
            const qsizetype step = sjis::isLeadByte(static_cast<unsigned char>(bytes[i])) ? 2 : 1;
            if (i + step > bytes.size())
                break;
            i += step;
        }
        bytes.truncate(i);
    }
    return sjis::toUnicode(bytes);
}

bool ReceivedFilesIndex::bringInStep(QString* error)
{
    bool matchedAgain = false;
    return load(error, &matchedAgain) && (!matchedAgain || save(error));
}

bool ReceivedFilesIndex::load(QString* error, bool* matchedAgain)
{
    if (matchedAgain)
        *matchedAgain = false;
    m_contents = read();
    const qint64 count = records::count(m_storePath, MailRecord::kLength);
    if (m_contents.count == count)
        return true;
    m_contents.count = std::max<qint64>(count, 0);
    if (matchedAgain)
        *matchedAgain = true;
    // No store (or an empty one): no record for any line to belong to.
    if (m_contents.count == 0)
        m_contents.lines.clear();
    if (m_contents.lines.isEmpty())
        return true;
    // Out of step: each line is matched again to a record with its key. Records only ever move
    // down (a delete) or are cut from the end (a receive that did not finish), so a line's
    // record lies at its number or before it, after the record matched for the line before.
    QHash<quint64, std::vector<qint64>> numbersOf;
    const bool readAll = records::readHeads(
        m_storePath, MailRecord::kLength, kKeyedBytes,
        [&](qint64 n, const QByteArray& head) {
            numbersOf[ReceiveJournal::hash(head)].push_back(n);
            return true;
        },
        error);
    if (!readAll)
        return false;
    QList<Line> matched;
    qint64 last = 0;
    for (Line& line : m_contents.lines) {
        const auto it = numbersOf.constFind(line.key);
        if (it == numbersOf.cend())
            continue;
        const std::vector<qint64>& numbers = *it;
        auto at = std::upper_bound(numbers.begin(), numbers.end(), line.number);
        if (at == numbers.begin() || *(at - 1) <= last)
            continue;
        line.number = *(at - 1);
        last = line.number;
        matched.append(std::move(line));
    }
    m_contents.lines = std::move(matched);
    return true;
}

void ReceivedFilesIndex::add(qint64 n, const MailRecord& record, const QList<ReceivedFile>& files)
{
    if (files.isEmpty())
        return;
    Line line{n, keyOf(record), {}};
    for (const ReceivedFile& f : files)
        if (usableName(f.name))
            line.files.append({f.kind, f.name, std::max<qint64>(f.size, 0), {}, false, false});
    // The line also goes to the end of the file at once, without a flush of its own: a receive
    // cut short keeps the records its journal vouches for, and their lines with them (the
    // count in the header then tells that the lines are to be matched again).
    appendToFile(formatLine(line));
    auto at = std::lower_bound(m_contents.lines.begin(), m_contents.lines.end(), n,
                               [](const Line& l, qint64 number) { return l.number < number; });
    if (at != m_contents.lines.end() && at->number == n)
        *at = std::move(line);
    else
        m_contents.lines.insert(at, std::move(line));
}

void ReceivedFilesIndex::appendToFile(const QByteArray& text) const
{
    const int fd = ::open(QFile::encodeName(path()).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return; // written whole by save() in any case
    // A line a crash cut short is not read back.
    [[maybe_unused]] const ssize_t written = ::write(fd, text.constData(), size_t(text.size()));
    ::close(fd);
}

void ReceivedFilesIndex::removed(qint64 n)
{
    QList<Line> kept;
    for (Line& line : m_contents.lines) {
        if (line.number == n)
            continue;
        if (line.number > n)
            --line.number;
        kept.append(std::move(line));
    }
    m_contents.lines = std::move(kept);
}

void ReceivedFilesIndex::clear()
{
    m_contents.lines.clear();
}

bool ReceivedFilesIndex::save(QString* error)
{
    Contents contents = m_contents;
    contents.count = records::count(m_storePath, MailRecord::kLength);
    if (!safefile::replace(path(), format(contents), true)) {
        if (error)
            *error = records::cannotWriteText(path());
        return false;
    }
    m_contents.count = contents.count;
    return true;
}
