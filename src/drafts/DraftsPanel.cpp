/*
 * Keeps the drafts list beside the window and moves mail between the window's fields and a
 * DraftsStore in the program directory: listing subjects, saving the current mail, calling one up,
 * removing one and showing or hiding the panel. Every store access opens a fresh DraftsStore, and
 * each change to the stored set is followed by reloadList, which rebuilds the list and rowTable
 * together. m_settled is a snapshot of the fields taken by markSettled. hasUnsentText compares the
 * current fields with it, so markSettled must follow every change the code makes to the fields
 * itself, or that change would later count as typed text.
 */
#include "DraftsPanel.h"

#include "Colours.h"

#include "DraftsStore.h"
#include "LineEnds.h"
#include "ShiftJis.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>

namespace {

const QString kNotSelected = QStringLiteral("データが選択されていません");

} // namespace

DraftsPanel::DraftsPanel(AppContext& context, Kind kind, Controls controls, std::function<void()> widen)
    : m_ctx(context)
    , m_kind(kind)
    , m_c(controls)
    , m_widen(std::move(widen))
{
}

void DraftsPanel::report(const QString& text)
{
    m_ctx.desktop.messageBox(m_c.window, text, {}, msgbox::Buttons::Ok, msgbox::Icon::Exclamation);
}

void DraftsPanel::colourList()
{
    colours::setField(m_c.list, kListColour);
}

// rowTable starts as {0}. Each subject fills the last entry with its 1-based number and appends a
// new 0, so three subjects give {1, 2, 3, 0}: one entry per row plus the spare. When the store
// reports an error, the list still shows whatever subjects were filled in, and the result is
// false.
bool DraftsPanel::reloadList()
{
    m_c.list->clear();
    *m_c.rowTable = {0};
    QStringList subjects;
    QString error;
    const bool ok = DraftsStore(m_ctx.state.programDir).subjects(subjects, &error);
    if (!ok)
        report(QStringLiteral("下書きを読み込めませんでした。\n%1").arg(error));
    qint16 r = 0;
    for (const QString& s : subjects) {
        m_c.list->addItem(s);
        m_c.rowTable->back() = ++r;
        m_c.rowTable->append(0);
    }
    return ok;
}

// An empty subject is refused before asking, and a No answer leaves everything as it was. Only a
// successful append clears the fields. For the compose kind, callUp then switches the list to
// drafts and reloads it a second time.
void DraftsPanel::save()
{
    m_c.selection->clear();
    if (m_c.subject->text().isEmpty()) {
        m_ctx.desktop.messageBox(m_c.window, QStringLiteral("件名が空白です。保存出来ません。"), {}, msgbox::Buttons::Ok,
                                 msgbox::Icon::Information);
        return;
    }
    const QString question =
        QStringLiteral("作成したメールを保留し（保存）後で送信しますか？ 保存後、内容をクリアします。");
    if (m_ctx.desktop.messageBox(m_c.window, question, QStringLiteral("確認"), msgbox::Buttons::YesNo,
                                 msgbox::Icon::Question)
        != msgbox::Answer::Yes)
        return;
    QString error;
    if (DraftsStore(m_ctx.state.programDir).append(current(), &error) < 0) {
        // Nothing was kept: the message stays in the window.
        report(QStringLiteral("下書きを保存できませんでした。\n%1").arg(error));
        return;
    }
    m_c.to->clear();
    m_c.subject->clear();
    m_c.body->clear();
    if (m_c.setAttachments)
        m_c.setAttachments({});
    markSettled();
    reloadList();
    m_c.count->setText(QString::number(m_c.list->count()));
    colourList();
    m_c.toggle->setText(kShownCaption);
    if (m_kind == Kind::Compose)
        callUp();
}

