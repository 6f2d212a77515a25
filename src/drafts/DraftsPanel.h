#pragma once
// The drafts panel of the compose and the reply window: "保存" puts the message being written
// on hold in the drafts store, "呼出" lists the drafts by subject, a chosen row fills address,
// subject and body, "削除" removes the chosen draft, and "下書き" shows and hides the panel.
// Both windows hand their own controls to one panel; what the panel does differs between them
// only where Kind says.
#include "AppContext.h"
#include "DraftsStore.h"

#include <QList>
#include <QStringList>

#include <functional>

class QLineEdit;
class QListWidget;
class QPushButton;
class QTextEdit;
class QWidget;

class DraftsPanel {
public:
    enum class Kind { Compose, Reply };

    struct Controls {
        QWidget* window;
        QLineEdit* to;
        QLineEdit* subject;
        QTextEdit* body;
        QListWidget* list;        // List1
        QLineEdit* count;         // Text1: the number of rows
        QLineEdit* selection;     // Text2: "1" after a row was chosen
        QPushButton* toggle;      // Command17
        QWidget* panel;           // Picture7
        QList<qint16>* rowTable;  // the record number of each row, and one spare entry
        // The window's attachment paths, read and set (a draft keeps them).
        std::function<QStringList()> attachments;
        std::function<void(const QStringList&)> setAttachments;
    };

    static inline const QColor kListColour{206, 240, 244};
    static inline const QColor kCalledUpColour{255, 255, 0};
    static inline const QString kShownCaption = QStringLiteral("　アドレス呼出");
    static inline const QString kHiddenCaption = QStringLiteral("下書き");

    // widen: the compose window's step to its extended width (empty for the reply window).
    DraftsPanel(AppContext& context, Kind kind, Controls controls, std::function<void()> widen = {});

    void save();      // "保存"
    void callUp();    // "呼出"
    void remove();    // "削除"
    void select();    // a row of List1 chosen while it lists drafts
    void toggle();    // "下書き"

    // What the window holds now, as a draft keeps it.
    DraftsStore::Draft current() const;

    // Text the user wrote and has neither sent nor kept: the window differs from what it held
    // when it was opened, filled, sent, kept as a draft or emptied (its settled content), and it
    // is not empty. An untouched or kept window has none.
    bool hasUnsentText() const;
    // The window's content from now on counts as settled (after filling, sending, keeping).
    void markSettled();
    // Before the window's text goes (the window closes, a draft is called up over it, the
    // program ends): with unsent text, asks the question (keep as a draft, discard, go back), or
    // with ask false (the session ends) keeps it without asking. True when the caller may go
    // on: nothing unsent, kept, or discarded; false when the user went back or keeping failed
    // (the user is told), and the window stays as it was.
    enum class Before { Closing, CallingUp };
    bool settleUnsentText(Before what, bool ask = true);
    // Keeps the window's text as a draft without asking, as it is (also without a subject);
    // false (the user told) when it could not be kept.
    bool keepAsDraft();

private:
    // List1 and the row table from the store; false (the user told) when it could not be read.
    bool reloadList();
    void colourList();
    void report(const QString& text);

    AppContext& m_ctx;
    Kind m_kind;
    Controls m_c;
    std::function<void()> m_widen;
    DraftsStore::Draft m_settled;
};
