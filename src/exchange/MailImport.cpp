/*
 * Brings messages from an mbox file or a Maildir folder into the received-mail store, in the way a
 * receive stores them. fromMbox and fromMaildir each hold a StoreClaim for the whole run and open
 * the source. They then call begin, take for every message, and finish, with a Run object carrying
 * the store, journal, attachment index and duplicate tables between these calls. take skips what
 * is not a message, what appeared earlier in the same source and what the store already holds,
 * then expands attachments, appends the record with its flush put off, and updates the journal and
 * index. finish makes the attachment files, the index and the journal durable in that order.
 */
#include "MailImport.h"

#include "IncomingMessage.h"
#include "ReceivedFilesIndex.h"
#include "Maildir.h"
#include "MailRecordStore.h"
#include "MailService.h"
#include "MailSettings.h"
#include "Mbox.h"
#include "MessageReader.h"
#include "MimeText.h"
#include "ProgramPaths.h"
#include "ReceiveJournal.h"
#include "ReceivedRecord.h"
#include "RecordFile.h"
#include "ShiftJis.h"
#include "StoreClaim.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSet>

#include <optional>

namespace {

// Subject, date and sender: the part of a record that the duplicate check looks up first.
constexpr int kHeadBytes = MailRecord::kBodyOffset;
// The beginning of the text compared when subject, date and sender match.
constexpr size_t kTextCompared = 2000;
// Problems named one by one in the summary; the rest are counted.
constexpr int kProblemsNamed = 10;

// A message begins with a header field ("Name: value"): what does not is no message.
bool startsWithHeader(const QByteArray& raw)
{
    // The name before the first colon must be non-empty printable ASCII without spaces. "Subject:
    // x" passes, while " Subject: x" or a text with no colon at all does not.
    const qsizetype colon = raw.indexOf(':');
    if (colon <= 0)
        return false;
    for (qsizetype i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(raw[i]);
        if (c <= 0x20 || c >= 0x7F)
            return false;
    }
    return true;
}

// Only trailing spaces are removed, which is the padding of a fixed-width record field.
QByteArray rightTrimmed(QByteArray bytes)
{
    while (!bytes.isEmpty() && bytes.back() == ' ')
        bytes.chop(1);
    return bytes;
}

// A message that could not be imported: counted, and named while the summary has room.
void skipped(ImportSummary& summary, const QString& why)
{
    // A skipped message counts both as met and as failed. problems stops growing at 10 while
    // failed keeps counting.
    ++summary.messages;
    ++summary.failed;
    if (summary.problems.size() < kProblemsNamed)
        summary.problems << why;
}

} // namespace

// Holds the state of one import: fromMbox or fromMaildir makes it and passes it through begin,
// take and finish. The optional members are only filled by begin.
struct MailImport::Run {
    ReceivedMailStore store;
    std::optional<ReceiveJournal> journal;
    QString attachDir;
    std::optional<records::FileSystemFlush> flush;
    // Which files each imported message brought, as a receive keeps it (none when the index
    // cannot be read: the files are then not listed, never listed wrong).
    std::optional<ReceivedFilesIndex> index;
    // These two flags tell finish which of its flush and save steps are needed.
    bool indexChanged = false;
    bool filesWritten = false;
    // Set once the journal has begun, so finish still commits it when a later step of begin fails.
    bool begun = false;
    // Subject, date and sender of every stored record, with its number.
    QMultiHash<QByteArray, qint64> heads;
    // Message-ID, date and size of the messages met in this run.
    QSet<QByteArray> seen;
    // Measures the time since the last progress report; it stays invalid until the first report,
    // so that report always goes through.
    QElapsedTimer sinceProgress;

    explicit Run(const QString& programDir)
        : store(programDir)
    {
    }
};

MailImport::MailImport(MailService& mail, const QString& programDir, Hooks hooks)
    : m_mail(mail)
    , m_programDir(programDir)
    , m_hooks(std::move(hooks))
{
}

MailImport::~MailImport() = default;

// force bypasses the interval; both runs use it for their first and last reports, so the interface
// always sees the start and the final counts.
void MailImport::progress(Run& run, qint64 done, qint64 total, int messages, bool force)
{
    // At most every 50 ms: each report wakes the interface thread.
    if (!m_hooks.progress || (!force && run.sinceProgress.isValid() && run.sinceProgress.elapsed() < 50))
        return;
    run.sinceProgress.start();
    m_hooks.progress(done, total, messages);
}

