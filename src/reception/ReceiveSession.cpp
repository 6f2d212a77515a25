#include "ReceiveSession.h"

#include "AccountFile.h"
#include "MailService.h"
#include "ProgramPaths.h"
#include "ShiftJis.h"
#include "StoreClaim.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <string_view>
#include <type_traits>
#include <utility>

namespace {

using sjis::fromWire;
using sjis::toWire;

// A session that broke off (a time-out, a cut connection) is opened again this often per run
// to go on with the messages after the one that failed.
constexpr int kReconnects = 3;

// A run gives up after this many messages in a row could not be received: a server that
// refuses every message (or claims billions of them) cannot keep it going for ever.
constexpr int kMaxFailuresInARow = 100;

// The messages left on the server that the closing notice names one by one; the rest are counted.
constexpr int kLeftNamed = 10;

const QString kError = QStringLiteral("エラー");

QString oneLine(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return text.trimmed();
}

} // namespace

ReceiveSession::ReceiveSession(MailService& mail, Settings settings, Hooks hooks)
    : m_mail(mail)
    , m_settings(std::move(settings))
    , m_hooks(std::move(hooks))
    , m_store(m_settings.programDir)
{
}

template <class F>
auto ReceiveSession::longStep(F&& f)
{
    std::invoke_result_t<F> result{};
    if (m_hooks.runLong)
        m_hooks.runLong([&] { result = f(); });
    else
        result = f();
    return result;
}

ReceiveReport ReceiveSession::run()
{
    if (m_settings.pop3Server.isEmpty()) {
        m_report.stop = ReceiveReport::Stop::NoServer;
        return std::move(m_report);
    }
    // An import of mail files writes the store meanwhile: the receive waits for another time.
    const StoreClaim claim;
    if (!claim.held()) {
        m_report.stop = ReceiveReport::Stop::StoreBusy;
        setProgress(QStringLiteral("メールの取り込み中のため、受信しませんでした。"));
        return std::move(m_report);
    }
    setProgress(QStringLiteral("メールのチェックをしています。"));
    if (!connect())
        return std::move(m_report);
    readAccount();
    if (m_user.empty() || m_password.empty())
        m_report.stop = ReceiveReport::Stop::NoAccount;
    else if (logIn())
        receiveAll();
    endSession();
    m_report.keptOnServer = m_keepOnServer;
    return std::move(m_report);
}

bool ReceiveSession::connect()
{
    m_server = toWire(m_settings.pop3Server);
    m_handle = longStep([this] { return m_mail.MailPop3Connect(m_server); });
    if (m_handle != -1)
        return true;
    // Said plainly, so that a wrong server name is not taken for an empty mailbox.
    notify(QStringLiteral("POP3サーバーに接続できませんでした。\n%1").arg(componentMessage()), kError);
    m_report.stop = ReceiveReport::Stop::NotConnected;
    return false;
}

// The account the user confirmed in this run, else the one read from its file on every run.
void ReceiveSession::readAccount()
{
    m_report.accountRead = true;
    if (m_settings.account) {
        m_report.userId = m_settings.account->first;
        m_report.password = m_settings.account->second;
    } else {
        m_report.userId = accountfile::read(m_settings.programDir, QStringLiteral("NAME"));
        m_report.password = accountfile::read(m_settings.programDir, QStringLiteral("NAME2"));
    }
    m_user = toWire(m_report.userId);
    m_password = toWire(m_report.password);
}

// Logs in and puts right what an earlier run left unfinished before anything new; true when
// messages are waiting and the journal is ready for them.
bool ReceiveSession::logIn()
{
    const int apop = m_settings.apop ? -1 : 0;
    int count = longStep([this, apop] { return m_mail.MailPop3Authenticate(m_handle, m_user, m_password, apop); });
    if (count < 0) {
        m_report.waiting = count;
        m_report.stop = ReceiveReport::Stop::LoginFailed;
        notify(componentMessage(), kError);
        return false;
    }
    m_journal.emplace(m_settings.programDir);
    QString error;
    if (!m_journal->recover(&error) || (count > 0 && !m_journal->begin(m_store.count(), &error))) {
        notify(QStringLiteral("受信の記録を保存できないため、受信を中止しました。メールはサーバーに"
                              "残してあります。\n%1")
                   .arg(error),
               kError, true);
        m_keepOnServer = true;
        m_report.stop = ReceiveReport::Stop::JournalFailed;
        count = 0;
    }
    if (count > 0) {
        // In step with the store as the journal left it, before this run appends to it. An
        // index that cannot be read leaves this run's files unlisted, nothing more.
        m_index.emplace(m_settings.programDir);
        if (!m_index->load())
            m_index.reset();
    }
    m_report.waiting = count;
    return count > 0;
}

