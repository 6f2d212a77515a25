// Mail files the user imports: an mbox file read message by message (mboxrd unquoting, a
// message over the limit skipped), every message written back as an mbox entry and read again
// unchanged, the order of Maildir file names, and the whole import of the file into a fresh
// program folder, whose summary must account for every message and match the store.
#include "FuzzSupport.h"
#include "MailImport.h"
#include "MailRecordStore.h"
#include "MailService.h"
#include "Maildir.h"
#include "Mbox.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <cstdint>

namespace {

constexpr qint64 kLimit = 4096;

std::vector<MboxReader::Message> readAll(QByteArray bytes, qint64 max)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    MboxReader reader(buffer, max);
    std::vector<MboxReader::Message> all;
    MboxReader::Message m;
    while (reader.next(m))
        all.push_back(m);
    FUZZ_CHECK(!reader.failed());
    return all;
}

// What a message is once written as an entry: every line ends in LF (one CR before it dropped).
QByteArray asWritten(const QByteArray& message)
{
    QByteArray out;
    qsizetype start = 0;
    while (start < message.size()) {
        const qsizetype end = message.indexOf('\n', start);
        const qsizetype next = end < 0 ? message.size() : end + 1;
        QByteArray line = message.mid(start, next - start);
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        out += line + '\n';
        start = next;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));

    // Reading: offsets grow, messages stay within the file and the limit.
    const auto all = readAll(input, kLimit);
    qint64 last = -1;
    for (const MboxReader::Message& m : all) {
        FUZZ_CHECK(m.offset > last && m.offset < qint64(size));
        last = m.offset;
        FUZZ_CHECK(m.size <= qint64(size));
        FUZZ_CHECK(m.bytes.size() <= kLimit);
        FUZZ_CHECK(!m.tooLarge || m.bytes.isEmpty());
        // Written back and read again: the same message, whatever lines it holds.
        if (!m.tooLarge) {
            const auto again = readAll(mbox::entry("a@b", {}, m.bytes), 1 << 20);
            FUZZ_CHECK(again.size() == 1);
            FUZZ_CHECK(again[0].bytes == asWritten(m.bytes));
        }
    }
    // The input itself as one message.
    const auto whole = readAll(mbox::entry("a@b", {}, input), 1 << 20);
    FUZZ_CHECK(whole.size() == 1 && whole[0].bytes == asWritten(input));

    // Maildir names: a strict order (never both ways, never a name before itself).
    const QStringList names = QString::fromLatin1(input.left(512)).split(u'\n');
    for (const QString& x : names) {
        FUZZ_CHECK(!maildir::deliveredBefore(x, x));
        for (const QString& y : names)
            FUZZ_CHECK(!(maildir::deliveredBefore(x, y) && maildir::deliveredBefore(y, x)));
    }

    // The import of the file into a fresh program folder.
    FuzzFolder folder;
    const QString dir = QString::fromStdString(folder.path().string());
    QDir(dir).mkdir(QStringLiteral("★MailData"));
    QFile f(dir + QStringLiteral("/in.mbox"));
    FUZZ_CHECK(f.open(QIODevice::WriteOnly) && f.write(input) == input.size());
    f.close();
    ComponentMailService mail;
    mail.initialize();
    const ImportSummary s = MailImport(mail, dir).fromMbox(f.fileName());
    FUZZ_CHECK(s.imported + s.duplicates + s.failed == s.messages);
    FUZZ_CHECK(ReceivedMailStore(dir).count() == s.imported);
    FUZZ_CHECK(!MailImport::summaryText(s).isEmpty());
    return 0;
}
