#include "ReceiveProcedure.h"

#include "AccountFile.h"
#include "BlockingCall.h"
#include "IdPassForm.h"
#include "LineEnds.h"
#include "MailRecordStore.h"
#include "ProgramPaths.h"
#include "ReceiveJournal.h"
#include "ReceivedRecord.h"
#include "ShiftJis.h"
#include "TyakuForm.h"
#include "ViewerLoading.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QTextEdit>

#include <algorithm>
#include <optional>
#include <string_view>

namespace {

bool g_running = false;

using sjis::fromWire;
using sjis::toWire;

// A session that broke off (a time-out, a cut connection) is opened again this often per run
// to go on with the messages after the one that failed.
constexpr int kReconnects = 3;

// Writes the header and the body as two lines, each ended by CR LF. The text read back from it
// (every line followed by CR LF) is what the attachment step falls back on when it is given no
// header and no body, so it is read back only then: a big message is not held twice more.
bool writeScratch(const QString& path, std::string_view header, std::string_view body, bool readBack,
                  std::string& joined)
{
    joined.clear();
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const qint64 expected = qint64(header.size() + body.size() + 4);
    const bool written = out.write(header.data(), qint64(header.size())) == qint64(header.size())
        && out.write("\r\n", 2) == 2 && out.write(body.data(), qint64(body.size())) == qint64(body.size())
        && out.write("\r\n", 2) == 2 && out.flush() && out.size() == expected;
    out.close();
    if (!written)
        return false;
    if (!readBack)
        return true;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray all = in.readAll();
    all.replace("\r\n", "\n");
    all.replace('\r', '\n');
    QList<QByteArray> lines = all.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QByteArray& line : lines)
        joined += line.toStdString() + "\r\n";
    return true;
}

// What fetching one message and its attachment step left for the steps that follow.
struct Fetched {
    int result = 0;          // of the fetching call (negative: not received)
    QString uid;
    long size = -1;          // as the server lists it
    std::string subject, date, sender, header, body;
    bool attachmentMark = false;
    bool scratchWritten = true;
    int attachments = 0;     // the attachment step's result
};

// A message left on the server, and why: said to the user once, at the end of the run.
struct Skipped {
    int number;
    long size;
    QString reason;
};

QString oneLine(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return text.trimmed();
}

} // namespace

ReceiveProcedure::ReceiveProcedure(AppContext& context)
    : m_ctx(context)
{
}

bool ReceiveProcedure::running()
{
    return g_running;
}

QString ReceiveProcedure::attachmentLine()
{
    return ReceivedRecord::attachmentLine();
}

