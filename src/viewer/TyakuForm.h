#pragma once
// The received-mail viewer: one row per stored message, the clicked message in the detail
// fields and the body pane, the message count mirrored to the main window, and the message
// actions and editor commands around them.
#include "AppContext.h"
#include "EditorCommands.h"
#include "MailRecord.h"
#include "Twips.h"

#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTextEdit;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

class TyakuForm : public QWidget {
    Q_OBJECT
public:
    explicit TyakuForm(AppContext& context, QWidget* parent = nullptr);

    // How long a note stays on the status bar when nothing else clears it.
    static constexpr int kNoteMilliseconds = 10000;

    void Form_Load();
    void Form_Resize();
    void Form_QueryUnload();
    void MailListView_Click();
    void Text2_Change();
    void tbToolBar_ButtonClick(const QString& key);
    // Puts "Subject:", "From:" and "Date:" of the shown message and "Body:" above the pane's text.
    void composeMessageText();
    void Command1_Click();   // copy the copy preview
    void Command2_Click();   // quick save
    void Command3_Click();   // delete one
    void Command4_Click();   // register the sender in the address book
    void Command5_Click();   // reply
    void Command6_Click();   // delete all
    // Enter in the search field, or F3: the next message holding its text.
    void Text1_Search();

    // Fills the list from the received-mail store, one row per record in store order; the
    // detail fields, the body pane and the current mail record are left on the last record,
    // whose body also goes through the clipboard; Text2 gets the number of rows.
    void loadList();

    // The detail fields and the body pane on a message a receive has just stored.
    void showStored(const WindowRequests::StoredMail& mail);

    // The layout pass for a window of W × H twips (outer size), as on every resize.
    void layoutPass(int W, int H, bool maximised);

    // Controls, by their designed names.
    QWidget* Picture1;
    QToolBar* tbToolBar;
    QPushButton* Command2;
    QWidget* Picture4;
    QLabel* Label2;
    QLineEdit* Text1;
    QPushButton *Command3, *Command4, *Command5, *Command6;
    QLabel* Label4;
    QLineEdit* Text2;
    QLineEdit* Text5;
    QTreeWidget* MailListView;
    QLineEdit *Text7, *Text8, *Text9;
    QTextEdit* rtfEd;
    QStatusBar* StatusBar1;
    QPushButton* Command1;
    QLineEdit* Text6;
    QPlainTextEdit* Text4;
    QLineEdit* Text3;
    QListWidget *lstLst, *lstWk;
    QTextEdit* rtfWk;
    QLabel *Picture7, *Picture8, *Picture9, *Picture10;

    // The back colour a button was last given (the copy button's colour tells which field the
    // copy preview holds).
    static QColor backColor(const QWidget* w);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void loadEditorFile();
    // A message action that needs a clicked row: false (and the user told) when there is none.
    bool takeSelection();
    void showRecordInDetails(const MailRecord& record);
    void report(const QString& text);

    AppContext& m_ctx;
    std::unique_ptr<EditorCommands> m_editor;
    bool m_pressing = false;   // the left mouse button is down in the list
    bool m_keyMoving = false;  // a key is down in the list: a change of row comes from it
};

