#include "RecordFile.h"

#include "ShiftJis.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <system_error>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace records {
namespace {

// The permission bits of the file at path; a file that is not there would be made for the
// user alone.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0600;
    return st.st_mode & 07777;
}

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
        if (record.size() < layout.length)
            record = completeRecord(record, layout);
        if (liveFlag(record, layout) != 0 && !visit(record))
            return false;
    }
    return in.error() == QFileDevice::NoError;
}

// Writes the live records of the file at source into a new file at target, flushed. Runs of
// live records are copied by the kernel (copy_file_range) without passing through the
// program; a record cut short by the end of the file is written completed.
bool writeLiveRecords(const QString& source, const QString& target, const Layout& layout, QString* error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        setError(error, cannotOpen(source));
        return false;
    }
    const QByteArray targetName = QFile::encodeName(target);
    const int out = ::open(targetName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        setError(error, cannotOpen(target));
        return false;
    }
    // The new file takes the mode of the one it stands in for.
    ::fchmod(out, modeOf(source));
    const qint64 size = in.size();
    const uchar* data = size > 0 ? in.map(0, size) : nullptr;
    const int inFd = in.handle();

    auto writeAll = [out](const char* bytes, qint64 length) {
        while (length > 0) {
            const ssize_t n = ::write(out, bytes, size_t(length));
            if (n <= 0)
                return false;
            bytes += n;
            length -= n;
        }
        return true;
    };
    // Copies bytes [from, to) of the source to the end of the target. The copy goes in pieces,
    // and the disk starts writing each piece as soon as it is copied, so that the flush at the
    // end waits for the last piece only instead of the whole file.
    constexpr qint64 kPiece = qint64(16) << 20;
    auto copyRange = [&](qint64 from, qint64 to) {
        loff_t offset = from;
        while (offset < to) {
            const ssize_t n =
                ::copy_file_range(inFd, &offset, out, nullptr, size_t(std::min<qint64>(to - offset, kPiece)), 0);
            if (n > 0) {
                const off_t copiedEnd = ::lseek(out, 0, SEEK_CUR);
                if (copiedEnd >= n)
                    ::sync_file_range(out, copiedEnd - n, n, SYNC_FILE_RANGE_WRITE);
                continue;
            }
            if (n == 0)
                return false;
            // A file system or kernel without it: through the mapping (or a read).
            if (data)
                return writeAll(reinterpret_cast<const char*>(data) + offset, to - offset);
            if (!in.seek(offset))
                return false;
            for (qint64 left = to - offset; left > 0;) {
                const QByteArray chunk = in.read(std::min<qint64>(left, 1 << 20));
                if (chunk.isEmpty() || !writeAll(chunk.constData(), chunk.size()))
                    return false;
                left -= chunk.size();
            }
            return true;
        }
        return true;
    };
    auto flagAt = [&](qint64 record) -> quint16 {
        const qint64 at = record * layout.length + layout.flagOffset;
        if (data)
            return quint16(data[at] | data[at + 1] << 8);
        QByteArray two;
        if (in.seek(at))
            two = in.read(2);
        return two.size() == 2 ? quint16(uchar(two[0]) | uchar(two[1]) << 8) : 0;
    };

    bool ok = true;
    const qint64 whole = size / layout.length;
    qint64 runStart = -1;
    for (qint64 r = 0; ok && r <= whole; ++r) {
        const bool live = r < whole && flagAt(r) != 0;
        if (live && runStart < 0)
            runStart = r;
        if (!live && runStart >= 0) {
            ok = copyRange(runStart * layout.length, r * layout.length);
            runStart = -1;
        }
    }
    if (ok && size % layout.length != 0) {
        QByteArray partial;
        if (data)
            partial = QByteArray(reinterpret_cast<const char*>(data) + whole * layout.length,
                                 int(size - whole * layout.length));
        else if (in.seek(whole * layout.length))
            partial = in.readAll();
        const QByteArray completed = completeRecord(partial, layout);
        ok = writeAll(completed.constData(), completed.size());
    }
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    if (!ok) {
        setError(error, cannotWrite(target));
        QFile::remove(target);
        return false;
    }
    return true;
}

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