// Setting listMode to Drafts here is what lets remove act later. The widen callback runs only for
// the compose kind, before the list is filled.
void DraftsPanel::callUp()
{
    m_c.selection->clear();
    m_ctx.state.listMode = ListMode::Drafts;
    m_c.list->clear();
    colourList();
    if (m_kind == Kind::Compose && m_widen)
        m_widen();
    reloadList();
    if (m_kind == Kind::Compose)
        m_c.count->setText(QString::number(m_c.list->count()));
    m_c.toggle->setText(kShownCaption);
    colours::setButton(m_c.toggle, kCalledUpColour);
    colours::setFlat(m_c.toggle, kCalledUpColour);
}

void DraftsPanel::select()
{
    m_c.selection->setText(QStringLiteral("1"));
    const int row = m_c.list->currentRow();
    // A row at or past size() - 1 has no record number, only the spare entry, so it is refused
    // like no selection at all.
    if (row < 0 || m_c.list->selectedItems().isEmpty() || row >= m_c.rowTable->size() - 1) {
        m_ctx.desktop.messageBox(m_c.window, kNotSelected, {}, msgbox::Buttons::Ok, msgbox::Icon::Exclamation);
        m_c.list->setFocus();
        return;
    }
    // Typed text is not written over without asking; kept, it becomes a draft of its own.
    const qint16 number = (*m_c.rowTable)[row];
    // Taken before settling, because keeping the typed text as a draft marks it settled, and
    // hasUnsentText would then be false.
    const bool wasUnsent = hasUnsentText();
    if (!settleUnsentText(Before::CallingUp))
        return;
    DraftsStore::Draft d;
    QString error, warning;
    switch (DraftsStore(m_ctx.state.programDir).read(number, d, &error, &warning)) {
    case records::ReadResult::Error:
        report(QStringLiteral("下書きを読み込めませんでした。\n%1").arg(error));
        return;
    case records::ReadResult::EndOfFile:
        report(QStringLiteral("この下書きは既に削除されています。「呼出」で一覧を読み込み直して下さい。"));
        return;
    case records::ReadResult::Ok:
        break;
    }
    // The whole draft comes back: the whole body (also what did not fit the record) and the
    // attachments, so that a draft sent after calling it up is the message that was kept.
    m_c.to->setText(d.to);
    m_c.subject->setText(d.subject);
    m_c.body->setPlainText(lineends::toDisplay(d.body));
    if (m_c.setAttachments)
        m_c.setAttachments(d.attachments);
    // The called-up draft becomes the settled state, so closing right after calling it up does not
    // ask to keep it again.
    markSettled();
    if (wasUnsent)
        reloadList(); // the text kept a moment ago is listed too
    if (!warning.isEmpty())
        report(warning);
}

// Fields that hold only spaces count as empty. With just "  " in the subject and nothing else,
// nothing is unsent even if it differs from the snapshot. Otherwise any field differing from
// m_settled counts.
bool DraftsPanel::hasUnsentText() const
{
    const DraftsStore::Draft now = current();
    const bool empty = TrimSpaces(now.to).isEmpty() && TrimSpaces(now.subject).isEmpty()
                       && TrimSpaces(now.body).isEmpty() && now.attachments.isEmpty();
    return !empty
           && (now.to != m_settled.to || now.subject != m_settled.subject || now.body != m_settled.body
               || now.attachments != m_settled.attachments);
}

void DraftsPanel::markSettled()
{
    m_settled = current();
}

bool DraftsPanel::keepAsDraft()
{
    QString error;
    if (DraftsStore(m_ctx.state.programDir).append(current(), &error) < 0) {
        report(QStringLiteral("書きかけのメールを下書きに保存できませんでした。\n%1").arg(error));
        return false;
    }
    markSettled();
    return true;
}

