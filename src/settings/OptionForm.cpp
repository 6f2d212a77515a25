/*
 * Lets the user edit the SMTP and POP3 server names, the mail address and the APOP switch, all
 * held in the shared application state. Form_Load copies the state into the controls. The OK
 * button copies them back and then writes them to the server file, while Cancel closes without
 * touching the state. Because the state is updated before the file is written, a failed write
 * still leaves the new values in force for the rest of the run, as the warning says.
 */
#include "OptionForm.h"

#include "ServerFile.h"
#include "TwipsGeometry.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using twipsgeometry::place;

OptionForm::OptionForm(AppContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_ctx(context)
{
    setObjectName(QStringLiteral("OptionForm"));
    setWindowTitle(QStringLiteral("サーバー設定"));
    // Builds one caption and its edit box at a given top, in twips. The caption sits 45 twips
    // lower so its text lines up with the box, and setBuddy lets the caption's (&X) key move the
    // focus into the box.
    auto row = [this](const QString& caption, const char* name, int top, QLabel** label, QLineEdit** edit) {
        *label = new QLabel(caption, this);
        place(*label, 240, top + 45, 2175, 255);
        *edit = new QLineEdit(this);
        (*edit)->setObjectName(QString::fromLatin1(name));
        place(*edit, 2460, top, 3495, 315);
        (*label)->setBuddy(*edit);
    };
    row(QStringLiteral("SMTPサーバー名(&S)"), "SmtpText", 240, &Label1, &SmtpText);
    row(QStringLiteral("POP3サーバー名(&P)"), "Pop3Text", 720, &Label2, &Pop3Text);
    row(QStringLiteral("メールアドレス(&M)"), "MailText", 1200, &Label3, &MailText);
    ApopCheck = new QCheckBox(QStringLiteral("APOP を使用する(&A)"), this);
    ApopCheck->setObjectName(QStringLiteral("ApopCheck"));
    place(ApopCheck, 2460, 1680, 3495, 300);
    OkCommand = new QPushButton(QStringLiteral("設定"), this);
    OkCommand->setObjectName(QStringLiteral("OkCommand"));
    OkCommand->setDefault(true);
    place(OkCommand, 2460, 2220, 1575, 420);
    CancelCommand = new QPushButton(QStringLiteral("中止"), this);
    CancelCommand->setObjectName(QStringLiteral("CancelCommand"));
    place(CancelCommand, 4380, 2220, 1575, 420);
    twipsgeometry::setClientSize(this, 6195, 2880);
    connect(OkCommand, &QPushButton::clicked, this, &OptionForm::OkCommand_Click);
    connect(CancelCommand, &QPushButton::clicked, this, &OptionForm::CancelCommand_Click);
}

void OptionForm::Form_Load()
{
    m_ctx.desktop.setTopmost(this);
    SmtpText->setText(m_ctx.state.smtpServer);
    Pop3Text->setText(m_ctx.state.pop3Server);
    MailText->setText(m_ctx.state.mailAddress);
    // Any non-zero value switches APOP on, so the box shows it ticked.
    ApopCheck->setChecked(m_ctx.state.apop != 0);
}

void OptionForm::OkCommand_Click()
{
    m_ctx.state.smtpServer = SmtpText->text();
    m_ctx.state.pop3Server = Pop3Text->text();
    m_ctx.state.mailAddress = MailText->text();
    // Stored as 1 or 0 only, while Form_Load reads any non-zero value as on, so a stored value
    // such as 2 shows ticked and is written back as 1.
    m_ctx.state.apop = ApopCheck->isChecked() ? 1 : 0;

    const ServerSettings settings{m_ctx.state.smtpServer, m_ctx.state.pop3Server, m_ctx.state.mailAddress,
                                  m_ctx.state.apop};
    const QString file = QDir::current().filePath(serverfile::kFileName);
    if (!serverfile::write(file, settings)) {
        m_ctx.desktop.messageBox(this,
                                 QStringLiteral("サーバー設定ファイル「%1」に書き込めませんでした。"
                                                "設定はこのプログラムを終了するまで有効です。")
                                     .arg(QDir::toNativeSeparators(file)),
                                 {}, msgbox::Buttons::Ok, msgbox::Icon::Exclamation);
    }
    // Reached after a failed write as well, so the window closes once the warning is dismissed,
    // with the typed values kept in the state.
    close();
}

void OptionForm::CancelCommand_Click()
{
    close();
}
