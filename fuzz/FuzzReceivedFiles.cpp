// The index of the files each received message brought (★MailData/plmdata2.idx) as it may lie
// on the disk after a crash or a stray edit, beside a store of a few records. Reading it and
// bringing it in step with the store must not crash; afterwards every line it keeps belongs to
// the record of its number, every name stays inside the attachment folder, and what is written
// reads back the same.
#include "FuzzFiles.h"
#include "MailRecord.h"
#include "MailRecordStore.h"
#include "ReceivedFilesIndex.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdint>

namespace {

MailRecord record(int i)
{
    return MailRecord::fromTexts(QStringLiteral("subject %1").arg(i % 3), {}, {}, QStringLiteral("body %1").arg(i % 3));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    FuzzFolder folder;
    const QString dir = QString::fromStdString(folder.path().string());
    QDir(dir).mkdir(QStringLiteral("★MailData"));
    QDir(dir).mkdir(QStringLiteral("添付フォルダ"));

    // A few records, some of them alike (their keys are the same).
    const int count = data[0] % 6;
    ReceivedMailStore store(dir);
    for (int i = 1; i <= count; ++i)
        FUZZ_CHECK(store.append(record(i)) == i);
    const QByteArray text(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    ReceivedFilesIndex index(dir);
    writeFile(index.path(), text);

    // Read as the viewer does, before anything put it in step.
    for (int n = 1; n <= count; ++n)
        for (const ReceivedFile& f : index.filesOf(n, record(n))) {
            FUZZ_CHECK(!f.name.contains(u'/') && f.name != QStringLiteral("..") && !f.name.isEmpty());
            FUZZ_CHECK(f.path == index.attachFolder() + u'/' + f.name);
        }

    // The text read, written and read again says the same.
    const ReceivedFilesIndex::Contents parsed = ReceivedFilesIndex::parse(text);
    const QByteArray formatted = ReceivedFilesIndex::format(parsed);
    FUZZ_CHECK(ReceivedFilesIndex::format(ReceivedFilesIndex::parse(formatted)) == formatted);

    // In step: written for the store's count. When it was not so already, its lines were
    // matched again, and every line kept is its record's. (A header with the right count is
    // believed; the viewer still shows no line whose key is not its record's.)
    FUZZ_CHECK(index.bringInStep());
    const ReceivedFilesIndex::Contents after = ReceivedFilesIndex::parse([&] {
        QFile f(index.path());
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray();
        return f.readAll();
    }());
    if (parsed.count != count) {
        FUZZ_CHECK(after.count == count);
        for (const ReceivedFilesIndex::Line& line : after.lines) {
            FUZZ_CHECK(line.number >= 1 && line.number <= count);
            FUZZ_CHECK(line.key == ReceivedFilesIndex::keyOf(record(int(line.number))));
        }
    }
    // A delete keeps it so.
    if (count > 0) {
        FUZZ_CHECK(store.remove(1) == MailRecordStore::Removal::Removed);
        ReceivedFilesIndex again(dir);
        bool matchedAgain = true;
        FUZZ_CHECK(again.load(nullptr, &matchedAgain));
        FUZZ_CHECK(!matchedAgain);
    }
    return 0;
}
