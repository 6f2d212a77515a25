#pragma once
// The drafts panel of the compose and the reply window: "保存" puts the message being written
// on hold in the drafts store, "呼出" lists the drafts by subject, a chosen row fills address,
// subject and body, "削除" removes the chosen draft, and "下書き" shows and hides the panel.
// Both windows hand their own controls to one panel; what the panel does differs between them
// only where Kind says.
#include "AppContext.h"

#include <QList>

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

private:
    // List1 and the row table from the store; false (the user told) when it could not be read.
    bool reloadList();
    void colourList();
    void report(const QString& text);

    AppContext& m_ctx;
    Kind m_kind;
    Controls m_c;
    std::function<void()> m_widen;
};