// Every waiting message, in server order. They are fetched, their attachments expanded, their
// records stored and their removal noted in one long step, many in one go; the step comes back
// for the notices, each told at its point of the run.
void ReceiveSession::receiveAll()
{
    paths::ensureFolder(m_settings.programDir, paths::kAttachFolder, &m_attachDir);
    m_attachFlush.emplace(m_attachDir);
    for (;;) {
        const Pause pause = longStep([this] { return fetchAndStore(); });
        if (pause == Pause::NoticesBeforeStoring) {
            tellBeforeStoring(*m_pending);
            continue; // the step goes on with storing it
        }
        if (pause == Pause::StoreFull) {
            m_report.stop = ReceiveReport::Stop::StoreFull;
            notify(QStringLiteral("受信メールの保存件数が上限の32767件に達したため、残りの%1件のメールは"
                                  "サーバーに残してあります。「メールを見る」画面で不要なメールを削除して"
                                  "から、もう一度受信して下さい。")
                       .arg(m_report.waiting - m_next + 1),
                   {}, true);
        } else if (pause == Pause::StoreFailed) {
            m_report.stop = ReceiveReport::Stop::StoreFailed;
            notify(QStringLiteral("受信したメールを保存できませんでした。このメールと残りのメールは"
                                  "サーバーに残してあります。\n%1")
                       .arg(m_storeError),
                   kError, true);
        } else if (pause == Pause::Stopped) {
            m_report.stop = m_failuresInARow >= kMaxFailuresInARow ? ReceiveReport::Stop::TooManyFailures
                                                                   : ReceiveReport::Stop::ConnectionLost;
        } else if (pause == Pause::StoppedByUser) {
            m_report.stop = ReceiveReport::Stop::ByUser;
        }
        break;
    }
    if (m_progress.endsWith(QStringLiteral("件受信中")))
        setProgress(QStringLiteral("%1 件のメールを受信しました。").arg(m_report.stored));
    if (m_report.stop == ReceiveReport::Stop::ByUser)
        notify(QStringLiteral("受信を中止しました。%1 件のメールを受信しました。"
                              "残りのメールはサーバーに残してあります。")
                   .arg(m_report.stored));
    tellLeftOnServer(m_stoppedBecause);
}

ReceiveSession::Pause ReceiveSession::fetchAndStore()
{
    // The progress line, at most every 50 ms: each change wakes the interface thread.
    QElapsedTimer sinceProgress;
    const int count = m_report.waiting;
    for (; m_next <= count; ++m_next) {
        const int m = m_next;
        if (!sinceProgress.isValid() || sinceProgress.elapsed() >= 50 || m == count) {
            sinceProgress.start();
            setProgress(QStringLiteral("%1 / %2 件受信中").arg(m).arg(count));
        }
        if (!m_pending) {
            // Asked to stop: between two messages, so the one before is stored whole and this
            // one stays whole on the server; what was stored is removed from it as usual.
            if (m_hooks.stopRequested && m_hooks.stopRequested())
                return Pause::StoppedByUser;
            if (m_store.count() >= ReceivedMailStore::kMaxRecords)
                return Pause::StoreFull;
            const Fetch fetched = fetch(m);
            if (fetched == Fetch::Lost)
                return Pause::Stopped;
            if (fetched == Fetch::Passed)
                continue;
            if (m_pending->message.attachments == -6)
                return Pause::NoticesBeforeStoring;
        }
        if (!storePending(m))
            return Pause::StoreFailed;
    }
    return Pause::Finished;
}

