#include "IdPassForm.h"

#include "AccountFile.h"
#include "ProfileFile.h"
#include "ProgramPaths.h"
#include "SettingsPaths.h"
#include "TwipsGeometry.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using twipsgeometry::place;

namespace {

// Blanks at either end of a value, or quotes around it, would be taken off when the file is
// read; such a value is written inside double quotes so that it reads back exactly as typed.
QString protectedValue(const QString& value)
{
    if (value.isEmpty())
        return value;
    const QChar first = value.front();
    const QChar last = value.back();
    const bool blankEnds = first.isSpace() || last.isSpace();
    const bool quoted = value.size() >= 2 && (first == u'"' || first == u'\'') && last == first;
    return blankEnds || quoted ? u'"' + value + u'"' : value;
}

} // namespace

IdPassForm::IdPassForm(AppContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_ctx(context)
{
    setObjectName(QStringLiteral("IdPassForm"));
    setWindowTitle(QStringLiteral("ID,PASS"));
    Label1 = new QLabel(QStringLiteral("ID"), this);
    place(Label1, 240, 300, 1095, 255);
    IdText = new QLineEdit(this);
    IdText->setObjectName(QStringLiteral("IdText"));
    place(IdText, 1320, 240, 3135, 315);
    Label2 = new QLabel(QStringLiteral("Password"), this);
    place(Label2, 240, 780, 1095, 255);
    PassText = new QLineEdit(this);
    PassText->setObjectName(QStringLiteral("PassText"));
    PassText->setEchoMode(QLineEdit::Password);
    PassText->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // shown as "*"
    place(PassText, 1320, 720, 3135, 315);
    Label1->setBuddy(IdText);
    Label2->setBuddy(PassText);
    Check1 = new QCheckBox(QStringLiteral("IDパスワードを保存する"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    place(Check1, 1320, 1200, 3135, 300);
    OKCommand = new QPushButton(QStringLiteral("OK"), this);
    OKCommand->setObjectName(QStringLiteral("OKCommand"));
    OKCommand->setDefault(true);
    place(OKCommand, 1320, 1680, 1455, 375);
    CancelCommand = new QPushButton(QStringLiteral("Cancel"), this);
    CancelCommand->setObjectName(QStringLiteral("CancelCommand"));
    place(CancelCommand, 3000, 1680, 1455, 375);
    twipsgeometry::setClientSize(this, 4695, 2295);
    connect(OKCommand, &QPushButton::clicked, this, &IdPassForm::OKCommand_Click);
    connect(CancelCommand, &QPushButton::clicked, this, &IdPassForm::CancelCommand_Click);
    connect(IdText, &QLineEdit::returnPressed, this, &IdPassForm::OKCommand_Click);
    connect(PassText, &QLineEdit::returnPressed, this, &IdPassForm::OKCommand_Click);
}

void IdPassForm::Form_Load()
{
    const QString dir = m_ctx.state.programDir;
    // The account of this run: what was confirmed here earlier in the run (saved or not),
    // else what the file keeps.
    const AppState& state = m_ctx.state;
    IdText->setText(state.accountConfirmed ? state.userId : accountfile::read(dir, QStringLiteral("NAME")));
    PassText->setText(state.accountConfirmed ? state.password : accountfile::read(dir, QStringLiteral("NAME2")));
    // The box shows whether the account is kept in the file, so that confirming the dialog
    // without touching it keeps it there, and clearing it is the user's own choice.
    Check1->setChecked(accountfile::read(dir, QStringLiteral("NAME3")).trimmed() == QStringLiteral("1"));
}

void IdPassForm::OKCommand_Click()
{
    const QString dir = m_ctx.state.programDir;
    paths::ensureFolder(dir, paths::kDataFolder);
    const QString file = settingspaths::idPassFile(dir);
    const QString section = settingspaths::kSection;
    // Saved: ID, password and the switch together. Not saved: the ID and password leave the
    // file (every copy of them), so that nothing the user chose not to keep stays on the disk.
    const bool save = Check1->isChecked();
    const QList<ProfileEntry> entries = save
        ? QList<ProfileEntry>{{QStringLiteral("NAME"), protectedValue(IdText->text())},
                              {QStringLiteral("NAME2"), protectedValue(PassText->text())},
                              {QStringLiteral("NAME3"), QStringLiteral("1")}}
        : QList<ProfileEntry>{{QStringLiteral("NAME"), std::nullopt},
                              {QStringLiteral("NAME2"), std::nullopt},
                              {QStringLiteral("NAME3"), QStringLiteral("0")}};
    // What was typed is used for the rest of this run, saved or not.
    m_ctx.state.userId = IdText->text();
    m_ctx.state.password = PassText->text();
    m_ctx.state.accountConfirmed = true;
    if (!writeProfileValues(section, entries, file, true)) {
        // A file that is there but cannot be read is left as it is (its other settings are
        // unknown): that is said as such, not as a full or write-protected folder.
        const bool unreadable = !profileReadable(file) && !QFileInfo(file).isDir();
        const QString text = unreadable
            ? QStringLiteral("ID・パスワードの設定ファイル「%1」を読み込めないため、書き換えませんでした。"
                             "ファイルの読み取り権限と、リンク先があるかを確認して下さい。")
            : QStringLiteral("ID・パスワードの設定ファイル「%1」に書き込めませんでした。"
                             "データフォルダに書き込めるか確認して下さい。");
        m_ctx.desktop.messageBox(this, text.arg(QDir::toNativeSeparators(file)), {}, msgbox::Buttons::Ok,
                                 msgbox::Icon::Exclamation);
        return;
    }
    close();
}

void IdPassForm::CancelCommand_Click()
{
    close();
}

void IdPassForm::askForAccount()
{
    IdText->setText(m_ctx.state.userId);
    PassText->setText(m_ctx.state.password);
    show();
}
