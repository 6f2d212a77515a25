#pragma once
// The server dialog: SMTP and POP3 server names, the user's own address and the APOP switch,
// saved to the server file in the current directory. It stays above other windows.
#include "AppContext.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class OptionForm : public QWidget {
    Q_OBJECT
public:
    explicit OptionForm(AppContext& context, QWidget* parent = nullptr);

    void Form_Load();
    void OkCommand_Click();
    void CancelCommand_Click();

    QLabel *Label1, *Label2, *Label3;
    QLineEdit *SmtpText, *Pop3Text, *MailText;
    QCheckBox* ApopCheck;
    QPushButton *OkCommand, *CancelCommand;

private:
    AppContext& m_ctx;
};
