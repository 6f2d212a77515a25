/*
 * Turns stored mail records back into standard messages and writes them out, either all into one
 * mbox file through a save file that is committed only at the end, or one file each into a folder.
 * Both writers share run, which reads each requested record from the store, builds it with build
 * and hands it to a write callback. The run ends on a stop request, a store read error or a failed
 * write. build takes the program's own trailing lines off the text, restores the whole letter from
 * its saved file when that file still matches, and attaches again the files the attachmentsOf hook
 * lists. Problems with single messages become notes, and summaryText turns the result into the
 * text the user sees.
 */
#include "MailExport.h"

#include "AttachmentFiles.h"
#include "LineEnds.h"
#include "Mbox.h"
#include "MailRecordStore.h"
#include "OutgoingMessage.h"
#include "ProgramPaths.h"
#include "ReceiveJournal.h"
#include "ReceivedFilesIndex.h"
#include "ReceivedRecord.h"
#include "RecordFile.h"
#include "ShiftJis.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QTimeZone>

namespace {

// Files bigger than this are not read back into a message (the receive takes no bigger one).
constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;

// Reads the whole file into bytes and returns true. It returns false when the file cannot be
// opened, is over kMaxFileBytes, or reading reports an error, and callers only use bytes after
// true.
bool readSmallFile(const QString& path, QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxFileBytes)
        return false;
    bytes = f.readAll();
    return f.error() == QFileDevice::NoError;
}

// A text compared by what it says: line ends as LF, blanks at both ends gone.
QString comparable(const QString& text)
{
    return lineends::toDisplay(text).trimmed();
}

} // namespace

MailExport::MailExport(const QString& programDir, Hooks hooks)
    : m_programDir(programDir)
    , m_hooks(std::move(hooks))
{
}

// Works on the trimmed stored text: first the whole-text line, then the attachment line, are taken
// off its end, so the text compared and sent is the letter itself. Each line is put back when what
// it points to cannot be supplied.
MailExport::Built MailExport::build(qint64 number, const MailRecord& record) const
{
    Built out;
    QString text = TrimSpaces(record.body());
    // The program's own lines at the end of the text: the long letter's file, the attachments.
    QString wholeName;
    {
        wholeName = ReceivedFilesIndex::wholeTextNameIn(text);
        // When a whole-text name is found, the last line is dropped together with any CR before
        // its LF. For example, "abc\r\nXYZ" has its LF at 4 and a CR at 3, so it keeps "abc"; a
        // text with no LF becomes empty.
        if (!wholeName.isEmpty()) {
            const qsizetype nl = text.lastIndexOf(u'\n');
            text.truncate(nl < 0 ? 0 : (nl > 0 && text[nl - 1] == u'\r' ? nl - 1 : nl));
        }
    }
    const QString attachLine = QStringLiteral("\r\n") + ReceivedRecord::attachmentLine();
    // The attachment line is recognised both after a CR LF and as the entire text; chop then
    // removes the CR LF with it, or everything in the second case.
    bool hadAttachLine = text.endsWith(attachLine) || text == ReceivedRecord::attachmentLine();
    if (hadAttachLine)
        text.chop(text == ReceivedRecord::attachmentLine() ? text.size() : attachLine.size());

    if (!wholeName.isEmpty()) {
        // The whole text, when the file still holds the letter this record begins: a file of
        // that name that says something else is never sent out as this letter.
        const QString path = paths::resolve(m_programDir, paths::kAttachFolder) + u'/' + wholeName;
        QByteArray bytes;
        QString whole;
        if (readSmallFile(path, bytes))
            whole = sjis::toUnicode(bytes);
        // Only the first 2000 characters of the stored text, compared as text, must open the
        // file's text. An empty stored text never matches, so it is reported as not found.
        const QString head = comparable(text).left(2000);
        if (!head.isEmpty() && comparable(whole).startsWith(head)) {
            text = TrimSpaces(whole);
        } else {
            out.notes << QStringLiteral("%1件目「%2」: 全文のファイル「%3」が見つからないため、保存されている"
                                        "本文だけを書き出しました。")
                             .arg(number)
                             .arg(TrimSpaces(record.subject()), wholeName);
            // The whole-text line goes back on the end, so the exported text still names the file.
            text += QStringLiteral("\r\n") + ReceivedRecord::wholeTextLine(wholeName);
        }
    }

    std::vector<outgoing::FileAttachment> files;
    if (m_hooks.attachmentsOf) {
        // One MIME database serves every build; each type is guessed from both the announced name
        // and the file's bytes.
        static const QMimeDatabase types;
        for (const ExportAttachment& a : m_hooks.attachmentsOf(number, record)) {
            QByteArray bytes;
            if (!readSmallFile(a.path, bytes)) {
                out.notes << QStringLiteral("%1件目「%2」: 添付ファイル「%3」を読めないため、添付せずに書き出しました。")
                                 .arg(number)
                                 .arg(TrimSpaces(record.subject()), a.name);
                continue;
            }
            files.push_back({a.name.toStdString(), types.mimeTypeForFileNameAndData(a.name, bytes).name().toStdString(),
                             bytes.toStdString()});
        }
    }
    // The line that says files were expanded stays when none could be attached again.
    if (hadAttachLine && files.empty())
        text += text.isEmpty() ? ReceivedRecord::attachmentLine() : attachLine;

    // The Message-ID is derived from a hash of the record's bytes alone, so exporting the same
    // record twice gives the same ID.
    const QByteArray id = "koseimail." + QByteArray::number(ReceiveJournal::hash(record.bytes()), 16) + "@export.invalid";
    std::string address;
    // Stays -1 when buildStoredMessage gives no time, which leaves when invalid; toMbox then dates
    // that entry with the current time.
    long long seconds = -1;
    const std::string message = outgoing::buildStoredMessage(
        TrimSpaces(record.from()).toStdString(), TrimSpaces(record.subject()).toStdString(),
        TrimSpaces(record.date()).toStdString(), id.toStdString(), text.toStdString(), files, &address, &seconds);
    out.message = QByteArray::fromStdString(message);
    out.address = QByteArray::fromStdString(address);
    if (seconds >= 0)
        out.when = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    return out;
}

