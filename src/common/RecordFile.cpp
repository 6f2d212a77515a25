/*
 * Keeps records of one fixed length in a flat file, where record n starts at (n - 1) times the
 * length, and reads, writes, appends and counts them. A two-byte flag at the layout's flag offset
 * marks a record live. compact drops records whose flag is zero: it copies the store to a
 * temporary file, writes that file's live records to a .NEW file, and renames the .NEW file over
 * the store, syncing each step to disk. recover, run after an interrupted compact, compares the
 * store's size with the temporary file's live bytes to decide whether the store must be rebuilt
 * from it.
 */
#include "RecordFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace records {
namespace {

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QString cannotOpen(const QString& path)
{
    return cannotOpenText(path);
}

QString cannotWrite(const QString& path)
{
    return cannotWriteText(path);
}

// Calls visit with every live record of the file, in order (a record cut short by the end of the
// file counts as live, completed); visit returns false to stop. False when the file could not
// be read.
template <class Visit>
bool forEachLiveRecord(QFile& in, const Layout& layout, Visit visit)
{
    for (;;) {
        QByteArray record = in.read(layout.length);
        if (record.isEmpty())
            break;
        // completeRecord also sets the live flag to 1, so a record cut short passes the live test
        // below.
        if (record.size() < layout.length)
            record = completeRecord(record, layout);
        if (liveFlag(record, layout) != 0 && !visit(record))
            return false;
    }
    // An empty read ends the loop; it counts as success only when no read error caused it.
    return in.error() == QFileDevice::NoError;
}

// Writes the live records of the file at source into a new file at target, flushed.
bool writeLiveRecords(const QString& source, const QString& target, const Layout& layout, QString* error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        setError(error, cannotOpen(source));
        return false;
    }
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        setError(error, cannotOpen(target));
        return false;
    }
    const bool ok = forEachLiveRecord(in, layout, [&](const QByteArray& record) {
        return out.write(record) == layout.length;
    });
    // On a failed write or sync the partial target is removed, so no half-written file is left
    // behind.
    if (!ok || !syncFile(out)) {
        setError(error, cannotWrite(target));
        out.close();
        QFile::remove(target);
        return false;
    }
    return true;
}

// The number of live records times the record length, which is the size a correctly compacted
// store has; -1 when the file cannot be opened.
qint64 liveBytes(const QString& path, const Layout& layout)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return -1;
    qint64 total = 0;
    forEachLiveRecord(in, layout, [&](const QByteArray&) {
        total += layout.length;
        return true;
    });
    return total;
}

bool copyFlushed(const QString& from, const QString& to, QString* error)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        setError(error, cannotOpen(from));
        return false;
    }
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        setError(error, cannotOpen(to));
        return false;
    }
    for (;;) {
        // Copies in 1 MiB chunks (1 << 20 bytes), so a large store is never held in memory whole.
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty())
            break;
        if (out.write(chunk) != chunk.size()) {
            setError(error, cannotWrite(to));
            return false;
        }
    }
    if (in.error() != QFileDevice::NoError || !syncFile(out)) {
        setError(error, cannotWrite(to));
        return false;
    }
    return true;
}

bool replaceWith(const QString& newPath, const QString& path, QString* error)
{
    // rename replaces the store in one step, so after a crash either the old file or the new one
    // is in place, never a mix.
    if (::rename(QFile::encodeName(newPath).constData(), QFile::encodeName(path).constData()) != 0) {
        setError(error, cannotWrite(path));
        QFile::remove(newPath);
        return false;
    }
    syncFolder(path);
    return true;
}

QString newPathFor(const QString& path)
{
    return path + QStringLiteral(".NEW");
}

} // namespace

QString cannotOpenText(const QString& path)
{
    return QStringLiteral("ファイル「%1」を開けませんでした。フォルダの書き込み権限と空き容量を確認して下さい。")
        .arg(QDir::toNativeSeparators(path));
}

QString cannotWriteText(const QString& path)
{
    return QStringLiteral("ファイル「%1」に書き込めませんでした。フォルダの書き込み権限と空き容量を確認して下さい。")
        .arg(QDir::toNativeSeparators(path));
}

bool syncFile(QFile& f)
{
    // flush moves Qt's buffer into the file, then fsync pushes the file's data to the disk; both
    // must succeed.
    return f.flush() && ::fsync(f.handle()) == 0;
}

bool syncPath(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    // Fails when either fsync or close fails; the descriptor is closed either way.
    return ::close(fd) == 0 && ok;
}

