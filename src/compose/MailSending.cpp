/*
 * Hands a message to the mail component, either alone or over a Session that opens its connection
 * at the first message and closes it when the object is destroyed. Texts go across in Shift_JIS
 * and the component's failure text comes back the same way; keepUnsent stores a message that could
 * not be sent among the drafts.
 */
#include "MailSending.h"

#include "DraftsStore.h"
#include "AccountFile.h"
#include "ShiftJis.h"

#include "BlockingCall.h"
#include "LineEnds.h"

namespace sending {

namespace {

// One message through the component: alone (`handle` null) or over the session `*handle`, which
// is opened here at its first message.
Outcome deliver(AppContext& ctx, const Outgoing& mail, int* handle)
{
    // The account of the settings; when the account dialog has not been used in this run, the
    // one kept in the account file.
    QString user = ctx.state.userId;
    QString password = ctx.state.password;
    if (user.isEmpty()) {
        user = accountfile::read(ctx.state.programDir, QStringLiteral("NAME"));
        password = accountfile::read(ctx.state.programDir, QStringLiteral("NAME2"));
    }
    using sjis::toWire;
    // Attachment paths go across as UTF-8 rather than through toWire, and the body is given the
    // stored line ends before it is converted.
    const std::string server = toWire(mail.server), to = toWire(mail.to), from = toWire(mail.from),
                      subject = toWire(mail.subject), body = toWire(lineends::toStored(mail.body)),
                      attachments = mail.attachments.toUtf8().toStdString(), u = toWire(user),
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
            // A handle of zero or less means no session is open yet. A failed open leaves the
            // handle non-positive, so the next message tries to open it again, and the failed
            // value becomes this message's result.
            if (*handle <= 0)
                *handle = component.MailSmtpOpen(server);
            r = *handle > 0 ? component.MailSmtpSessionSend(*handle, to, std::string(), std::string(), from, subject,
                                                            body, std::string(), attachments, 0)
                            : *handle;
        }
        // Cutting the result to 16 bits can change its sign: 65535 becomes -1 and counts as a
        // failure.
        outcome.result = static_cast<qint16>(r);
        if (outcome.result < 0) {
            int size = 8192;
            component.MailGetMessage(0, error, size);
        }
        return 0;
    });
    // The component's message is fetched and converted only for a failed result; a success leaves
    // errorText empty.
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

// Only a session whose open succeeded is closed. The handle is copied into the lambda, so the call
// does not read the member while the object is being destroyed.
Session::~Session()
{
    if (m_handle > 0) {
        MailService& component = m_ctx.mail;
        const int handle = m_handle;
        blockingCall([&component, handle] { return component.MailSmtpClose(handle); });
    }
}

QString keepUnsent(AppContext& ctx, const QString& subject, const QString& to, const QString& body)
{
    DraftsStore drafts(ctx.state.programDir);
    QString error;
    // A positive result from append counts as kept. Otherwise the store's error text is added
    // after the line saying the message could not be kept either.
    if (drafts.append(subject, to, lineends::toStored(body), &error) > 0)
        return QStringLiteral("送信できなかったメールは下書きに保存しました。「下書き」の「呼出」から呼び出せます。");
    return QStringLiteral("送信できなかったメールを下書きに保存することもできませんでした。") + error;
}

} // namespace sending
