#pragma once
// The address book window: entries are typed or pasted in, registered, listed and deleted.
// The viewer fills Text4 from outside before showing the window.
#include "AppContext.h"

#include <QHash>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class FriendForm : public QWidget {
    Q_OBJECT
public:
    explicit FriendForm(AppContext& context, QWidget* parent = nullptr);

    static constexpr int kHelpTop = 3240;

    void Form_Load();
    void Form_QueryUnload();
    void MailListView_Click(QTreeWidgetItem* item);
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void Command38_Click();

    // Opens the window with the mail address box filled (the sender of a received message),
    // for the user to add a name and register.
    void showWithAddress(const QString& address);

    QLineEdit* Text4;   // mail address
    QLineEdit* Text2;   // name
    QLineEdit* Text50;  // name card
    QLineEdit* Text3;   // number of entries
    QLineEdit* Text1;
    QPushButton *Command1, *Command2, *Command3, *Command4, *Command5, *Command38;
    QTreeWidget* MailListView;
    QPlainTextEdit* Text5;  // help box
    QLabel* Label7;         // status line
    QLabel *Label2, *Label3, *Label4, *Label5, *Label6, *Label8, *Label9;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool selectRow(int row);
    void reportStoreError(const QString& text);

    AppContext& m_ctx;
};
