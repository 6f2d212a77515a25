#include "ReceiveProcedure.h"

#include "BlockingCall.h"
#include "AccountFile.h"
#include "IdPassForm.h"
#include "LineEnds.h"
#include "PendingUidls.h"
#include "ProgramPaths.h"
#include "MailRecordStore.h"
#include "ShiftJis.h"
#include "TyakuForm.h"
#include "ViewerLoading.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

bool g_running = false;

using sjis::fromWire;
using sjis::toWire;

// Writes the header and the body as two lines and reads them back line by line, each line
// followed by CR LF: the text the attachment step is given beside the header and the body.
bool writeScratch(const QString& path, const QByteArray& header, const QByteArray& body, QByteArray& joined)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray contents = header + "\r\n" + body + "\r\n";
    if (out.write(contents) != contents.size() || !out.flush())
        return false;
    out.close();
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray all = in.readAll();
    all.replace("\r\n", "\n");
    all.replace('\r', '\n');
    QList<QByteArray> lines = all.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    joined.clear();
    for (const QByteArray& line : lines)
        joined += line + "\r\n";
    return true;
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
    return QStringLiteral("♪♪♪　添付ファイルがありましので、添付フォルダに展開しました。♪♪♪");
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

    if (!state.pop3Server.isEmpty()) {
        // 3. Connect.
        setProgress(QStringLiteral("メールのチェックをしています。"));
        const std::string server = toWire(state.pop3Server);
        const int handle = blockingCall([&] { return mail.MailPop3Connect(server); });
        if (handle == -1) {
            // Said plainly, so that a wrong server name is not taken for an empty mailbox.
            box(QStringLiteral("POP3サーバーに接続できませんでした。\n%1").arg(componentMessage()),
                QStringLiteral("エラー"));
        } else {
            PendingUidls pending(state.programDir);
            // 4, 5. The account, read from its file on every run.
            const QString dir = state.programDir;
            state.userId = accountfile::read(dir, QStringLiteral("NAME"));
            state.password = accountfile::read(dir, QStringLiteral("NAME2"));
            if (state.userId.isEmpty() || state.password.isEmpty()) {
                if (IdPassForm* account = m_ctx.windows.get<IdPassForm>()) {
                    account->IdText->setText(state.userId);
                    account->PassText->setText(state.password);
                    account->show();
                }
            } else {
                // 6. Log in.
                const std::string user = toWire(state.userId);
                const std::string password = toWire(state.password);
                const int apop = state.apop != 0 ? -1 : 0;
                count = blockingCall([&] { return mail.MailPop3Authenticate(handle, user, password, apop); });

                if (count > 0) {
                    // 7. Every waiting message, in server order.
                    QPointer<TyakuForm> viewer = m_ctx.windows.get<TyakuForm>();
                    ReceivedMailStore store(dir);
                    QString attachDir;
                    paths::ensureFolder(dir, paths::kAttachFolder, &attachDir);
                    const QString scratch = QDir(attachDir).filePath(QStringLiteral("0.txt"));

                    for (int m = 1; m <= count; ++m) {
                        setProgress(QStringLiteral("%1 / %2 件受信中").arg(m).arg(count));

                        if (store.count() >= ReceivedMailStore::kMaxRecords) {
                            box(QStringLiteral("受信メールの保存件数が上限の32767件に達したため、残りの%1件のメールは"
                                               "サーバーに残してあります。「メールを見る」画面で不要なメールを削除して"
                                               "から、もう一度受信して下さい。")
                                    .arg(count - m + 1),
                                {}, msgbox::Icon::Exclamation);
                            break;
                        }

                        // One trip to the worker for the fetching calls of this message.
                        // A message stored in an earlier, cut-off session is removed, not stored again.
                        std::string uidlBytes, subject, date, sender, header, body;
                        QString uidl;
                        bool duplicate = false;
                        const int r = blockingCall([&] {
                            if (mail.MailPop3GetUidl(handle, m, uidlBytes) == 0)
                                uidl = QString::fromLatin1(QByteArray::fromStdString(uidlBytes)).trimmed();
                            if (!uidl.isEmpty() && pending.contains(uidl)) {
                                duplicate = true;
                                return mail.MailPop3DeleteMail(handle, m);
                            }
                            // 7.1 - 7.3 Fetch.
                            int result = mail.MailPop3GetMailStatus(handle, m, subject, date, sender, header, 0);
                            if (result >= 0) {
                                mail.MailPop3GetMailSize(handle, m);
                                result = mail.MailPop3GetMail(handle, m, subject, date, sender, header, body, 0, 0);
                            }
                            return result;
                        });
                        if (duplicate)
                            continue;
                        if (r < 0) {
                            // Nothing half-received is stored, and the message stays on the server.
                            box(QStringLiteral("%1件目のメールを受信できませんでした。このメールと残りのメールは"
                                               "サーバーに残してあります。\n%2")
                                    .arg(m)
                                    .arg(componentMessage()),
                                QStringLiteral("エラー"));
                            break;
                        }

                        // 7.4 The attachment mark, from the body as received.
                        const QByteArray rawHeader = TrimNull(QByteArray::fromStdString(header));
                        const QByteArray rawBody = TrimNull(QByteArray::fromStdString(body));
                        const bool attachmentMark = rawBody.contains("attachment");

                        // 7.5 - 7.8 The attachment step, through the scratch file.
                        paths::ensureFolder(dir, paths::kAttachFolder, &attachDir);
                        QByteArray joined;
                        if (!writeScratch(scratch, rawHeader, rawBody, joined)) {
                            box(QStringLiteral("添付ファイルを展開するための作業ファイル「%1」を作れませんでした。"
                                               "添付フォルダに書き込めるか確認して下さい。")
                                    .arg(QDir::toNativeSeparators(scratch)),
                                {}, msgbox::Icon::Exclamation);
                        }
                        // The scratch file has been read back into `joined`: it goes before the
                        // attachments are written, so that an attachment named like it keeps its
                        // name instead of becoming "0(2).txt" beside a file that is then deleted.
                        QFile::remove(scratch);
                        const std::string folder = QFile::encodeName(attachDir + u'/').toStdString();
                        const std::string scratchPath = QFile::encodeName(scratch).toStdString();
                        const std::string scratchText = joined.toStdString();
                        const int a = blockingCall([&] {
                            const int result = mail.MailAttachmentFileFirst(0, subject, date, sender, header, body,
                                                                            folder, scratchPath, scratchText, 0);
                            mail.MailAttachmentFileClose(0);
                            return result;
                        });
                        if (a == -5)
                            box(QStringLiteral("添付ファイルをオープンできません"));
                        else if (a == -6)
                            box(QStringLiteral("分割されたメールが全て揃っていません"));

                        // 7.9, 7.10 Into the viewer's detail fields.
                        if (!viewer)
                            viewer = m_ctx.windows.get<TyakuForm>();
                        viewer->Text7->setText(fromWire(subject));
                        viewer->Text8->setText(fromWire(sender));
                        viewer->Text9->setText(fromWire(date));
                        viewer->rtfEd->setPlainText(lineends::toDisplay(fromWire(body)));
                        if (attachmentMark)
                            viewer->rtfEd->setPlainText(viewer->rtfEd->toPlainText() + u'\n' + attachmentLine());

                        // 7.11 Store it, on the disk, before anything is removed from the server.
                        const MailRecord record = MailRecord::fromTexts(
                            viewer->Text7->text(), viewer->Text8->text(), viewer->Text9->text(),
                            lineends::toStored(viewer->rtfEd->toPlainText()));
                        QString error;
                        const qint64 n = store.append(record, &error);
                        if (n < 0) {
                            box(QStringLiteral("受信したメールを保存できませんでした。このメールと残りのメールは"
                                               "サーバーに残してあります。\n%1")
                                    .arg(error),
                                QStringLiteral("エラー"), msgbox::Icon::Exclamation);
                            break;
                        }
                        state.currentRecordNumber = static_cast<qint16>(n);
                        state.currentMailRecord = record;
                        pending.add(uidl);
                        ++stored;

                        // 7.12 Only now is it removed from the server.
                        blockingCall([&] { return mail.MailPop3DeleteMail(handle, m); });
                    }
                    if (progress.endsWith(QStringLiteral("件受信中")))
                        setProgress(QStringLiteral("%1 件のメールを受信しました。").arg(stored));
                } else if (count < 0) {
                    box(componentMessage(), QStringLiteral("エラー"));
                }
            }
            // 8. End the session; the removals take effect now, so the ids of what was stored
            //    go to the disk first.
            if (!pending.sync())
                box(QStringLiteral("受信の記録「%1」を保存できませんでした。次の受信で同じメールが二重に保存される"
                                   "ことがあります。").arg(QDir::toNativeSeparators(pending.path())),
                    {}, msgbox::Icon::Exclamation);
            const int closed = blockingCall([&] { return mail.MailPop3Close(handle); });
            if (closed == 0)
                pending.clear();
        }
    }

    // 9. Status and count.
    const bool newMail = count > 0 && stored > 0;
    state.reportReceived(newMail ? QStringLiteral("新着メール有り。") : QStringLiteral("新着メール無し。"),
                         count < 0 ? count : stored);
    // 10. The viewer, when asked for; an open viewer is brought up to date as well, so that its
    //     list holds what the detail fields show.
    const TyakuForm* open = m_ctx.windows.existing<TyakuForm>();
    if (newMail && (state.autoOpenViewer() || (open && open->isVisible())))
        viewerloading::load(m_ctx);
}