bool replaceWith(const QString& newPath, const QString& path, QString* error)
{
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

// Holds a file open across its replacement by a rename and lets go of it on a worker thread.
// When the last reference to a replaced store goes, the kernel drops its pages from the file
// cache and frees its blocks; for a store of some hundred megabytes that takes about as long as
// copying it, and the caller (the window) need not wait for it. Nothing of the new store
// depends on it: the rename is done and flushed before.
class ReleasedLater {
public:
    explicit ReleasedLater(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
    {
    }
    ReleasedLater(const ReleasedLater&) = delete;
    ReleasedLater& operator=(const ReleasedLater&) = delete;
    ~ReleasedLater()
    {
        if (m_fd < 0)
            return;
        try {
            std::thread([fd = m_fd] { ::close(fd); }).detach();
        } catch (const std::system_error&) {
            ::close(m_fd);
        }
    }

private:
    int m_fd;
};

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
    return f.flush() && ::fsync(f.handle()) == 0;
}

bool syncPath(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

FileSystemFlush::FileSystemFlush(const QString& folder)
    : m_folder(folder)
    , m_fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
}

FileSystemFlush::~FileSystemFlush()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FileSystemFlush::flush()
{
    // syncfs reports a write-back failure on the file system since the folder was opened. A
    // folder that was not there at the start (made during the run) is opened now.
    if (m_fd < 0)
        m_fd = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return m_fd >= 0 && ::syncfs(m_fd) == 0;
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
    return info.exists() ? info.size() : -1;
}

qint64 countFromSize(qint64 size, int recordLength)
{
    if (size <= 0 || recordLength <= 0)
        return 0;
    qint64 q = size / recordLength;
    const qint64 r = size % recordLength;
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
    if (QFile::exists(path))
        return true;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        setError(error, cannotOpen(path));
        return false;
    }
    ::close(fd);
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
    QByteArray head;
    for (qint64 n = 1; (n - 1) * recordLength < size; ++n) {
        const qint64 offset = (n - 1) * recordLength;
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
    QByteArray bytes = record.left(recordLength);
    if (bytes.size() < recordLength)
        bytes.append(recordLength - bytes.size(), '\0');
    if (!ensureExists(path, error))
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite)) {
        setError(error, cannotOpen(path));
        return false;
    }
    if (!f.seek((n - 1) * recordLength) || f.write(bytes) != recordLength
        || !(flush == Flush::Now ? syncFile(f) : f.flush())) {
        setError(error, cannotWrite(path));
        return false;
    }
    return true;
}

bool writeAt(const QString& path, qint64 offset, const QByteArray& bytes, QString* error)
{
    QFile f(path);
    if (!f.exists() || !f.open(QIODevice::ReadWrite)) {
        setError(error, cannotOpen(path));
        return false;
    }
    if (offset < 0 || offset + bytes.size() > f.size() || !f.seek(offset) || f.write(bytes) != bytes.size()
        || !syncFile(f)) {
        setError(error, cannotWrite(path));
        return false;
    }
    return true;
}

bool replaceWithEmpty(const QString& path, QString* error)
{
    const QString newPath = newPathFor(path);
    {
        QFile out(newPath);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            setError(error, cannotOpen(newPath));
            return false;
        }
        ::fchmod(out.handle(), modeOf(path));
        if (!syncFile(out)) {
            setError(error, cannotWrite(newPath));
            out.close();
            QFile::remove(newPath);
            return false;
        }
    }
    return replaceWith(newPath, path, error);
}