bool MailImport::begin(Run& run, ImportSummary& summary)
{
    QString error;
    if (!run.store.ensureExists(&error)) {
        summary.error = error;
        return false;
    }
    // The attachment folder is created if needed, and its resolved path is kept in attachDir for
    // every record built in this run.
    if (!paths::ensureFolder(m_programDir, paths::kAttachFolder, &run.attachDir)) {
        summary.error = QStringLiteral("添付フォルダ「%1」を作成できません。")
                            .arg(paths::resolve(m_programDir, paths::kAttachFolder));
        return false;
    }
    // What an earlier receive or import left unfinished is put right first, as a receive does.
    run.journal.emplace(m_programDir);
    // recover runs before begin, and begin is given the store's current record count.
    if (!run.journal->recover(&error) || !run.journal->begin(run.store.count(), &error)) {
        summary.error = QStringLiteral("受信の記録を保存できないため、取り込みを中止しました。\n%1").arg(error);
        return false;
    }
    run.begun = true;
    run.flush.emplace(run.attachDir);
    run.index.emplace(m_programDir);
    // An index that cannot be loaded is dropped for the run, so take adds no entries and finish
    // saves none.
    if (!run.index->load())
        run.index.reset();
    // Each stored record's first kHeadBytes are keyed to its record number; several records may
    // share one key.
    if (!records::readHeads(run.store.path(), MailRecord::kLength, kHeadBytes,
                            [&run](qint64 n, const QByteArray& head) {
                                run.heads.insert(head, n);
                                return true;
                            },
                            &error)) {
        summary.error = error;
        return false;
    }
    return true;
}

