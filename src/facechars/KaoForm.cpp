/*
 * Builds the face-character picker window and runs its life. Form_Load fills the text box from the
 * collection file. Each insert button copies the marked text through the clipboard, asks by
 * request for its insertion and closes the window, and closing saves the collection once through
 * Form_Unload. The paste button puts the trimmed clipboard text at the caret. Places and sizes are
 * in twips, and resizeEvent keeps the designed layout while the text box takes the room the window
 * gains.
 */
#include "KaoForm.h"

#include "KaoFile.h"
#include "LineEnds.h"
#include "ShiftJis.h"
#include "TwipsGeometry.h"
#include "WindowControls.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include <algorithm>

using twipsgeometry::place;
using windowcontrols::control;

KaoForm::KaoForm(AppContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_ctx(context)
{
    setObjectName(QStringLiteral("KaoForm"));
    setWindowTitle(QStringLiteral("絵・顔文字"));

    Command1 = control<QPushButton>(this, "Command1", QStringLiteral("挿入（新規作成）"), 0, 120, 1770, 420);
    Command2 = control<QPushButton>(this, "Command2", QStringLiteral("挿入（返事を書く）"), 1800, 120, 2370, 420);
    Command3 = control<QPushButton>(this, "Command3", QStringLiteral("編集（貼付）"), 4200, 120, 1095, 420);
    // The buttons leave the caret and the marked text in the collection.
    for (QPushButton* b : {Command1, Command2, Command3})
        b->setFocusPolicy(Qt::NoFocus);
    Kao1 = new QPlainTextEdit(this);
    Kao1->setObjectName(QStringLiteral("Kao1"));
    Kao1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Kao1->setLineWrapMode(QPlainTextEdit::NoWrap);
    place(Kao1, 0, 600, 5295, 4575);
    Label1 = control<QLabel>(this, "Label1", QStringLiteral("①挿入した範囲をマウスで選択（青色反転）"), 0, 5280, 5295, 240);
    Label2 = control<QLabel>(this, "Label2", QStringLiteral("①挿入する場所を選択。「新規作成」または「返事を書く」"), 0, 5520,
                             5295, 240);
    Label3 = control<QLabel>(this, "Label3",
                             QStringLiteral("※名前他を編集すると自動で保存されます。新データの追加は編集　　　（貼付）で行います。"),
                             0, 5880, 5295, 560);
    Label3->setWordWrap(true);
    Label3->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255);"));
    twipsgeometry::setClientSize(this, kDesignWidth, kDesignHeight);
    // The buttons need the designed width.
    setMinimumSize(twips::toPixels(kDesignWidth), twips::toPixels(3600));

    connect(Command1, &QPushButton::clicked, this, &KaoForm::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &KaoForm::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &KaoForm::Command3_Click);
}

void KaoForm::Form_Load()
{
    m_ctx.desktop.setTopmost(this);
    // m_saveOnClose takes the load's writability, so a collection that loaded as not writable is
    // never written back on closing.
    const KaoFile::Loaded loaded = KaoFile(m_ctx.state.programDir).load();
    Kao1->setPlainText(loaded.text);
    m_saveOnClose = loaded.writable;
    if (!loaded.problem.isEmpty()) {
        // Only a load with a problem can make the box read-only, and then only when the file
        // cannot be written; a load without a problem leaves it editable.
        Kao1->setReadOnly(!loaded.writable);
        m_ctx.desktop.messageBox(this, loaded.problem, {}, msgbox::Buttons::Ok, msgbox::Icon::Exclamation);
    }
}

void KaoForm::Form_Unload()
{
    // closeEvent calls this on every close, and it is public as well; the flag keeps the save to
    // at most once.
    if (m_unloaded)
        return;
    m_unloaded = true;
    if (!m_saveOnClose)
        return;
    QString error;
    if (!KaoFile(m_ctx.state.programDir).save(Kao1->toPlainText(), &error))
        m_ctx.desktop.messageBox(this, error, {}, msgbox::Buttons::Ok, msgbox::Icon::Exclamation);
}

void KaoForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The collection takes what the window gains; the notes stay below it.
    const twips::Rect inside = twipsgeometry::clientSize(this);
    // margin is 5400 − 5295 = 105 twips and notes is 6480 − 5175 = 1305. At the designed height of
    // 6480, height is 6480 − 600 − 1305 = 4575, the designed box, and Label1 lands at 5175 + 105 =
    // 5280, as in the constructor.
    const int margin = kDesignWidth - 5295;
    const int width = inside.width - margin;
    const int notes = kDesignHeight - 5175; // the notes under the collection, as designed
    // The box is never made shorter than 600 twips.
    const int height = std::max(600, inside.height - 600 - notes);
    place(Kao1, 0, 600, width, height);
    const int below = 600 + height;
    place(Label1, 0, below + 105, width, 240);
    place(Label2, 0, below + 345, width, 240);
    place(Label3, 0, below + 705, width, 560);
}

void KaoForm::closeEvent(QCloseEvent* event)
{
    Form_Unload();
    event->accept();
}

QString KaoForm::takeSelection()
{
    // The box is hidden while its caret moves, then shown and focused again.
    Kao1->hide();
    QTextCursor cursor = Kao1->textCursor();
    // p is taken before the cursor moves. The mark collapses to its end, or the caret goes to the
    // start of the text when nothing is marked.
    const int p = cursor.hasSelection() ? cursor.selectionEnd() : 0;
    const QString selected = lineends::toDisplay(cursor.selectedText());
    // The clipboard is cleared before it is set, and the result is read back from it. The caller
    // thus gets what the clipboard holds after the copy, trimmed by TrimSpaces.
    m_ctx.desktop.clearClipboard();
    m_ctx.desktop.setClipboardText(selected);
    cursor.setPosition(p);
    Kao1->setTextCursor(cursor);
    Kao1->show();
    Kao1->setFocus();
    return TrimSpaces(m_ctx.desktop.clipboardText());
}

void KaoForm::Command1_Click()
{
    const QString text = takeSelection();
    emit m_ctx.windows.requests().insertIntoNewMailRequested(text);
    // close() goes through closeEvent, so the collection is saved right after the request is sent.
    close();
}

void KaoForm::Command2_Click()
{
    const QString text = takeSelection();
    emit m_ctx.windows.requests().insertIntoReplyRequested(text);
    close();
}

void KaoForm::Command3_Click()
{
    // Focus comes first so the text goes in at the box's caret; insertText replaces any marked
    // text.
    Kao1->setFocus();
    Kao1->hide();
    const QString text = TrimSpaces(lineends::toDisplay(m_ctx.desktop.clipboardText()));
    QTextCursor cursor = Kao1->textCursor();
    cursor.insertText(text);
    Kao1->setTextCursor(cursor);
    Kao1->show();
    Kao1->setFocus();
}
