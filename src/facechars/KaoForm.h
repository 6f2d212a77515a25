#pragma once
// The face-character picker: the whole collection in one editable text box; the marked part
// goes into the body of a new message or of a reply, and the collection is saved on closing.
// The picker knows no other window: it asks for the insertion by request.
#include "AppContext.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class KaoForm : public QWidget {
    Q_OBJECT
public:
    explicit KaoForm(AppContext& context, QWidget* parent = nullptr);

    static constexpr int kDesignWidth = 5400;
    // High enough for the note at the bottom in its two lines.
    static constexpr int kDesignHeight = 6480;

    void Form_Load();
    void Form_Unload();
    void Command1_Click();  // insert into the new message
    void Command2_Click();  // insert into the reply
    void Command3_Click();  // paste into the collection

    QPushButton *Command1, *Command2, *Command3;
    QPlainTextEdit* Kao1;
    QLabel *Label1, *Label2, *Label3;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Takes the marked text as the insertion does (clipboard included) and gives it trimmed.
    QString takeSelection();

    AppContext& m_ctx;
    bool m_saveOnClose = true;
    bool m_unloaded = false;
};