// Counts the message at once. Each exit either leaves it counted as imported or duplicate, moves
// it to failed through problem, or takes the count back when the store is full.
MailImport::Go MailImport::take(Run& run, QByteArray raw, const QString& where, ImportSummary& summary)
{
    ++summary.messages;
    // problem returns On, so one bad message never ends the run.
    auto problem = [&summary](const QString& text) {
        --summary.messages; // counted again as it is noted
        skipped(summary, text);
        return Go::On;
    };
    if (!startsWithHeader(raw))
        return problem(QStringLiteral("%1: メールの形式ではないため、取り込みませんでした。").arg(where));
    // The full-store check comes before any other work. This message is not counted, and the
    // caller adds it to the messages not read.
    if (run.store.count() >= ReceivedMailStore::kMaxRecords) {
        summary.storeFull = true;
        --summary.messages;
        return Go::Stop;
    }
    // The same message twice in one file.
    {
        size_t headerSize = 0, bodyStart = 0;
        mimetext::findHeaderEnd(std::string_view(raw.constData(), size_t(raw.size())), headerSize, bodyStart);
        const std::string head(raw.constData(), headerSize);
        const std::string id = mimetext::trim(mimetext::headerField(head, "Message-ID"));
        if (!id.empty()) {
            // The key joins Message-ID, Date and raw size with LF; a message with no Message-ID is
            // never matched by this check.
            const QByteArray key = QByteArray::fromStdString(id + '\n' + mimetext::trim(mimetext::headerField(head, "Date")))
                + '\n' + QByteArray::number(raw.size());
            if (run.seen.contains(key)) {
                ++summary.duplicates;
                return Go::On;
            }
            run.seen.insert(key);
        }
    }

    std::string bytes = toCrLf(raw.toStdString());
    // The raw copy is released before parsing, so only the CR LF copy is held.
    raw = QByteArray();
    IncomingMessage m;
    m_mail.MailReadMessage(std::move(bytes), m.subject, m.date, m.sender, m.header, m.body);

    // Already in the store: a record of the same subject, date and sender whose text begins as
    // this message's text.
    const QByteArray head = ReceivedRecord::build(m.subject, m.sender, m.date, {}, false, run.attachDir)
                                .record.bytes()
                                .left(kHeadBytes);
    // The lookup key comes from a record built with an empty text, so it has exactly the bytes the
    // store would hold for this subject, sender and date.
    const QList<qint64> candidates = run.heads.values(head);
    // The text comparison runs only when some record shares that key and the header fits under the
    // configured buffer size; otherwise the message is treated as new.
    if (!candidates.isEmpty() && m.header.size() + 1 < mailSettings().bufferSize) {
        const MessageContent content = readMessage(m.header + "\r\n" + m.body);
        // At most 2001 bytes of the decoded text are cut to a width of 2000; cut is true when the
        // text went on past what was kept.
        const QByteArray prefix = sjis::cutToWidth(
            QByteArray::fromRawData(content.text.data(), qsizetype(qMin(content.text.size(), kTextCompared + 1))),
            int(kTextCompared));
        const bool cut = size_t(prefix.size()) < content.text.size();
        // The prefix goes through the same record build and field slice as a stored record, so
        // both sides are compared in stored form.
        const QByteArray text = rightTrimmed(
            ReceivedRecord::build(m.subject, m.sender, m.date, prefix.toStdString(), false, run.attachDir)
                .record.bytes()
                .mid(MailRecord::kBodyOffset, MailRecord::kBodyWidth));
        const QByteArray ownLine = "\r\n" + sjis::fromUnicode(QStringLiteral("♪♪♪"));
        for (qint64 n : candidates) {
            MailRecord stored;
            // Candidates the store can no longer read are passed over.
            if (run.store.read(n, stored) != records::ReadResult::Ok)
                continue;
            // For example, when the compared text is "abc" and was not cut, a stored "abc", or
            // "abc" followed by CR LF and ♪♪♪, is a duplicate, but a stored "abcd" is not. An
            // empty compared text matches a stored text that starts with ♪♪♪.
            const QByteArray body = rightTrimmed(stored.bytes().mid(MailRecord::kBodyOffset, MailRecord::kBodyWidth));
            // The whole text compared must match; after it the stored text may go on only when
            // this one was compared in part, or with the program's own lines.
            if (body.startsWith(text)
                && (cut || body.size() == text.size() || body.mid(text.size()).startsWith(ownLine)
                    || (text.isEmpty() && body.startsWith(ownLine.mid(2))))) {
                ++summary.duplicates;
                return Go::On;
            }
        }
    }

    // Expansion writes attachment files into attachDir before the record exists. -5 ends this
    // message as a problem, with the mail service's message appended; 1 and -6 mean files were
    // written, and -6 also counts the message as part of a split mail.
    const int expanded = m.expand(m_mail, run.attachDir);
    if (expanded == -5) {
        std::string message;
        int size = 8192;
        m_mail.MailGetMessage(0, message, size);
        return problem(QStringLiteral("%1: 添付ファイルを書き込めないため、取り込みませんでした。%2")
                           .arg(where, sjis::fromWire(message)));
    }
    if (expanded == 1 || expanded == -6)
        run.filesWritten = true;
    if (expanded == -6)
        ++summary.partial;
    // The record is built from the full text. Building may write a whole-text file, which then
    // also needs the flush in finish.
    ReceivedRecord record = ReceivedRecord::build(m.subject, m.sender, m.date, m.body, m.attachmentMark, run.attachDir);
    m.body = std::string();
    if (!record.wholeTextFile.isEmpty())
        run.filesWritten = true;
    if (!record.ok())
        return problem(QStringLiteral("%1: %2").arg(where, record.error));
    QString error;
    // append is told to put its flush off; finish writes the files, index and journal once at the
    // end of the run.
    const qint64 n = run.store.append(record.record, &error, records::Flush::Later);
    // A failed append ends the whole run with the store's error.
    if (n < 0) {
        summary.error = error;
        return Go::Stop;
    }
    // Index entries are only added for messages that brought files or a whole-text file, and only
    // while an index is loaded.
    if (run.index && (!m.files.empty() || !record.wholeTextFile.isEmpty())) {
        run.index->add(n, record.record, m.indexedFiles(run.attachDir, record.wholeTextFile));
        run.indexChanged = true;
    }
    run.journal->stored(n, record.record.bytes(), {});
    // The new record joins the lookup table, so a later copy in the same source is found as
    // already stored even without a Message-ID.
    run.heads.insert(record.record.bytes().left(kHeadBytes), n);
    if (summary.firstRecord == 0)
        summary.firstRecord = n;
    summary.lastRecord = n;
    ++summary.imported;
    return Go::On;
}

