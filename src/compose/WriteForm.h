#pragma once
// The compose window: To, subject, body, the opening lines, the address-book pane with
// one-click To filling, the paste buttons, and sending (one message, or the same message to
// every address-book entry).
#include "AppContext.h"
#include "AttachmentCommands.h"
#include "EditorCommands.h"
#include "HoverHelp.h"
#include "UnsentText.h"

#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class DraftsPanel;

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTextEdit;
class QToolBar;

class WriteForm : public QWidget, public UnsentText {
    Q_OBJECT
public:
    explicit WriteForm(AppContext& context, QWidget* parent = nullptr);
    ~WriteForm() override;

    static constexpr int kSmallWidth = 7100;
    static constexpr int kExtendedWidth = 9700;
    static constexpr int kDesignHeight = 7935;
    static constexpr int kStripHeight = 8955;
    static constexpr int kHelpTop = 3600;
    static const QColor kWhite, kGreen, kDisabledBlue, kHelpCyan, kYellow, kLightGrey;

    // The opening lines of Combo1, in order.
    static const QStringList& openingLines();

    void Form_Load();
    void Command1_Click();   // send
    void Command2_Click();   // paste into Text4
    void Command3_Click();   // cancel
    void Command4_Click();   // address book
    void Command5_Click();   // paste into the body
    void Command6_Click();   // small size
    void Command7_Click();   // paste into the To field
    void Command8_Click();
    void Command13_Click();
    void Command14_Click();
    void Command15_Click();
    void Command17_Click();
    void AttachCommand_Click();
    void Command9_Click();
    void Command10_Click();
    void Command16_Click();
    void Option1_Click();
    void Option2_Click();
    void Combo1_LostFocus();
    void Label7_DblClick();
    void List1_MouseDown();
    void tbToolBar_ButtonClick(const QString& key);
    // A control dropped on the window lands with its top-left corner at the point (twips).
    void Form_DragDrop(QWidget* source, int x, int y);

    // The address-book pane: List1 and the row table from the store, Text1 the row count.
    void loadAddressPane();

    bool settleBeforeExit(bool ask) override;

    // Puts text into the body in place of its selection (at the caret when nothing is
    // selected), as the face-character picker asks; the caret ends after it.
    void insertIntoBody(const QString& text);

    // The store record number of each row of List1, plus one spare entry after the last row.
    QList<qint16> rowTable;

    QLabel* Label7;
    QLabel* Label2[3];
    QLabel* Label1[2];
    QLabel *Label4[2];
    QLineEdit *ToText, *SubjectText, *Text1, *Text2, *Text4;
    AttachmentBox* AttachText;
    QComboBox* Combo1;
    QTextEdit* rtfEd;
    QToolBar* tbToolBar;
    QPushButton *Command1, *Command2, *Command3, *Command4, *Command5, *Command6, *Command7, *Command8,
        *Command9, *Command10, *Command13, *Command14, *Command15, *Command16, *Command17, *AttachCommand;
    QFrame* Picture7;
    QGroupBox* Frame4;
    QRadioButton *Option1, *Option2;
    QCheckBox* Check1;
    QFrame* Picture1;
    QListWidget* List1;
    QListWidget* List2;
    QPlainTextEdit* Text14;  // help box
    QFrame *Frame1, *Picture3;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void setWidthTwips(int width);
    void setHeightTwips(int height);
    void setBulkOption(bool on);
    attachments::Controls attachControls() const;
    // True when every message went out.
    bool sendAll();

    AppContext& m_ctx;
    std::unique_ptr<EditorCommands> m_editor;
    std::unique_ptr<DraftsPanel> m_drafts;
    HoverHelp* m_help = nullptr;
    bool m_sending = false;
    bool m_openingLineChosen = false;
};