// Reads the requested numbers from the store in the given order. A number the store no longer
// holds is only noted and skipped; a read error ends the run with that error, and a write that
// returns false ends it with the error the callback set. Skipped numbers advance progress too, so
// a full run reports total of total.
template <class Write>
ExportSummary MailExport::run(const QList<qint64>& numbers, const QString& target, Write&& write)
{
    ExportSummary summary;
    summary.total = int(numbers.size());
    summary.target = target;
    const ReceivedMailStore store(m_programDir);
    int done = 0;
    for (qint64 n : numbers) {
        if (m_hooks.stopRequested && m_hooks.stopRequested()) {
            summary.stopped = true;
            break;
        }
        MailRecord record;
        QString error;
        const records::ReadResult r = store.read(n, record, &error);
        if (r == records::ReadResult::Error) {
            summary.error = error;
            break;
        }
        if (r == records::ReadResult::EndOfFile) {
            summary.notes << QStringLiteral("%1件目のメールはもう保存されていません。").arg(n);
        } else {
            Built built = build(n, record);
            summary.notes += built.notes;
            if (!write(n, record, built, summary.error))
                break;
            ++summary.exported;
        }
        if (m_hooks.progress)
            m_hooks.progress(++done, summary.total);
    }
    return summary;
}

ExportSummary MailExport::toMbox(const QList<qint64>& numbers, const QString& path)
{
    QSaveFile file(path);
    // When the file cannot even be opened, the summary carries only total, target and error, and
    // nothing is exported.
    if (!file.open(QIODevice::WriteOnly)) {
        ExportSummary summary;
        summary.total = int(numbers.size());
        summary.target = path;
        summary.error = QStringLiteral("ファイル「%1」に書き込めません（%2）。").arg(path, file.errorString());
        return summary;
    }
    ExportSummary summary = run(numbers, path, [&](qint64, const MailRecord&, const Built& built, QString& error) {
        // A message without a readable date gets the current UTC time in its mbox entry.
        const QByteArray entry = mbox::entry(built.address, built.when.isValid() ? built.when : QDateTime::currentDateTimeUtc(),
                                             built.message);
        if (file.write(entry) != entry.size()) {
            error = QStringLiteral("ファイル「%1」に書き込めませんでした（%2）。").arg(path, file.errorString());
            return false;
        }
        return true;
    });
    if (!summary.error.isEmpty() || summary.stopped) {
        // Nothing half written is left behind, and a file that was there stays as it was.
        file.cancelWriting();
        // Nothing reached the target, so exported goes back to 0 even though entries were written
        // to the temporary file.
        summary.exported = 0;
        return summary;
    }
    // A failed commit also leaves the target untouched, so exported is reset here as well.
    if (!file.commit()) {
        summary.error = QStringLiteral("ファイル「%1」に書き込めませんでした（%2）。").arg(path, file.errorString());
        summary.exported = 0;
    }
    return summary;
}

