#include "MailSending.h"

#include "DraftsStore.h"
#include "AccountFile.h"
#include "AttachmentList.h"
#include "ShiftJis.h"

#include "BlockingCall.h"
#include "LineEnds.h"

namespace sending {

Outcome send(AppContext& ctx, const Outgoing& mail)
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

QString keepUnsent(AppContext& ctx, const Outgoing& mail, bool* kept)
{
    DraftsStore drafts(ctx.state.programDir);
    QString error;
    const bool ok = drafts.append({mail.to, mail.subject, lineends::toStored(mail.body), mail.attachments}, &error) > 0;
    if (kept)
        *kept = ok;
    if (ok)
        return QStringLiteral("送信できなかったメールは、添付ファイルの指定も含めて下書きに保存しました。"
                              "この画面から送り直すことも、「下書き」の「呼出」から呼び出すこともできます。");
    return QStringLiteral("送信できなかったメールを下書きに保存することもできませんでした。") + error;
}

} // namespace sending