// Makes a rename inside the folder durable.
void syncFolder(const QString& filePath)
{
    const QByteArray dir = QFile::encodeName(QFileInfo(filePath).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

qint64 fileSize(const QString& path)
{
    const QFileInfo info(path);
    // -1 tells a missing file apart from an empty one (0).
    return info.exists() ? info.size() : -1;
}

qint64 countFromSize(qint64 size, int recordLength)
{
    if (size <= 0 || recordLength <= 0)
        return 0;
    qint64 q = size / recordLength;
    const qint64 r = size % recordLength;
    // A partial last record is rounded to the nearest whole count, with halves going to the even
    // count. With length 100: a size of 240 gives 2 and 260 gives 3. A size of 250 gives 2 (q = 2
    // is even), and 350 gives 4 (q = 3 is odd).
    if (2 * r > recordLength || (2 * r == recordLength && (q % 2) == 1))
        ++q;
    return q;
}

qint64 count(const QString& path, int recordLength)
{
    return countFromSize(fileSize(path), recordLength);
}

bool ensureExists(const QString& path, QString* error)
{
    QFile f(path);
    if (f.exists())
        return true;
    // Opening for writing creates the file empty; the QFile closes it when it goes out of scope.
    if (!f.open(QIODevice::WriteOnly)) {
        setError(error, cannotOpen(path));
        return false;
    }
    return true;
}

ReadResult read(const QString& path, int recordLength, qint64 n, QByteArray& record, QString* error)
{
    record.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        setError(error, cannotOpen(path));
        return ReadResult::Error;
    }
    const qint64 offset = (n - 1) * recordLength;
    // Record numbers start at 1. With length 100 and a size of 250, n = 3 starts at 200 and is
    // read, while n = 4 starts at 300 and gives EndOfFile rather than an error.
    if (n < 1 || offset >= f.size())
        return ReadResult::EndOfFile;
    if (!f.seek(offset)) {
        setError(error, cannotOpen(path));
        return ReadResult::Error;
    }
    record = f.read(recordLength);
    if (f.error() != QFileDevice::NoError) {
        setError(error, cannotOpen(path));
        return ReadResult::Error;
    }
    // A last record cut short is padded with zero bytes to the full length.
    if (record.size() < recordLength)
        record.append(recordLength - record.size(), '\0');
    return ReadResult::Ok;
}

bool readHeads(const QString& path, int recordLength, int bytes,
               const std::function<bool(qint64 n, const QByteArray& head)>& visit, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        setError(error, cannotOpen(path));
        return false;
    }
    const qint64 size = f.size();
    if (size == 0)
        return true;
    // The file is mapped, so that only the pages holding the heads are read at all.
    const uchar* data = f.map(0, size);
    // When mapping fails, data is null and each head is read with seek and read instead.
    QByteArray head;
    for (qint64 n = 1; (n - 1) * recordLength < size; ++n) {
        const qint64 offset = (n - 1) * recordLength;
        // Each head holds at most bytes bytes. The loop visits every record that starts before the
        // end of the file, including a cut-short last one.
        const qint64 available = std::min<qint64>(bytes, size - offset);
        if (data) {
            head = QByteArray(reinterpret_cast<const char*>(data + offset), int(available));
        } else {
            if (!f.seek(offset)) {
                setError(error, cannotOpen(path));
                return false;
            }
            head = f.read(bytes);
        }
        if (head.size() < bytes)
            head.append(bytes - head.size(), '\0');
        // A visit that returns false ends the walk early, and the call still reports success.
        if (!visit(n, head))
            break;
    }
    if (f.error() != QFileDevice::NoError && !data) {
        setError(error, cannotOpen(path));
        return false;
    }
    return true;
}

bool write(const QString& path, int recordLength, qint64 n, const QByteArray& record, QString* error, Flush flush)
{
    if (n < 1) {
        setError(error, cannotWrite(path));
        return false;
    }
    // The record is cut or zero-padded to exactly recordLength bytes before it is written.
    QByteArray bytes = record.left(recordLength);
    if (bytes.size() < recordLength)
        bytes.append(recordLength - bytes.size(), '\0');
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite)) {
        setError(error, cannotOpen(path));
        return false;
    }
    // Flush::Now also fsyncs the file; otherwise the data is only handed to the system.
    if (!f.seek((n - 1) * recordLength) || f.write(bytes) != recordLength
        || !(flush == Flush::Now ? syncFile(f) : f.flush())) {
        setError(error, cannotWrite(path));
        return false;
    }
    return true;
}

qint64 append(const QString& path, int recordLength, const QByteArray& record, QString* error, Flush flush)
{
    // The new number comes from the rounded count. With length 100 and a size of 240, n = 3 is
    // written at 200 over the 40-byte tail. With a size of 260, the tail counts as a record and n
    // = 4 is written at 300.
    const qint64 n = count(path, recordLength) + 1;
    return write(path, recordLength, n, record, error, flush) ? n : -1;
}

