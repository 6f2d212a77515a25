// Record stores as they may lie on the disk after a crash, a full disk or a stray edit: the
// fixed-length record files (any length, a cut tail, a left-over .TMP copy) and the mail store
// on top of them. Reads, recovers and compacts them and checks what must hold afterwards.
#include "FuzzFiles.h"
#include "MailRecord.h"
#include "MailRecordStore.h"
#include "RecordFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdint>

namespace {

qint64 liveRecords(const QString& path, int length)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray all = f.readAll();
    qint64 live = 0;
    for (qsizetype off = 0; off < all.size(); off += length) {
        QByteArray r = all.mid(off, length);
        if (r.size() < length)
            r = records::completeRecord(r, records::Layout::trailing(length));
        live += records::liveFlag(r) != 0;
    }
    return live;
}

// The generic record file with a small record length taken from the input.
void smallRecords(const QByteArray& in, const QString& dir)
{
    if (in.size() < 3)
        return;
    const int length = 4 + static_cast<unsigned char>(in[0]) % 29;
    const bool withCopy = in[1] & 1;
    const qsizetype split = in.size() > 3 ? 3 + static_cast<unsigned char>(in[2]) % (in.size() - 3) : 3;
    const QString path = dir + QStringLiteral("/store.data");
    const QString tmp = dir + QStringLiteral("/STORE.TMP");
    writeFile(path, in.mid(3, withCopy ? split - 3 : -1));
    if (withCopy)
        writeFile(tmp, in.mid(split));

    const records::Recovery rec = records::recover(path, tmp, length);
    FUZZ_CHECK(rec == records::Recovery::Failed || !QFile::exists(tmp));
    FUZZ_CHECK(!QFile::exists(path + QStringLiteral(".NEW")));

    const qint64 n = records::count(path, length);
    FUZZ_CHECK(n >= 0);
    for (qint64 i = 0; i <= n + 1; ++i) {
        QByteArray r;
        const records::ReadResult res = records::read(path, length, i, r);
        FUZZ_CHECK(res != records::ReadResult::Error);
        FUZZ_CHECK(res != records::ReadResult::Ok || r.size() == length);
    }
    qint64 heads = 0;
    FUZZ_CHECK(records::readHeads(path, length, 3, [&](qint64, const QByteArray& head) {
        FUZZ_CHECK(head.size() == 3);
        ++heads;
        return true;
    }));
    const qint64 size = records::fileSize(path);
    FUZZ_CHECK(heads == (size + length - 1) / length);

    // Compaction keeps exactly the live records, each whole.
    const qint64 live = liveRecords(path, length);
    FUZZ_CHECK(records::compact(path, tmp, length));
    FUZZ_CHECK(records::fileSize(path) == live * length);
    FUZZ_CHECK(liveRecords(path, length) == live);
    FUZZ_CHECK(!QFile::exists(tmp));

    QByteArray extra(length, 'x');
    records::setLiveFlag(extra, 1);
    FUZZ_CHECK(records::append(path, length, extra) == live + 1);
}

// The received-mail store: its records are too long to come whole from the input, so the
// input is repeated to make up 0 to 2 records and a cut tail.
void mailStore(const QByteArray& in, const QString& dir)
{
    if (in.isEmpty())
        return;
    const int whole = static_cast<unsigned char>(in[0]) % 3;
    const qint64 tail = in.size() > 1 ? static_cast<unsigned char>(in[1]) * 127 : 0;
    const qint64 total = whole * MailRecord::kLength + tail;
    QByteArray bytes;
    bytes.reserve(total);
    while (bytes.size() < total)
        bytes += in;
    bytes.truncate(total);

    FUZZ_CHECK(QDir(dir).mkpath(QStringLiteral("★MailData")));
    writeFile(dir + QStringLiteral("/★MailData/plmdata2.data"), bytes);
    ReceivedMailStore store(dir);
    (void)store.recover();
    const qint64 n = store.count();
    FUZZ_CHECK(n >= 0);
    (void)store.hasIrregularSize();
    for (qint64 i = 1; i <= n; ++i) {
        MailRecord r;
        FUZZ_CHECK(store.read(i, r) == records::ReadResult::Ok);
        FUZZ_CHECK(r.bytes().size() == MailRecord::kLength);
        (void)r.subject();
        (void)r.date();
        (void)r.from();
        (void)r.body();
    }
    const qint64 live = liveRecords(store.path(), MailRecord::kLength);
    FUZZ_CHECK(store.compact());
    FUZZ_CHECK(store.count() == live);
    FUZZ_CHECK(!store.hasIrregularSize());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray in(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    FuzzFolder folder;
    const QString dir = QString::fromStdString(folder.path().string());
    smallRecords(in, dir);
    mailStore(in, dir);
    return 0;
}