// Unlike toMbox, files already written stay when a later one fails or the user stops, and exported
// counts them.
ExportSummary MailExport::toEmlFolder(const QList<qint64>& numbers, const QString& folder)
{
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        ExportSummary summary;
        summary.total = int(numbers.size());
        summary.target = folder;
        summary.error = QStringLiteral("フォルダ「%1」を作成できません。").arg(folder);
        return summary;
    }
    const std::string dir = QFile::encodeName(folder).toStdString();
    // File numbers are zero-padded to the digit count of the request, at least 3: 12 messages give
    // "001 …" and 1500 give "0001 …".
    const int width = qMax(3, int(QString::number(numbers.size()).size()));
    int sequence = 0;
    return run(numbers, folder, [&](qint64, const MailRecord& record, const Built& built, QString& error) {
        QString subject = TrimSpaces(record.subject());
        // Path separators in the subject become underscores, so a subject cannot point into
        // another folder.
        subject.replace(u'/', u'_').replace(u'\\', u'_');
        if (subject.isEmpty())
            subject = QStringLiteral("無題");
        // sequence only goes up for messages actually built, so records no longer stored leave no
        // gap in the numbering.
        const QString name = QStringLiteral("%1 %2.eml").arg(++sequence, width, 10, QChar(u'0')).arg(subject);
        std::string safe = safeFileName(name.toStdString());
        // When safeFileName leaves nothing, the name falls back to the number alone, for example
        // "001.eml".
        if (safe.empty())
            safe = QStringLiteral("%1.eml").arg(sequence, width, 10, QChar(u'0')).toStdString();
        // writeNewFile signals failure with an empty result, which ends the run with a folder
        // error.
        if (writeNewFile(dir, safe, std::string_view(built.message.constData(), size_t(built.message.size()))).empty()) {
            error = QStringLiteral("フォルダ「%1」にファイルを書き込めませんでした。").arg(folder);
            return false;
        }
        return true;
    });
}

// A stop is reported in preference to an error, and in either case the number already written is
// added when above zero. At most 10 notes are listed: with 13 notes, ten lines follow and then one
// saying 3 more.
QString MailExport::summaryText(const ExportSummary& s)
{
    QString text;
    if (s.stopped)
        text = QStringLiteral("書き出しを中止しました。");
    else if (!s.error.isEmpty())
        text = QStringLiteral("書き出しを完了できませんでした。\n%1").arg(s.error);
    else
        text = QStringLiteral("%1 通のメールを「%2」に書き出しました。").arg(s.exported).arg(s.target);
    if (s.stopped || !s.error.isEmpty()) {
        if (s.exported > 0)
            text += QStringLiteral("\n書き出し済みのメール: %1 通").arg(s.exported);
    }
    constexpr int kNamed = 10;
    for (int i = 0; i < s.notes.size() && i < kNamed; ++i)
        text += QStringLiteral("\n・") + s.notes[i];
    if (s.notes.size() > kNamed)
        text += QStringLiteral("\n・ほか %1 件").arg(s.notes.size() - kNamed);
    return text;
}
