/*
 * Shows the settings launcher and the automatic mail check controls. The two buttons only emit
 * requests through the window registry, leaving it to the listeners to open the account and server
 * dialogs. The check box and the spin box both lead to applyAutoCheck, which puts the on/minutes
 * pair into the shared state and writes it to the auto-check file. Form_Load fills the controls
 * with their signals blocked, so showing the window neither saves nor reapplies the setting.
 */
#include "SetForm.h"

#include "AutoCheckFile.h"

#include "IdPassForm.h"
#include "OptionForm.h"
#include "TwipsGeometry.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

SetForm::SetForm(AppContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_ctx(context)
{
    setObjectName(QStringLiteral("SetForm"));
    setWindowTitle(QStringLiteral("設定"));
    Command1 = new QPushButton(QStringLiteral("ID/PASS"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    twipsgeometry::place(Command1, 240, 360, 1575, 495);
    Command2 = new QPushButton(QStringLiteral("POPサーバー"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    twipsgeometry::place(Command2, 1980, 360, 1575, 495);
    // The automatic mail check, in a row of its own under the two buttons.
    AutoCheck = new QCheckBox(QStringLiteral("新着メールを自動で確認する"), this);
    AutoCheck->setObjectName(QStringLiteral("AutoCheck"));
    twipsgeometry::place(AutoCheck, 240, 1080, 3315, 300);
    MinutesSpin = new QSpinBox(this);
    MinutesSpin->setObjectName(QStringLiteral("MinutesSpin"));
    // The range comes from AutoCheckSetting, so when Form_Load sets a stored value outside it, the
    // spin box clamps it to the nearest end.
    MinutesSpin->setRange(AutoCheckSetting::kMinMinutes, AutoCheckSetting::kMaxMinutes);
    // Typed digits count once the entry is done (Enter, or leaving the box), not at each digit.
    MinutesSpin->setKeyboardTracking(false);
    MinutesSpin->setAlignment(Qt::AlignRight);
    twipsgeometry::place(MinutesSpin, 540, 1440, 900, 345);
    MinutesLabel = new QLabel(QStringLiteral("分ごと"), this);
    MinutesLabel->setObjectName(QStringLiteral("MinutesLabel"));
    MinutesLabel->setBuddy(MinutesSpin);
    twipsgeometry::place(MinutesLabel, 1530, 1440, 1200, 345);
    twipsgeometry::setClientSize(this, kDesignedWidth, kDesignedHeight);
    connect(Command1, &QPushButton::clicked, this, &SetForm::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &SetForm::Command2_Click);
    connect(AutoCheck, &QCheckBox::clicked, this, &SetForm::AutoCheck_Click);
    // Each arrow step emits valueChanged and saves at once. With keyboard tracking off, typed
    // digits do not save part-way: typing 15 never saves 1 first.
    connect(MinutesSpin, &QSpinBox::valueChanged, this, &SetForm::MinutesSpin_Change);
}

void SetForm::Form_Load()
{
    const AutoCheckSetting setting = m_ctx.state.autoCheck();
    // Blocked so that setting the controls from the stored value does not call applyAutoCheck and
    // write the same setting back.
    const QSignalBlocker quietCheck(AutoCheck);
    const QSignalBlocker quietSpin(MinutesSpin);
    AutoCheck->setChecked(setting.on);
    MinutesSpin->setValue(setting.minutes);
    // The minutes stay visible but cannot be changed while the check is off; AutoCheck_Click keeps
    // this rule when the box is clicked.
    MinutesSpin->setEnabled(setting.on);
    MinutesLabel->setEnabled(setting.on);
}

void SetForm::Command1_Click()
{
    emit m_ctx.windows.requests().accountSettingsRequested();
}

void SetForm::Command2_Click()
{
    emit m_ctx.windows.requests().serverSettingsRequested();
}

void SetForm::AutoCheck_Click()
{
    MinutesSpin->setEnabled(AutoCheck->isChecked());
    MinutesLabel->setEnabled(AutoCheck->isChecked());
    applyAutoCheck();
}

void SetForm::MinutesSpin_Change()
{
    applyAutoCheck();
}

// The new setting takes effect at once and is saved for the next start.
void SetForm::applyAutoCheck()
{
    const AutoCheckSetting setting{AutoCheck->isChecked(), MinutesSpin->value()};
    m_ctx.state.setAutoCheck(setting);
    // After the first failed write, this window object shows no more boxes, since the flag is
    // never cleared here. The setting still takes effect in the state each time. The box names the
    // folder that holds the auto-check file, not the file itself.
    if (autocheckfile::write(m_ctx.state.programDir, setting) || m_saveFailureShown)
        return;
    m_saveFailureShown = true;
    m_ctx.desktop.messageBox(this,
                             QStringLiteral("自動受信の設定を保存できませんでした。この設定は、プログラムを閉じるまで有効です。"
                                            "データフォルダ「%1」に書き込めるか確認して下さい。")
                                 .arg(QDir::toNativeSeparators(QFileInfo(autocheckfile::path(m_ctx.state.programDir)).path())),
                             {}, msgbox::Buttons::Ok, msgbox::Icon::Exclamation);
}