// Does nothing unless begin got the journal going. Each step runs even when an earlier one failed,
// and every failure is added to the summary error on a line of its own.
void MailImport::finish(Run& run, ImportSummary& summary)
{
    if (!run.begun)
        return;
    // The files written beside the store reach the disk first, then the store and the journal.
    if (run.filesWritten && !run.flush->flush()) {
        const QString text = QStringLiteral("取り込んだメールの添付ファイルをディスクに書き込めませんでした。\n%1")
                                 .arg(records::cannotWriteText(run.attachDir));
        summary.error = summary.error.isEmpty() ? text : summary.error + u'\n' + text;
    }
    QString error;
    // The index goes before the records it lists are committed, as in a receive.
    if (run.indexChanged && !run.index->save(&error)) {
        const QString text = QStringLiteral("取り込んだメールの添付ファイルの一覧を書き込めませんでした。\n%1").arg(error);
        summary.error = summary.error.isEmpty() ? text : summary.error + u'\n' + text;
    }
    if (!run.journal->commit(&error)) {
        const QString text = QStringLiteral("取り込んだメールをディスクに書き込めませんでした。\n%1").arg(error);
        summary.error = summary.error.isEmpty() ? text : summary.error + u'\n' + text;
    }
}

ImportSummary MailImport::fromMbox(const QString& path)
{
    ImportSummary summary;
    // The claim is held until the function returns, which includes finish; when it cannot be had,
    // the file is never opened.
    const StoreClaim claim;
    if (!claim.held()) {
        summary.error = QStringLiteral("メールの受信中のため、取り込みを始められません。受信が終わってから、もう一度お試し下さい。");
        return summary;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        summary.error = QStringLiteral("ファイル「%1」を開けません（%2）。").arg(path, file.errorString());
        return summary;
    }
    // The reader is given the configured maximum message size; messages it marks tooLarge are
    // skipped below and reported with their size.
    MboxReader reader(file, qint64(mailSettings().maxMessageBytes));
    if (!reader.isMbox()) {
        // failed distinguishes a read error from a first line that does not start an mbox.
        summary.error = reader.failed()
            ? QStringLiteral("ファイル「%1」を読めません（%2）。").arg(path, file.errorString())
            : QStringLiteral("「%1」は mbox 形式のファイルではありません（最初の行が「From 」で始まっていません）。")
                  .arg(path);
        return summary;
    }
    Run run(m_programDir);
    if (begin(run, summary)) {
        const qint64 total = file.size();
        MboxReader::Message message;
        progress(run, 0, total, 0, true);
        while (true) {
            if (m_hooks.stopRequested && m_hooks.stopRequested()) {
                // stopped is only set when a message was still left, so a stop at the very end
                // counts as a finished import. The message just read is counted in notRead below.
                summary.stopped = reader.next(message);
                break;
            }
            if (!reader.next(message))
                break;
            // where names the message by its place in the source and by its byte offset; skipped
            // and duplicate messages count toward that place too.
            const QString where = QStringLiteral("%1通目（%2バイト目から）").arg(summary.messages + 1).arg(message.offset);
            if (message.tooLarge) {
                skipped(summary, QStringLiteral("%1: 大きすぎるため（%2バイト）、取り込みませんでした。")
                             .arg(where)
                             .arg(message.size));
                continue;
            }
            const Go go = take(run, std::move(message.bytes), where, summary);
            // Progress is measured in bytes of the file read so far.
            progress(run, reader.position(), total, summary.messages);
            if (go == Go::Stop)
                break;
        }
        // A read failure partway through is reported, while the messages already taken are still
        // committed by finish.
        if (reader.failed())
            summary.error = QStringLiteral("ファイル「%1」を途中から読めなくなりました（%2）。").arg(path, file.errorString());
        // What was left unread when the run stopped early.
        if (summary.storeFull || summary.stopped) {
            // With 3 messages left when a stop is requested, next reads the first, stopped is set,
            // and this loop finds 2 more, so notRead is 3. After a full store, the initial 1 is
            // the message take refused.
            int left = 1; // the message the run stopped at
            while (reader.next(message))
                ++left;
            summary.notRead = left;
        }
        progress(run, total, total, summary.messages, true);
    }
    finish(run, summary);
    return summary;
}

