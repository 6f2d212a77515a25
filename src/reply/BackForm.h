#pragma once
// The reply window: filled by the viewer (ToText, SubjectText and the body in its rich-text
// form), sent with one call, then closed.
#include "AppContext.h"
#include "AttachmentCommands.h"
#include "UnsentText.h"

#include <QList>
#include <QWidget>

#include <memory>

class DraftsPanel;

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStatusBar;
class QTextEdit;

class BackForm : public QWidget, public UnsentText {
    Q_OBJECT
public:
    explicit BackForm(AppContext& context, QWidget* parent = nullptr);
    ~BackForm() override;

    static constexpr int kDesignWidth = 7920;
    static constexpr int kDesignHeight = 6075;
    static constexpr int kMinimumHeight = 4500;
    // Where the body starts, the heights of the drafts panel and of the attachment names, and
    // the gap left between controls.
    static constexpr int kBodyTop = 1560;
    static constexpr int kPanelHeight = 1080;
    static constexpr int kNamesHeight = 1080;
    static constexpr int kGap = 60;

    void Form_Load();
    void Form_Resize();
    void Form_Unload();
    void Command2_Click();   // send
    void Command3_Click();   // cancel
    void Command4_Click();   // paste above the received body
    void Command8_Click();
    void Command11_Click();
    void Command12_Click();  // input-method pad
    void AttachCommand_Click();
    void Command9_Click();
    void Command10_Click();
    void Command13_Click();
    void Command14_Click();
    void Command15_Click();
    void Command17_Click();
    void List1_Click();

    // Fills the window as a reply: the subject, the destination, and the body given in its
    // rich-text (RTF) form, loaded as such; then shows it.
    void openAsReply(const QString& subject, const QString& to, const QString& bodyRtf);

    // The drafts record number of each row of List1, and one spare entry.
    QList<qint16> rowTable{0};

    // The body in its rich-text (RTF) form, and loading such a form (or plain text) into it.
    QString bodyRtf() const;
    void setBodyRtf(const QString& rtf);

    bool settleBeforeExit(bool ask) override;

    // Puts text into the body in place of its selection (at the caret when nothing is
    // selected), as the face-character picker asks; the caret ends after it.
    void insertIntoBody(const QString& text);

    QPushButton *Command2, *Command3, *Command4, *Command8, *Command11, *Command12, *Command17, *AttachCommand,
        *Command9, *Command10, *Command13, *Command14, *Command15;
    QLabel *Label1, *Label2, *Label3;
    QLineEdit *ToText, *SubjectText, *Text1, *Text2;
    AttachmentBox* AttachText;
    QFrame* Picture7;
    QListWidget *List1, *List2;
    QTextEdit* BodyText;
    QStatusBar* StatusBar1;
    QCheckBox* Check1;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    attachments::Controls attachControls() const;

    AppContext& m_ctx;
    std::unique_ptr<DraftsPanel> m_drafts;
    bool m_sending = false;
};
