#pragma once
// The account dialog: user ID and password for the POP3 server, saved to the account file when
// the user asks for it.
#include "AppContext.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class IdPassForm : public QWidget {
    Q_OBJECT
public:
    explicit IdPassForm(AppContext& context, QWidget* parent = nullptr);

    void Form_Load();
    // Shows the dialog with the account of the settings, as a receive without one asks.
    void askForAccount();
    void OKCommand_Click();
    void CancelCommand_Click();

    QLabel *Label1, *Label2;
    QLineEdit *IdText, *PassText;
    QCheckBox* Check1;
    QPushButton *OKCommand, *CancelCommand;

private:
    AppContext& m_ctx;
};
