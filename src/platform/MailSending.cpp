#include "MailSending.h"

#include "AccountFile.h"
#include "BlockingCall.h"
#include "DraftsStore.h"
#include "LineEnds.h"
#include "ShiftJis.h"

namespace sending {

namespace {

const QString kErrorTitle = QStringLiteral("送信エラー");

// Keeps a message that could not be sent in the drafts store; the line the error box adds
// about it (success or failure of the keeping).
QString keepUnsent(AppContext& ctx, const Outgoing& mail)
{
    DraftsStore drafts(ctx.state.programDir);
    QString error;
    if (drafts.append(mail.subject, mail.to, lineends::toStored(mail.body), &error) > 0)
        return QStringLiteral("送信できなかったメールは下書きに保存しました。「下書き」の「呼出」から呼び出せます。");
    return QStringLiteral("送信できなかったメールを下書きに保存することもできませんでした。") + error;
}

} // namespace

Outcome send(AppContext& ctx, const Outgoing& mail)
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
    const std::string server = toWire(mail.server), to = toWire(mail.to), from = toWire(mail.from),
                      subject = toWire(mail.subject), body = toWire(lineends::toStored(mail.body)),
                      attachments = mail.attachments.toUtf8().toStdString(), u = toWire(user),
                      p = toWire(password);
    Outcome outcome;
    std::string error;
    MailService& component = ctx.mail;
    blockingCall([&] {
        component.MailSetSmtpAccount(u, p);
        const int r = component.MailSmtpSendMail(server, to, std::string(), std::string(), from, subject, body,
                                                 std::string(), attachments, 0);
        outcome.result = static_cast<qint16>(r);
        if (outcome.result < 0) {
            int size = 8192;
            component.MailGetMessage(0, error, size);
        }
        return 0;
    });
    if (outcome.failed())
        outcome.errorText = sjis::fromWire(error);
    return outcome;
}

SendRun::SendRun(AppContext& ctx, QWidget* window)
    : m_ctx(ctx)
    , m_window(window)
{
}

bool SendRun::send(const Outgoing& mail)
{
    const Outcome outcome = sending::send(m_ctx, mail);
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
    if (!m_keepingTried) {
        m_keepingTried = true;
        text += QStringLiteral("\r\n\r\n") + keepUnsent(m_ctx, mail);
    }
    m_ctx.desktop.messageBox(m_window, text, kErrorTitle);
}

} // namespace sending
