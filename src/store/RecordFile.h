#pragma once
// Files of fixed-length records numbered from 1, without a header. Every record ends in
// CR LF and a 16-bit little-endian live flag (1 = in use, 0 = marked for removal).
//
// Each operation opens the file, acts and closes it again before returning; nothing stays
// open between user actions. Errors are returned with a Japanese text for the user.
#include <QByteArray>
#include <QString>
#include <QList>
#include <functional>
#include <utility>

class QFile;

namespace records {

// Texts for the user when a store file cannot be opened or written, and the flushing every
// store writer uses before it relies on what it wrote.
QString cannotOpenText(const QString& path);
QString cannotWriteText(const QString& path);
bool syncFile(QFile& file);
// Puts what was written to the file at `path` on the disk (false when it cannot).
bool syncPath(const QString& path);
void syncFolder(const QString& filePath);

// Puts everything written on the file system that holds a folder on the disk, files and folder
// entries alike, in one call: for a run that writes many files, instead of one flush each.
// Made before the writing starts, so that a write-back failure meanwhile is reported too.
class FileSystemFlush {
public:
    explicit FileSystemFlush(const QString& folder);
    ~FileSystemFlush();
    FileSystemFlush(const FileSystemFlush&) = delete;
    FileSystemFlush& operator=(const FileSystemFlush&) = delete;
    bool flush();

private:
    QString m_folder;
    int m_fd = -1;
};

enum class ReadResult { Ok, EndOfFile, Error };

// Size of the file in bytes; -1 when it does not exist.
qint64 fileSize(const QString& path);

// size ÷ recordLength taken to the nearest integer, halves to even.
qint64 countFromSize(qint64 size, int recordLength);

// Record count of the file (0 when it is missing).
qint64 count(const QString& path, int recordLength);

// Creates an empty file when none exists.
bool ensureExists(const QString& path, QString* error = nullptr);

// Reads record n. A record that starts at or beyond the end of the file is EndOfFile; a
// record cut short by the end of the file is read with its missing bytes as zero.
ReadResult read(const QString& path, int recordLength, qint64 n, QByteArray& record, QString* error = nullptr);

// Reads the first `bytes` bytes of every record in one pass, in order, until the end of the
// file (a record cut short is zero-filled). visit returns false to stop early.
bool readHeads(const QString& path, int recordLength, int bytes,
               const std::function<bool(qint64 n, const QByteArray& head)>& visit, QString* error = nullptr);

// Whether a write goes to the disk before it returns, or is left to a later flush of the whole
// file (a caller that makes one durable point for many records).
enum class Flush { Now, Later };

// Writes record n (record is cut or zero-filled to the length) and flushes it to the disk.
bool write(const QString& path, int recordLength, qint64 n, const QByteArray& record, QString* error = nullptr,
           Flush flush = Flush::Now);

// Where a record keeps its CR LF and its live flag, and how a record cut short by the end of
// its file is made whole again.
struct Layout {
    int length = 0;
    int lineEndOffset = 0;
    int flagOffset = 0;
    // Mends the fields of a record cut short (keptBytes came from the file, the rest are
    // blanks) before its line end and live flag are set; may be empty.
    std::function<void(QByteArray& record, int keptBytes)> mend;

    // Records that end in CR LF and the live flag.
    static Layout trailing(int length) { return {length, length - 4, length - 2, {}}; }
};

// A mend for records whose text fields are the given [start, end) byte ranges: a double-byte
// character whose second byte the cut took away becomes a blank.
std::function<void(QByteArray& record, int keptBytes)> dropSplitCharacter(QList<std::pair<int, int>> textFields);

// The live flag of a record; without a layout, the flag in the record's last two bytes.
quint16 liveFlag(const QByteArray& record);
void setLiveFlag(QByteArray& record, quint16 flag);
quint16 liveFlag(const QByteArray& record, const Layout& layout);
void setLiveFlag(QByteArray& record, quint16 flag, const Layout& layout);

// A record cut short made whole: blanks for what is missing, mended, with its line end and a
// live flag, so that a damaged tail is never dropped silently.
QByteArray completeRecord(const QByteArray& partial, const Layout& layout);

// When the end of the file cuts its last record short, that record is completed in place, so
// that what follows is written after it and nothing of what it holds is lost. completed tells
// whether there was anything to do.
bool completeTail(const QString& path, const Layout& layout, QString* error = nullptr, bool* completed = nullptr);

// Writes bytes at a byte offset of an existing file and flushes them.
bool writeAt(const QString& path, qint64 offset, const QByteArray& bytes, QString* error = nullptr);

// Replaces the file by an empty one in one step (an empty file renamed over it).
bool replaceWithEmpty(const QString& path, QString* error = nullptr);

// Writes the record after the last one and returns its number; -1 on failure. A last record cut
// short is completed first: it is neither written over nor followed by a gap of zero bytes.
qint64 append(const QString& path, int recordLength, const QByteArray& record, QString* error = nullptr,
              Flush flush = Flush::Now);
qint64 append(const QString& path, const Layout& layout, const QByteArray& record, QString* error = nullptr,
              Flush flush = Flush::Now);

// Removal of every record whose live flag is 0. The live records are written to a new file
// beside the store, flushed, and the new file is renamed over the store: a crash at any moment
// leaves the old or the new store whole. A copy at tmpPath (what an older, interrupted rewrite
// left) is recovered from first; recover() at the next start puts right whatever a crash left.
enum class CompactStep { WroteNewStore, ReplacedStore };
// Test hook: called after each step; returning true stops the compaction right there, as a
// crash at that moment would.
using StopAfter = std::function<bool(CompactStep)>;
bool compact(const QString& path, const QString& tmpPath, int recordLength, QString* error = nullptr,
             const StopAfter& stopAfter = {});
bool compact(const QString& path, const QString& tmpPath, const Layout& layout, QString* error = nullptr,
             const StopAfter& stopAfter = {});

// Start-up check for a compaction that did not finish: when a copy is left at tmpPath and the
// store is missing or shorter than the copy's live records, the store is rebuilt from the copy;
// a copy left beside a whole store is deleted.
enum class Recovery { Nothing, RemovedStaleCopy, Restored, Failed };
Recovery recover(const QString& path, const QString& tmpPath, int recordLength, QString* error = nullptr);
Recovery recover(const QString& path, const QString& tmpPath, const Layout& layout, QString* error = nullptr);

} // namespace records
