// The receive journal (★MailData/uidl.dat) as it may lie on the disk after a crash, a power cut
// or a stray edit, beside a received-mail store of a few records with a cut tail. Reading it
// and putting the store right must never grow the store, never cut a record a line does not
// vouch for beyond the point the journal began at, and a journal written afterwards must read
// back what it says.
#include "FuzzFiles.h"
#include "MailRecord.h"
#include "ReceiveJournal.h"
#include "RecordFile.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>

namespace {

MailRecord record(int i)
{
    return MailRecord::fromTexts(QStringLiteral("subject %1").arg(i), {}, {}, QStringLiteral("body %1").arg(i));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    FuzzFolder folder;
    const QString dir = QString::fromStdString(folder.path().string());
    const QString store = dir + QStringLiteral("/plmdata2.data");
    const QString journal = dir + QStringLiteral("/uidl.dat");

    // The store: a few whole records, then perhaps a cut one.
    const int whole = data[0] % 4;
    const int cut = (data[1] % 3) * 9000;
    QByteArray bytes;
    for (int i = 1; i <= whole; ++i)
        bytes += record(i).bytes();
    bytes += record(whole + 1).bytes().left(cut);
    writeFile(store, bytes);
    writeFile(journal, QByteArray(reinterpret_cast<const char*>(data) + 2, qsizetype(size - 2)));

    ReceiveJournal j(journal, store);
    QString error;
    const bool recovered = j.recover(&error);
    const qint64 after = records::fileSize(store);
    FUZZ_CHECK(after <= bytes.size());
    FUZZ_CHECK(recovered || !error.isEmpty());
    if (!recovered)
        return 0;
    // What is kept of the store is what was there, byte for byte.
    QFile f(store);
    FUZZ_CHECK(f.open(QIODevice::ReadOnly));
    FUZZ_CHECK(f.readAll() == bytes.left(after));
    f.close();

    // A run after it: the journal it leaves says what it stored.
    const qint64 n = records::count(store, MailRecord::kLength);
    FUZZ_CHECK(j.begin(n, &error));
    const MailRecord r = record(99);
    FUZZ_CHECK(j.stored(n + 1, r.bytes(), QStringLiteral("fuzz-id")));
    FUZZ_CHECK(j.commit(&error));
    FUZZ_CHECK(ReceiveJournal(journal, store).isStored(QStringLiteral("fuzz-id")));
    j.finish();
    FUZZ_CHECK(!QFile::exists(journal));
    return 0;
}