// Without asking, the text is kept silently. With asking, Keep returns whether the append worked,
// Discard returns true without touching m_settled, and any other answer returns false so the
// caller stops.
bool DraftsPanel::settleUnsentText(Before what, bool ask)
{
    if (!hasUnsentText())
        return true;
    if (!ask)
        return keepAsDraft();
    const QString text = what == Before::Closing
        ? QStringLiteral("送信していない書きかけのメールがあります。閉じる前に下書きに保存しますか？\n\n"
                         "「下書きに保存」… 下書きに保存してから閉じます（「呼出」で呼び出せます）。\n"
                         "「保存しない」… 書いた内容を捨てて閉じます。\n"
                         "「戻る」… 閉じずに、画面をそのままにします。")
        : QStringLiteral("送信していない書きかけのメールがあります。選んだ下書きを呼び出す前に、書きかけのメールを"
                         "下書きに保存しますか？\n\n"
                         "「下書きに保存」… 下書きに保存してから呼び出します。\n"
                         "「保存しない」… 書いた内容を捨てて呼び出します。\n"
                         "「戻る」… 呼び出さずに、画面をそのままにします。");
    switch (m_ctx.desktop.messageBox(m_c.window, text, QStringLiteral("確認"), msgbox::Buttons::KeepDiscardBack,
                                     msgbox::Icon::Question)) {
    case msgbox::Answer::Keep:
        return keepAsDraft();
    case msgbox::Answer::Discard:
        return true;
    default:
        return false;
    }
}

DraftsStore::Draft DraftsPanel::current() const
{
    // The body is taken in its stored line-end form, so both the store and the m_settled
    // comparison see the same text. Attachments are empty when the window gives no attachments
    // callback.
    return {m_c.to->text(), m_c.subject->text(), lineends::toStored(m_c.body->toPlainText()),
            m_c.attachments ? m_c.attachments() : QStringList()};
}

void DraftsPanel::remove()
{
    if (m_ctx.state.listMode == ListMode::Drafts) {
        const int row = m_c.list->currentRow();
        if (m_c.selection->text().isEmpty() || row < 0 || m_c.list->selectedItems().isEmpty()) {
            m_ctx.desktop.messageBox(m_c.window, kNotSelected, {}, msgbox::Buttons::Ok);
            return;
        }
        // The store is asked to remove by the 1-based list position, not by the rowTable entry.
        const qint64 k = row + 1;
        const msgbox::Answer a = m_ctx.desktop.messageBox(
            m_c.window, QStringLiteral("選択された（行、青色）データを削除します。よろしいですか"), QStringLiteral("確認"),
            msgbox::Buttons::YesNo, msgbox::Icon::Question);
        m_c.body->setFocus();
        // Answering No still empties the body and the selection flag, which is why the state is
        // settled again here.
        if (a != msgbox::Answer::Yes) {
            m_c.body->clear();
            m_c.selection->clear();
            markSettled(); // the window was emptied on purpose, not written by the user
            return;
        }
        m_c.selection->clear();
        QString error;
        switch (DraftsStore(m_ctx.state.programDir).remove(k, &error)) {
        case MailRecordStore::Removal::Removed:
            m_c.to->clear();
            m_c.subject->clear();
            m_c.body->clear();
            markSettled();
            break;
        case MailRecordStore::Removal::Missing:
            report(QStringLiteral("この下書きは既に削除されています。一覧を読み込み直します。"));
            break;
        case MailRecordStore::Removal::Failed:
            report(QStringLiteral("下書きを削除できませんでした。\n%1").arg(error));
            break;
        }
        // The list is reloaded after every outcome, including Missing and Failed, so it shows what
        // the store now holds.
        reloadList();
        m_c.count->setText(QString::number(m_c.list->count()));
    }
    m_c.selection->clear();
    m_c.toggle->setText(kShownCaption);
}

void DraftsPanel::toggle()
{
    // The press counter is shared by both windows, so its parity alone can say "hide" for a
    // panel that is hidden (the other window showed its own panel): a hidden panel is always
    // shown by a press, and a shown one hidden.
    if (m_c.panel->isHidden()) {
        m_c.panel->show();
        m_c.toggle->setText(kShownCaption);
    } else {
        m_c.panel->hide();
        m_c.toggle->setText(kHiddenCaption);
    }
    // The shared counter goes up on every press whichever way the panel went, cast back to qint16.
    m_ctx.state.panelToggleCount = static_cast<qint16>(m_ctx.state.panelToggleCount + 1);
}