ImportSummary MailImport::fromMaildir(const QString& folder)
{
    ImportSummary summary;
    const StoreClaim claim;
    if (!claim.held()) {
        summary.error = QStringLiteral("メールの受信中のため、取り込みを始められません。受信が終わってから、もう一度お試し下さい。");
        return summary;
    }
    if (!maildir::isMaildir(folder)) {
        summary.error = QStringLiteral("「%1」は Maildir 形式のフォルダではありません（cur と new のフォルダがありません）。")
                            .arg(folder);
        return summary;
    }
    const QStringList files = maildir::messageFiles(folder);
    Run run(m_programDir);
    if (begin(run, summary)) {
        const qint64 max = qint64(mailSettings().maxMessageBytes);
        progress(run, 0, files.size(), 0, true);
        for (qsizetype i = 0; i < files.size(); ++i) {
            // On a stop, notRead counts this file and every one after it.
            if (m_hooks.stopRequested && m_hooks.stopRequested()) {
                summary.stopped = true;
                summary.notRead = int(files.size() - i);
                break;
            }
            const QString& name = files[i];
            QFile f(folder + u'/' + name);
            if (!f.open(QIODevice::ReadOnly)) {
                skipped(summary, QStringLiteral("%1: ファイルを開けないため、取り込みませんでした（%2）。")
                             .arg(name, f.errorString()));
                continue;
            }
            // Files over the configured maximum are skipped without being read.
            if (f.size() > max) {
                skipped(summary, QStringLiteral("%1: 大きすぎるため（%2バイト）、取り込みませんでした。")
                             .arg(name)
                             .arg(f.size()));
                continue;
            }
            QByteArray raw = f.read(max + 1);
            if (f.error() != QFileDevice::NoError) {
                skipped(summary, QStringLiteral("%1: ファイルを読めないため、取り込みませんでした（%2）。")
                             .arg(name, f.errorString()));
                continue;
            }
            const Go go = take(run, std::move(raw), name, summary);
            // Progress is measured in files handled so far.
            progress(run, i + 1, files.size(), summary.messages);
            if (go == Go::Stop) {
                // When the store is full, the current file was not taken and counts as not read:
                // with 10 files and i = 4 that gives 6. After a failed append it gives 5.
                summary.notRead = int(files.size() - i - (summary.storeFull ? 0 : 1));
                break;
            }
        }
        progress(run, files.size(), files.size(), summary.messages, true);
    }
    finish(run, summary);
    return summary;
}

// An error with no message met yields only that error. Otherwise lines follow in a fixed order:
// stop, imported, duplicates, split parts, then the full store or the messages left after a stop,
// then failures with up to 10 named. Any error comes last.
QString MailImport::summaryText(const ImportSummary& s)
{
    QStringList lines;
    if (!s.error.isEmpty() && s.messages == 0)
        return QStringLiteral("メールを取り込めませんでした。\n%1").arg(s.error);
    if (s.stopped)
        lines << QStringLiteral("取り込みを中止しました。");
    lines << QStringLiteral("%1 通のメールを取り込みました。").arg(s.imported);
    if (s.duplicates > 0)
        lines << QStringLiteral("すでに保存されている %1 通は取り込みませんでした。").arg(s.duplicates);
    if (s.partial > 0)
        lines << QStringLiteral("分割されたメールの一部が %1 通ありました（残りの部分が揃うと、元のメールに組み立てて"
                                "表示します）。")
                     .arg(s.partial);
    if (s.storeFull)
        lines << QStringLiteral("受信メールの保存件数が上限の32767件に達したため、残りの %1 通は取り込みませんでした。"
                                "「メールを見る」画面で不要なメールを削除してから、もう一度取り込んで下さい"
                                "（取り込み済みのメールは重複として飛ばします）。")
                     .arg(s.notRead);
    else if (s.stopped && s.notRead > 0)
        lines << QStringLiteral("残りの %1 通は取り込んでいません。").arg(s.notRead);
    if (s.failed > 0) {
        lines << QStringLiteral("次の %1 通は取り込めませんでした。").arg(s.failed);
        for (const QString& p : s.problems)
            lines << QStringLiteral("・") + p;
        if (s.failed > s.problems.size())
            lines << QStringLiteral("・ほか %1 通").arg(s.failed - s.problems.size());
    }
    if (!s.error.isEmpty())
        lines << s.error;
    return lines.join(u'\n');
}
