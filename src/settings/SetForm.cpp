#include "SetForm.h"

#include "IdPassForm.h"
#include "OptionForm.h"
#include "TwipsGeometry.h"

#include <QPushButton>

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
    twipsgeometry::setClientSize(this, 3795, 1215);
    connect(Command1, &QPushButton::clicked, this, &SetForm::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &SetForm::Command2_Click);
}

void SetForm::Form_Load() {}

void SetForm::Command1_Click()
{
    emit m_ctx.windows.requests().accountSettingsRequested();
}

void SetForm::Command2_Click()
{
    emit m_ctx.windows.requests().serverSettingsRequested();
}