quint16 liveFlag(const QByteArray& record, const Layout& layout)
{
    const int at = layout.flagOffset;
    // A flag offset outside the record reads as 0, which means not live.
    if (at < 0 || at + 1 >= record.size())
        return 0;
    // The flag is stored low byte first.
    return static_cast<quint16>(static_cast<unsigned char>(record[at])
                                | (static_cast<unsigned char>(record[at + 1]) << 8));
}

void setLiveFlag(QByteArray& record, quint16 flag, const Layout& layout)
{
    const int at = layout.flagOffset;
    if (at < 0 || at + 1 >= record.size())
        return;
    record[at] = static_cast<char>(flag & 0xFF);
    record[at + 1] = static_cast<char>(flag >> 8);
}

quint16 liveFlag(const QByteArray& record)
{
    return liveFlag(record, Layout::trailing(int(record.size())));
}

void setLiveFlag(QByteArray& record, quint16 flag)
{
    setLiveFlag(record, flag, Layout::trailing(int(record.size())));
}

QByteArray completeRecord(const QByteArray& partial, const Layout& layout)
{
    // The missing bytes are filled with spaces, and mend is told how many bytes were real. The
    // line end and flag are written after mend, so they hold whatever mend does.
    QByteArray record = partial.left(layout.length);
    const int kept = int(record.size());
    record.append(layout.length - kept, ' ');
    if (layout.mend)
        layout.mend(record, kept);
    record[layout.lineEndOffset] = '\r';
    record[layout.lineEndOffset + 1] = '\n';
    setLiveFlag(record, 1, layout);
    return record;
}

bool compact(const QString& path, const QString& tmpPath, int recordLength, QString* error,
             const StopAfter& stopAfter)
{
    return compact(path, tmpPath, Layout::trailing(recordLength), error, stopAfter);
}

bool compact(const QString& path, const QString& tmpPath, const Layout& layout, QString* error,
             const StopAfter& stopAfter)
{
    // The stopAfter hook ends the run after a named step, leaving the files exactly as they are at
    // that point for recover.
    auto stop = [&](CompactStep step) { return stopAfter && stopAfter(step); };
    if (!ensureExists(path, error))
        return false;
    if (!copyFlushed(path, tmpPath, error))
        return false;
    syncFolder(tmpPath);
    if (stop(CompactStep::CopiedToTemp))
        return false;
    const QString newPath = newPathFor(path);
    // The live records come from the temporary copy, so the store itself stays untouched until the
    // rename.
    if (!writeLiveRecords(tmpPath, newPath, layout, error))
        return false;
    if (stop(CompactStep::WroteNewStore))
        return false;
    if (!replaceWith(newPath, path, error))
        return false;
    if (stop(CompactStep::ReplacedStore))
        return false;
    // The temporary file is removed only after the rename; while it exists, recover treats a
    // compact as unfinished.
    QFile::remove(tmpPath);
    syncFolder(tmpPath);
    stop(CompactStep::RemovedTemp);
    return true;
}

Recovery recover(const QString& path, const QString& tmpPath, int recordLength, QString* error)
{
    return recover(path, tmpPath, Layout::trailing(recordLength), error);
}

Recovery recover(const QString& path, const QString& tmpPath, const Layout& layout, QString* error)
{
    // A leftover .NEW file was never renamed over the store, so it can simply be dropped.
    QFile::remove(newPathFor(path));
    if (!QFileInfo::exists(tmpPath))
        return Recovery::Nothing;
    const qint64 expected = liveBytes(tmpPath, layout);
    if (expected < 0) {
        setError(error, cannotOpen(tmpPath));
        return Recovery::Failed;
    }
    const qint64 size = fileSize(path);
    // A store at least as large as the copy's live bytes is whole. Either it is the original, or
    // it is the finished compacted file, so the copy is stale. With live bytes of 500, a store of
    // 300 or a missing one is rebuilt instead.
    if (size >= 0 && size >= expected) {
        QFile::remove(tmpPath);
        syncFolder(tmpPath);
        return Recovery::RemovedStaleCopy;
    }
    const QString newPath = newPathFor(path);
    // The store is rebuilt from the temporary copy the same way compact does it, through a .NEW
    // file and a rename.
    if (!writeLiveRecords(tmpPath, newPath, layout, error) || !replaceWith(newPath, path, error))
        return Recovery::Failed;
    QFile::remove(tmpPath);
    syncFolder(tmpPath);
    return Recovery::Restored;
}

} // namespace records