// Fetches message `number` and expands its attachments into m_pending. A message stored by an
// earlier session is only noted for removal; one the server does not give is left on it.
ReceiveSession::Fetch ReceiveSession::fetch(int number)
{
    paths::ensureFolder(m_settings.programDir, paths::kAttachFolder, &m_attachDir);
    Fetched f;
    f.uid = uidOf(number);
    if (alreadyStored(f.uid)) {
        m_matched.insert(f.uid);
        m_toRemove.insert(number, f.uid);
        return Fetch::Passed;
    }
    f.size = m_mail.MailPop3GetMailSize(m_handle, number);
    IncomingMessage& m = f.message;
    if (m_mail.MailPop3GetMail(m_handle, number, m.subject, m.date, m.sender, m.header, m.body, 0, 0) < 0) {
        // Left on the server; the run goes on with the next message.
        leaveOnServer(number, f.size, oneLine(componentMessage()));
        if (++m_failuresInARow >= kMaxFailuresInARow) {
            m_stoppedBecause = QStringLiteral("%1通続けて受信できなかったため、受信を中止しました。"
                                              "%2件目より後のメールもサーバーに残してあります。")
                                   .arg(kMaxFailuresInARow)
                                   .arg(number);
            return Fetch::Lost;
        }
        if (m_mail.MailPop3Connected(m_handle) == 1 || reconnect(number))
            return Fetch::Passed;
        return Fetch::Lost;
    }
    m.expand(m_mail, m_attachDir);
    if (m.attachments == -5) {
        // An attachment could not be written: the message stays on the server, whole, to be
        // received again once the folder can take it; the run goes on with the others.
        leaveOnServer(number, f.size, oneLine(componentMessage()));
        return Fetch::Passed;
    }
    if (m.attachments == 1 || m.attachments == -6)
        m_filesWritten = true;
    m_pending = std::move(f);
    return Fetch::Got;
}

// The session broke off at message `failed`: a new one goes on after it. The removals of the
// old one never took effect, so the messages this run stored are noted for removal again.
bool ReceiveSession::reconnect(int failed)
{
    m_mail.MailPop3Abort(m_handle);
    m_handle = -1;
    if (m_reconnects++ < kReconnects) {
        m_handle = m_mail.MailPop3Connect(m_server);
        if (m_handle != -1) {
            const int n = m_mail.MailPop3Authenticate(m_handle, m_user, m_password, m_settings.apop ? -1 : 0);
            if (n >= 0) {
                m_toRemove.clear();
                m_matched.clear();
                for (int k = 1; k < failed && k <= n; ++k) {
                    const QString id = uidOf(k);
                    // The message stored under this number, or one an earlier run stored.
                    const auto here = m_storedHere.constFind(k);
                    if (here != m_storedHere.cend() ? *here == id : alreadyStored(id)) {
                        if (here == m_storedHere.cend())
                            m_matched.insert(id);
                        m_toRemove.insert(k, id);
                    }
                }
                return true;
            }
            m_mail.MailPop3Abort(m_handle);
            m_handle = -1;
        }
    }
    m_stoppedBecause = QStringLiteral("受信サーバーとの接続が切れ、つなぎ直せなかったため、"
                                      "%1件目より後のメールもサーバーに残してあります。")
                           .arg(failed);
    return false;
}

// The record of the pending message, appended to the store; the message is removed from the
// server with the others once all are stored. The store reaches the disk once, before QUIT.
// False when the store could not take it.
bool ReceiveSession::storePending(int number)
{
    Fetched f = std::move(*m_pending);
    m_pending.reset();
    IncomingMessage& m = f.message;
    ReceivedRecord record = ReceivedRecord::build(m.subject, m.sender, m.date, m.body, m.attachmentMark, m_attachDir);
    m.body = std::string();
    if (!record.wholeTextFile.isEmpty())
        m_filesWritten = true;
    if (!record.ok()) {
        leaveOnServer(number, f.size, oneLine(record.error));
        return true;
    }
    // The files are noted before the record is appended, under the number it will get (a last
    // record cut short is completed first): a crash right after the append, which the journal
    // may keep, then finds its line. A line whose record never came is never shown.
    const qint64 expected = (std::max<qint64>(records::fileSize(m_store.path()), 0) + MailRecord::kLength - 1)
            / MailRecord::kLength + 1;
    noteFiles(expected, record, m);
    const qint64 n = m_store.append(record.record, &m_storeError, records::Flush::Later);
    if (n < 0)
        return false;
    if (n != expected)
        noteFiles(n, record, m);
    m_journal->stored(n, record.record.bytes(), f.uid);
    m_toRemove.insert(number, f.uid);
    m_report.last = std::move(record);
    m_report.lastNumber = n;
    m_storedHere.insert(number, f.uid);
    m_failuresInARow = 0;
    ++m_report.stored;
    return true;
}

// The files record n brought, for the index: its attachments as the attachment step named
// them, and the file of its whole text when that did not fit.
void ReceiveSession::noteFiles(qint64 n, const ReceivedRecord& record, const IncomingMessage& message)
{
    if (!m_index || (message.files.empty() && record.wholeTextFile.isEmpty()))
        return;
    m_index->add(n, record.record, message.indexedFiles(m_attachDir, record.wholeTextFile));
    m_indexChanged = true;
}

void ReceiveSession::tellBeforeStoring(const Fetched& f)
{
    if (f.message.attachments == -6)
        notify(QStringLiteral("分割されたメールが全て揃っていません"));
}

