#include "MailSending.h"

#include "DraftsStore.h"
#include "IdPassForm.h"
#include "ShiftJis.h"

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <thread>

namespace sending {
namespace {

std::string cp932(const QString& text)
{
    return sjis::fromUnicode(text).toStdString();
}

// While a message is on its way no window may close: the window that sends is still inside
// its handler, and closing the main window would end every window at once.
class CloseBlocker : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        return false;
    }
};

// Runs work on a thread of its own while this thread's event loop repaints the windows. User
// input is held back until the work has ended, so nothing can be clicked in between.
template <class F>
void runWhilePainting(F work)
{
    CloseBlocker blocker;
    qApp->installEventFilter(&blocker);
    QEventLoop loop;
    std::thread worker([&] {
        work();
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    QApplication::setOverrideCursor(Qt::WaitCursor);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    qApp->removeEventFilter(&blocker);
    QApplication::restoreOverrideCursor();
}

} // namespace

QString withCrLf(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    t.replace(QChar(0x2029), u'\n');
    t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return t;
}

Outcome send(AppContext& ctx, const Outgoing& mail)
{
    // The account of the settings; when the account dialog has not been used in this run, the
    // one kept in the account file.
    QString user = ctx.state.userId;
    QString password = ctx.state.password;
    if (user.isEmpty()) {
        user = IdPassForm::readAccountValue(ctx.state.programDir, QStringLiteral("NAME"));
        password = IdPassForm::readAccountValue(ctx.state.programDir, QStringLiteral("NAME2"));
    }
    const std::string server = cp932(mail.server), to = cp932(mail.to), from = cp932(mail.from),
                      subject = cp932(mail.subject), body = cp932(withCrLf(mail.body)),
                      attachments = mail.attachments.toUtf8().toStdString(), u = cp932(user),
                      p = cp932(password);
    Outcome outcome;
    std::string error;
    MailService& component = ctx.mail;
    runWhilePainting([&] {
        component.MailSetSmtpAccount(u, p);
        const int r = component.MailSmtpSendMail(server, to, std::string(), std::string(), from, subject, body,
                                                 std::string(), attachments, 0);
        outcome.result = static_cast<qint16>(r);
        if (outcome.result < 0) {
            int size = 8192;
            component.MailGetMessage(0, error, size);
        }
    });
    if (outcome.failed())
        outcome.errorText = TrimNull(sjis::toUnicode(QByteArray::fromStdString(error)));
    return outcome;
}

QString keepUnsent(AppContext& ctx, const QString& subject, const QString& to, const QString& body)
{
    DraftsStore drafts(ctx.state.programDir);
    QString error;
    if (drafts.append(subject, to, withCrLf(body), &error) > 0)
        return QStringLiteral("送信できなかったメールは下書きに保存しました。「下書き」の「呼出」から呼び出せます。");
    return QStringLiteral("送信できなかったメールを下書きに保存することもできませんでした。") + error;
}

} // namespace sending
