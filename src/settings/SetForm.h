#pragma once
// The settings chooser: one button for the account dialog, one for the server dialog.
#include "AppContext.h"

#include <QWidget>

class QPushButton;

class SetForm : public QWidget {
    Q_OBJECT
public:
    explicit SetForm(AppContext& context, QWidget* parent = nullptr);

    void Form_Load();
    void Command1_Click();
    void Command2_Click();

    QPushButton* Command1;
    QPushButton* Command2;

private:
    AppContext& m_ctx;
};