// The messages left on the server, said once at the end of the run.
void ReceiveSession::tellLeftOnServer(const QString& stoppedBecause)
{
    if (m_report.left.isEmpty() && stoppedBecause.isEmpty())
        return;
    QString text = QStringLiteral("次のメールは受信できなかったため、サーバーに残してあります。");
    for (const ReceiveReport::Left& s : std::as_const(m_report.left)) {
        text += QStringLiteral("\n・%1件目のメール").arg(s.number);
        if (s.size >= 0)
            text += QStringLiteral("（%1バイト）").arg(s.size);
        text += QStringLiteral("：") + s.reason;
    }
    if (m_leftCount > m_report.left.size())
        text += QStringLiteral("\n・ほか%1通（受信できなかったメールは全部で%2通です）")
                    .arg(m_leftCount - m_report.left.size())
                    .arg(m_leftCount);
    if (!stoppedBecause.isEmpty())
        text += u'\n' + stoppedBecause;
    notify(text, kError, true);
}

// Ends the session. The removals take effect at QUIT, so what was stored goes to the disk
// first; when it cannot, the session ends without QUIT and the server keeps everything.
void ReceiveSession::endSession()
{
    if (m_handle == -1)
        return;
    // Removals the server refuses leave those messages on it: the journal keeps them as stored,
    // so the next receive removes them without storing them again.
    QSet<QString> stillOnServer;
    if (!m_keepOnServer && !m_toRemove.empty()) {
        const QList<int> numbers = m_toRemove.keys();
        std::vector<int> refused;
        longStep([&] { return m_mail.MailPop3DeleteMails(m_handle, {numbers.begin(), numbers.end()}, refused); });
        for (int n : refused)
            stillOnServer.insert(m_toRemove.value(n));
    }
    QString error;
    // The files this run wrote beside the store (attachments, kept parts of split messages,
    // long texts) reach the disk together, once, before the store and QUIT.
    if (m_filesWritten && !m_keepOnServer && !m_attachFlush->flush()) {
        notify(QStringLiteral("受信したメールの添付ファイルをディスクに書き込めなかったため、サーバーのメールは"
                              "削除せずに残してあります。\n%1")
                   .arg(records::cannotWriteText(m_attachDir)),
               kError, true);
        m_keepOnServer = true;
    }
    // The index of which files each message brought goes with the store. Its lines are only
    // believed for the records they were written for, so it is written before them, and also
    // when the server keeps its mail (the journal may keep the records).
    if (m_indexChanged && !m_index->save(&error) && !m_keepOnServer) {
        notify(QStringLiteral("受信したメールの添付ファイルの一覧をディスクに書き込めなかったため、サーバーの"
                              "メールは削除せずに残してあります。\n%1")
                   .arg(error),
               kError, true);
        m_keepOnServer = true;
    }
    if (m_journal && !m_keepOnServer && !m_journal->commit(&error)) {
        notify(QStringLiteral("受信したメールをディスクに書き込めなかったため、サーバーのメールは削除せずに"
                              "残してあります。\n%1")
                   .arg(error),
               kError, true);
        m_keepOnServer = true;
    }
    if (m_keepOnServer) {
        longStep([this] { return m_mail.MailPop3Abort(m_handle); });
    } else {
        const int closed = longStep([this] { return m_mail.MailPop3Close(m_handle); });
        if (closed == 0 && m_journal)
            m_journal->finish(stillOnServer);
    }
    m_handle = -1;
}

QString ReceiveSession::uidOf(int number)
{
    std::string bytes;
    if (m_mail.MailPop3GetUidl(m_handle, number, bytes) != 0)
        return {};
    return QString::fromLatin1(QByteArray::fromStdString(bytes)).trimmed();
}

bool ReceiveSession::alreadyStored(const QString& uid) const
{
    // An earlier run's id vouches for one message of this session only.
    return !uid.isEmpty() && m_journal->isStored(uid) && !m_matched.contains(uid);
}

void ReceiveSession::leaveOnServer(int number, long size, const QString& reason)
{
    if (m_leftCount++ < kLeftNamed)
        m_report.left.append({number, size, reason});
}

QString ReceiveSession::componentMessage()
{
    std::string text;
    int size = 8192;
    m_mail.MailGetMessage(0, text, size);
    return fromWire(text);
}

void ReceiveSession::setProgress(const QString& text)
{
    m_progress = text;
    if (m_hooks.progress)
        m_hooks.progress(text);
}

void ReceiveSession::notify(const QString& text, const QString& title, bool warning)
{
    if (m_hooks.notify)
        m_hooks.notify({text, title, warning});
}
