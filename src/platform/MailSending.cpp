/*
 * Sends mail through the component and reports failures. deliver converts every field to the wire
 * encoding and makes the blocking call. It either sends one message alone, or sends over a session
 * handle that it opens at the first message and reuses after that. Session holds that handle and
 * closes it when the object goes. SendRun chooses one path for the whole run and shows an error
 * box for each failure; only its first failure tries to keep the message as a draft.
 */
#include "MailSending.h"

#include "AccountFile.h"
#include "AttachmentList.h"
#include "BlockingCall.h"
#include "DraftsStore.h"
#include "LineEnds.h"
#include "ShiftJis.h"

namespace sending {

namespace {

const QString kErrorTitle = QStringLiteral("送信エラー");

// One message through the component: alone (`handle` null) or over the session `*handle`, which
// is opened here at its first message.
Outcome deliver(AppContext& ctx, const Outgoing& mail, int* handle)
{
    // The account typed in the account dialog in this run, else the one kept in the account file.
    ctx.state.useAccountForRun();
    const QString user = ctx.state.userId;
    const QString password = ctx.state.password;
    std::vector<std::string> files;
    for (const QString& path : mail.attachments)
        files.push_back(path.toStdString());
    using sjis::toWire;
    const std::string server = toWire(mail.server), to = toWire(mail.to), from = toWire(mail.from),
                      subject = toWire(mail.subject), body = toWire(lineends::toStored(mail.body)),
                      attachments = attachmentlist::join(files), u = toWire(user),
                      p = toWire(password);
    Outcome outcome;
    std::string error;
    MailService& component = ctx.mail;
    blockingCall([&] {
        component.MailSetSmtpAccount(u, p);
        int r;
        if (!handle) {
            r = component.MailSmtpSendMail(server, to, std::string(), std::string(), from, subject, body,
                                           std::string(), attachments, 0);
        } else {
            // A handle of zero or below means no session is open: a failed open stores its
            // negative result, which becomes this message's result, and the next message tries to
            // open again.
            if (*handle <= 0)
                *handle = component.MailSmtpOpen(server);
            r = *handle > 0 ? component.MailSmtpSessionSend(*handle, to, std::string(), std::string(), from, subject,
                                                            body, std::string(), attachments, 0)
                            : *handle;
        }
        // Only the low 16 bits count, as a signed value: a raw 65535 becomes -1 and so counts as a
        // failure.
        outcome.result = static_cast<qint16>(r);
        if (outcome.result < 0) {
            int size = 8192;
            component.MailGetMessage(0, error, size);
        }
        return 0;
    });
    // The error text is converted from Shift_JIS only after a failure, outside the blocking call.
    if (outcome.failed())
        outcome.errorText = sjis::fromWire(error);
    return outcome;
}

} // namespace

Outcome send(AppContext& ctx, const Outgoing& mail)
{
    return deliver(ctx, mail, nullptr);
}

Outcome Session::send(const Outgoing& mail)
{
    return deliver(m_ctx, mail, &m_handle);
}

Session::~Session()
{
    // Only an opened session is closed; a handle of zero or below was never opened.
    if (m_handle > 0) {
        MailService& component = m_ctx.mail;
        const int handle = m_handle;
        blockingCall([&component, handle] { return component.MailSmtpClose(handle); });
    }
}

QString keepUnsent(AppContext& ctx, const Outgoing& mail, bool* kept)
{
    DraftsStore drafts(ctx.state.programDir);
    QString error;
    // A result above zero from append counts as kept.
    const bool ok = drafts.append({mail.to, mail.subject, lineends::toStored(mail.body), mail.attachments}, &error) > 0;
    if (kept)
        *kept = ok;
    if (ok)
        return QStringLiteral("送信できなかったメールは、添付ファイルの指定も含めて下書きに保存しました。"
                              "この画面から送り直すことも、「下書き」の「呼出」から呼び出すこともできます。");
    return QStringLiteral("送信できなかったメールを下書きに保存することもできませんでした。") + error;
}

SendRun::SendRun(AppContext& ctx, QWidget* window, bool oneSession)
    : m_ctx(ctx)
    , m_window(window)
{
    if (oneSession)
        m_session.emplace(ctx);
}

bool SendRun::send(const Outgoing& mail)
{
    // With a session, every message of the run goes over the connection opened at the first
    // message.
    const Outcome outcome = m_session ? m_session->send(mail) : sending::send(m_ctx, mail);
    if (!outcome.failed())
        return true;
    report(outcome.errorText, mail);
    return false;
}

void SendRun::reportUnsent(const QString& reason, const Outgoing& mail)
{
    report(reason, mail);
}

void SendRun::report(const QString& reason, const Outgoing& mail)
{
    m_failed = true;
    QString text = reason;
    // Only the run's first failure tries to keep its message as a draft, so later boxes show just
    // their reason.
    if (!m_keepingTried) {
        m_keepingTried = true;
        text += QStringLiteral("\r\n\r\n") + keepUnsent(m_ctx, mail, &m_kept);
    }
    m_ctx.desktop.messageBox(m_window, text, kErrorTitle);
}

} // namespace sending