bool completeTail(const QString& path, const Layout& layout, QString* error, bool* completed)
{
    if (completed)
        *completed = false;
    const qint64 size = fileSize(path);
    const qint64 rest = size > 0 ? size % layout.length : 0;
    if (rest == 0)
        return true;
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || !f.seek(size - rest)) {
        setError(error, cannotOpen(path));
        return false;
    }
    const QByteArray partial = f.read(rest);
    if (partial.size() != rest) {
        setError(error, cannotOpen(path));
        return false;
    }
    const QByteArray whole = completeRecord(partial, layout);
    if (!f.seek(size - rest) || f.write(whole) != whole.size() || !syncFile(f)) {
        setError(error, cannotWrite(path));
        return false;
    }
    if (completed)
        *completed = true;
    return true;
}

qint64 append(const QString& path, int recordLength, const QByteArray& record, QString* error, Flush flush)
{
    return append(path, Layout::trailing(recordLength), record, error, flush);
}

qint64 append(const QString& path, const Layout& layout, const QByteArray& record, QString* error, Flush flush)
{
    if (!completeTail(path, layout, error))
        return -1;
    // The file now holds whole records only.
    const qint64 n = std::max<qint64>(fileSize(path), 0) / layout.length + 1;
    return write(path, layout.length, n, record, error, flush) ? n : -1;
}

quint16 liveFlag(const QByteArray& record, const Layout& layout)
{
    const int at = layout.flagOffset;
    if (at < 0 || at + 1 >= record.size())
        return 0;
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

std::function<void(QByteArray&, int)> dropSplitCharacter(QList<std::pair<int, int>> textFields)
{
    return [textFields](QByteArray& record, int kept) {
        for (const auto& [start, end] : textFields) {
            if (kept <= start || kept >= end)
                continue;
            // The cut lies inside this field: walk its characters up to the cut.
            int i = start;
            while (i < kept) {
                const bool lead = sjis::isLeadByte(static_cast<unsigned char>(record[i]));
                if (lead && i + 1 >= kept) {
                    record[i] = ' ';
                    break;
                }
                i += lead ? 2 : 1;
            }
        }
    };
}

QByteArray completeRecord(const QByteArray& partial, const Layout& layout)
{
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
    auto stop = [&](CompactStep step) { return stopAfter && stopAfter(step); };
    // A copy that an older, interrupted rewrite left is dealt with first (restored or dropped), so
    // that it can never bring back what this compaction removes.
    if (QFileInfo::exists(tmpPath) && recover(path, tmpPath, layout, error) == Recovery::Failed)
        return false;
    if (!ensureExists(path, error))
        return false;
    // The store itself stays whole until the new one is renamed over it, so no copy of it is
    // needed on the way.
    const QString newPath = newPathFor(path);
    if (!writeLiveRecords(path, newPath, layout, error))
        return false;
    if (stop(CompactStep::WroteNewStore))
        return false;
    const ReleasedLater oldStore(path);
    if (!replaceWith(newPath, path, error))
        return false;
    return !stop(CompactStep::ReplacedStore);
}

Recovery recover(const QString& path, const QString& tmpPath, int recordLength, QString* error)
{
    return recover(path, tmpPath, Layout::trailing(recordLength), error);
}

Recovery recover(const QString& path, const QString& tmpPath, const Layout& layout, QString* error)
{
    QFile::remove(newPathFor(path));
    if (!QFileInfo::exists(tmpPath))
        return Recovery::Nothing;
    const qint64 expected = liveBytes(tmpPath, layout);
    if (expected < 0) {
        setError(error, cannotOpen(tmpPath));
        return Recovery::Failed;
    }
    const qint64 size = fileSize(path);
    if (size >= 0 && size >= expected) {
        QFile::remove(tmpPath);
        syncFolder(tmpPath);
        return Recovery::RemovedStaleCopy;
    }
    const QString newPath = newPathFor(path);
    if (!writeLiveRecords(tmpPath, newPath, layout, error) || !replaceWith(newPath, path, error))
        return Recovery::Failed;
    QFile::remove(tmpPath);
    syncFolder(tmpPath);
    return Recovery::Restored;
}

} // namespace records