void ReceiveProcedure::run()
{
    if (g_running)
        return;
    g_running = true;
    struct Done {
        ~Done() { g_running = false; }
    } done;

    // No window closes until the whole receive, its message boxes included, is over: a close
    // asked for meanwhile (the main window's, at log-out) is carried out afterwards.
    WindowRegistry::Busy busy(m_ctx.windows);

    AppState& state = m_ctx.state;
    MailService& mail = m_ctx.mail;
    QString progress;
    auto setProgress = [&state, &progress](const QString& text) {
        progress = text;
        state.reportProgress(text);
    };
    auto componentMessage = [&mail] {
        std::string text;
        int size = 8192;
        mail.MailGetMessage(0, text, size);
        return fromWire(text);
    };
    auto box = [this](const QString& text, const QString& title = {}, msgbox::Icon icon = msgbox::Icon::None) {
        m_ctx.desktop.messageBox(m_ctx.windows.mainWindow(), text, title, msgbox::Buttons::Ok, icon);
    };

    int count = 0;   // messages waiting, or the negative failure of the login
    int stored = 0;  // messages stored in this run
    std::optional<ReceivedRecord> last; // the viewer shows the last message stored
    qint64 lastNumber = 0;              // ... and its record number

    if (!state.pop3Server.isEmpty()) {
        // Connect.
        setProgress(QStringLiteral("メールのチェックをしています。"));
        const std::string server = toWire(state.pop3Server);
        int handle = blockingCall([&] { return mail.MailPop3Connect(server); });
        if (handle == -1) {
            // Said plainly, so that a wrong server name is not taken for an empty mailbox.
            box(QStringLiteral("POP3サーバーに接続できませんでした。\n%1").arg(componentMessage()),
                QStringLiteral("エラー"));
        } else {
            // The account, read from its file on every run.
            const QString dir = state.programDir;
            state.userId = accountfile::read(dir, QStringLiteral("NAME"));
            state.password = accountfile::read(dir, QStringLiteral("NAME2"));
            const std::string user = toWire(state.userId);
            const std::string password = toWire(state.password);
            const int apop = state.apop != 0 ? -1 : 0;
            ReceivedMailStore store(dir);
            std::optional<ReceiveJournal> journal;
            bool keepOnServer = false; // nothing may be removed: end without QUIT
            // The messages of this session to remove from the server, by number, with their ids.
            // They are removed together at the end, after every one of them is in the store; the
            // server removes nothing before QUIT in any case.
            QMap<int, QString> toRemove;

            if (state.userId.isEmpty() || state.password.isEmpty()) {
                if (IdPassForm* account = m_ctx.windows.get<IdPassForm>()) {
                    account->IdText->setText(state.userId);
                    account->PassText->setText(state.password);
                    account->show();
                }
            } else {
                // Log in.
                count = blockingCall([&] { return mail.MailPop3Authenticate(handle, user, password, apop); });
                if (count >= 0) {
                    // What an earlier run left unfinished is put right before anything new.
                    journal.emplace(dir);
                    QString error;
                    if (!journal->recover(&error) || (count > 0 && !journal->begin(store.count(), &error))) {
                        box(QStringLiteral("受信の記録を保存できないため、受信を中止しました。メールはサーバーに"
                                           "残してあります。\n%1")
                                .arg(error),
                            QStringLiteral("エラー"), msgbox::Icon::Exclamation);
                        keepOnServer = true;
                        count = 0;
                    }
                }

                if (count > 0) {
                    // Every waiting message, in server order. The messages are fetched, their
                    // attachments expanded, their records stored and the messages removed on a
                    // worker thread, many in one go; the interface thread only shows the progress
                    // line and comes in for the message boxes, each shown at its point of the run.
                    QString attachDir;
                    paths::ensureFolder(dir, paths::kAttachFolder, &attachDir);
                    const QString scratch = QDir(attachDir).filePath(QStringLiteral("0.txt"));
                    QSet<QString> storedIds; // stored in this run (removed again after a reconnect)
                    QList<Skipped> skipped;
                    QString stoppedBecause;
                    QString storeError;
                    int reconnects = 0;
                    int m = 1;
                    std::optional<Fetched> pending; // fetched; its boxes are shown before it is stored

                    // Why the worker came back to the interface thread.
                    enum class Pause { Finished, StoreFull, BoxesBeforeStoring, StoreFailed, Stopped };

                    auto work = [&]() -> Pause {
                        // The progress line, at most every 50 ms: each change wakes the interface thread.
                        QElapsedTimer sinceProgress;
                        for (; m <= count; ++m) {
                            if (!sinceProgress.isValid() || sinceProgress.elapsed() >= 50 || m == count) {
                                sinceProgress.start();
                                progress = QStringLiteral("%1 / %2 件受信中").arg(m).arg(count);
                                QMetaObject::invokeMethod(
                                    &state, [&state, text = progress] { state.reportProgress(text); },
                                    Qt::QueuedConnection);
                            }

                            if (!pending) {
                                if (store.count() >= ReceivedMailStore::kMaxRecords)
                                    return Pause::StoreFull;

                                // Fetch and expand the attachments. A message stored in an earlier
                                // session is removed, not stored again.
                                paths::ensureFolder(dir, paths::kAttachFolder, &attachDir);
                                Fetched f;
                                std::string uidBytes;
                                if (mail.MailPop3GetUidl(handle, m, uidBytes) == 0)
                                    f.uid = QString::fromLatin1(QByteArray::fromStdString(uidBytes)).trimmed();
                                if (journal->isStored(f.uid) || storedIds.contains(f.uid)) {
                                    toRemove.insert(m, f.uid);
                                    continue;
                                }
                                f.size = mail.MailPop3GetMailSize(handle, m);
                                f.result = mail.MailPop3GetMail(handle, m, f.subject, f.date, f.sender, f.header,
                                                                f.body, 0, 0);
                                if (f.result < 0) {
                                    // Left on the server; the run goes on with the next message.
                                    skipped.append({m, f.size, oneLine(componentMessage())});
                                    if (mail.MailPop3Connected(handle) == 1)
                                        continue;
                                    // The session broke off: a new one goes on after this message.
                                    // The removals of the old one never took effect, so the
                                    // messages this run stored are removed again.
                                    mail.MailPop3Abort(handle);
                                    handle = -1;
                                    if (reconnects++ < kReconnects) {
                                        handle = mail.MailPop3Connect(server);
                                        if (handle != -1) {
                                            const int n = mail.MailPop3Authenticate(handle, user, password, apop);
                                            if (n >= 0) {
                                                toRemove.clear();
                                                for (int k = 1; k < m && k <= n; ++k) {
                                                    std::string bytes;
                                                    if (mail.MailPop3GetUidl(handle, k, bytes) != 0)
                                                        continue;
                                                    const QString id = QString::fromLatin1(QByteArray::fromStdString(bytes)).trimmed();
                                                    if (storedIds.contains(id) || journal->isStored(id))
                                                        toRemove.insert(k, id);
                                                }
                                                continue;
                                            }
                                            mail.MailPop3Abort(handle);
                                            handle = -1;
                                        }
                                    }
                                    stoppedBecause = QStringLiteral("受信サーバーとの接続が切れ、つなぎ直せなかったため、"
                                                                    "%1件目より後のメールもサーバーに残してあります。")
                                                         .arg(m);
                                    return Pause::Stopped;
                                }
                                // The attachment mark, from the body as received (up to a NUL).
                                const size_t nul = f.body.find('\0');
                                const size_t found = f.body.find("attachment");
                                f.attachmentMark = found != std::string::npos && (nul == std::string::npos || found < nul);
                                // The header and the body through the scratch file, for the attachment step.
                                const std::string_view header(f.header.data(),
                                                              std::min(f.header.size(), f.header.find('\0')));
                                const std::string_view body(f.body.data(), nul == std::string::npos ? f.body.size() : nul);
                                std::string joined;
                                f.scratchWritten = writeScratch(scratch, header, body, header.empty() && body.empty(), joined);
                                // The scratch file has done its part: it goes before the attachments
                                // are written, so that an attachment named like it keeps its name
                                // instead of becoming "0(2).txt" beside a file that is then deleted.
                                QFile::remove(scratch);
                                const std::string folder = QFile::encodeName(attachDir + u'/').toStdString();
                                const std::string scratchPath = QFile::encodeName(scratch).toStdString();
                                f.attachments = mail.MailAttachmentFileFirst(0, f.subject, f.date, f.sender, f.header,
                                                                             f.body, folder, scratchPath, joined, 0);
                                mail.MailAttachmentFileClose(0);
                                pending = std::move(f);
                                // Its boxes are shown before it is stored; the worker comes back
                                // with `pending` set and goes straight on to storing it.
                                if (!pending->scratchWritten || pending->attachments == -5 || pending->attachments == -6)
                                    return Pause::BoxesBeforeStoring;
                            }

                            // The record, appended to the store; the message is removed from the
                            // server with the others once all are stored. The store reaches the
                            // disk once, before QUIT.
                            Fetched f = std::move(*pending);
                            pending.reset();
                            QString error;
                            ReceivedRecord record = ReceivedRecord::build(f.subject, f.sender, f.date, f.body,
                                                                          f.attachmentMark, attachDir);
                            f.body = std::string();
                            if (!record.ok()) {
                                skipped.append({m, f.size, oneLine(record.error)});
                                continue;
                            }
                            const qint64 n = store.append(record.record, &error, records::Flush::Later);
                            if (n < 0) {
                                storeError = error;
                                return Pause::StoreFailed;
                            }
                            journal->stored(n, record.record.bytes(), f.uid);
                            toRemove.insert(m, f.uid);
                            last = std::move(record);
                            lastNumber = n;
                            if (!f.uid.isEmpty())
                                storedIds.insert(f.uid);
                            ++stored;
                        }
                        return Pause::Finished;
                    };

                    for (;;) {
                        const Pause pause = blockingCall(work);
                        if (pause == Pause::BoxesBeforeStoring) {
                            if (!pending->scratchWritten)
                                box(QStringLiteral("添付ファイルを展開するための作業ファイル「%1」を作れませんでした。"
                                                   "添付フォルダに書き込めるか確認して下さい。")
                                        .arg(QDir::toNativeSeparators(scratch)),
                                    {}, msgbox::Icon::Exclamation);
                            if (pending->attachments == -5)
                                box(QStringLiteral("添付ファイルをオープンできません"));
                            else if (pending->attachments == -6)
                                box(QStringLiteral("分割されたメールが全て揃っていません"));
                            continue; // the worker goes on with storing it
                        }
                        if (pause == Pause::StoreFull)
                            box(QStringLiteral("受信メールの保存件数が上限の32767件に達したため、残りの%1件のメールは"
                                               "サーバーに残してあります。「メールを見る」画面で不要なメールを削除して"
                                               "から、もう一度受信して下さい。")
                                    .arg(count - m + 1),
                                {}, msgbox::Icon::Exclamation);
                        else if (pause == Pause::StoreFailed)
                            box(QStringLiteral("受信したメールを保存できませんでした。このメールと残りのメールは"
                                               "サーバーに残してあります。\n%1")
                                    .arg(storeError),
                                QStringLiteral("エラー"), msgbox::Icon::Exclamation);
                        break;
                    }
                    // Progress lines still on their way are shown before the last word.
                    QCoreApplication::sendPostedEvents(&state, QEvent::MetaCall);
                    if (last) {
                        state.currentRecordNumber = static_cast<qint16>(lastNumber);
                        state.currentMailRecord = last->record;
                    }
                    if (progress.endsWith(QStringLiteral("件受信中")))
                        setProgress(QStringLiteral("%1 件のメールを受信しました。").arg(stored));

                    if (!skipped.isEmpty() || !stoppedBecause.isEmpty()) {
                        QString text = QStringLiteral("次のメールは受信できなかったため、サーバーに残してあります。");
                        for (const Skipped& s : std::as_const(skipped)) {
                            text += QStringLiteral("\n・%1件目のメール").arg(s.number);
                            if (s.size >= 0)
                                text += QStringLiteral("（%1バイト）").arg(s.size);
                            text += QStringLiteral("：") + s.reason;
                        }
                        if (!stoppedBecause.isEmpty())
                            text += u'\n' + stoppedBecause;
                        box(text, QStringLiteral("エラー"), msgbox::Icon::Exclamation);
                    }
                } else if (count < 0) {
                    box(componentMessage(), QStringLiteral("エラー"));
                }
            }

            // End the session. The removals take effect at QUIT, so what was stored goes to the
            // disk first; when it cannot, the session ends without QUIT and the server keeps all.
            if (handle != -1) {
                // Removals the server refuses leave those messages on it: the journal keeps them
                // as stored, so the next receive removes them without storing them again.
                QSet<QString> stillOnServer;
                if (!keepOnServer && !toRemove.empty()) {
                    const QList<int> numbers = toRemove.keys();
                    std::vector<int> refused;
                    blockingCall([&] {
                        return mail.MailPop3DeleteMails(handle, {numbers.begin(), numbers.end()}, refused);
                    });
                    for (int n : refused)
                        stillOnServer.insert(toRemove.value(n));
                }
                QString error;
                if (journal && !keepOnServer && !journal->commit(&error)) {
                    box(QStringLiteral("受信したメールをディスクに書き込めなかったため、サーバーのメールは削除せずに"
                                       "残してあります。\n%1")
                            .arg(error),
                        QStringLiteral("エラー"), msgbox::Icon::Exclamation);
                    keepOnServer = true;
                }
                if (keepOnServer) {
                    blockingCall([&] { return mail.MailPop3Abort(handle); });
                } else {
                    const int closed = blockingCall([&] { return mail.MailPop3Close(handle); });
                    if (closed == 0 && journal)
                        journal->finish(stillOnServer);
                }
            }
        }
    }

    // The last message stored, in the viewer's detail fields and body pane.
    if (last) {
        if (TyakuForm* viewer = m_ctx.windows.get<TyakuForm>()) {
            viewer->Text7->setText(last->subject);
            viewer->Text8->setText(last->sender);
            viewer->Text9->setText(last->date);
            viewer->rtfEd->setPlainText(lineends::toDisplay(last->body));
        }
    }

    // Status and count.
    const bool newMail = count > 0 && stored > 0;
    state.reportReceived(newMail ? QStringLiteral("新着メール有り。") : QStringLiteral("新着メール無し。"),
                         count < 0 ? count : stored);
    // The viewer, when asked for; an open viewer is brought up to date as well, so that its
    // list holds what the detail fields show.
    const TyakuForm* open = m_ctx.windows.existing<TyakuForm>();
    if (newMail && (state.autoOpenViewer() || (open && open->isVisible())))
        viewerloading::load(m_ctx);
}
