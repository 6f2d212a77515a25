#include "DraftsPanel.h"

#include "DraftsStore.h"
#include "LineEnds.h"
#include "ShiftJis.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>

namespace {

const QString kNotSelected = QStringLiteral("データが選択されていません");

void setColour(QWidget* w, QPalette::ColorRole role, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(role, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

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
    setColour(m_c.list, QPalette::Base, kListColour);
}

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

void DraftsPanel::save()
{
    m_c.selection->clear();
    if (m_c.subject->text().isEmpty()) {
        m_ctx.desktop.messageBox(m_c.window, QStringLiteral("件名が空白です。保存出来ません。"), {}, msgbox::Buttons::Ok,
                                 msgbox::Icon::Information);
        return;
    }
    const QString body = lineends::toStored(m_c.body->toPlainText());
    QString question = QStringLiteral("作成したメールを保留し（保存）後で送信しますか？ 保存後、内容をクリアします。");
    // A body beyond what a draft holds would lose its end when the window is cleared: say so first.
    if (sjis::fromUnicode(TrimSpaces(body)).size() > MailRecord::kBodyWidth)
        question += QStringLiteral("\r\n\r\n本文が下書きに保存できる長さ（32000バイト、全角16000文字）を超えています。"
                                   "超えた部分は保存されません。");
    if (m_ctx.desktop.messageBox(m_c.window, question, QStringLiteral("確認"), msgbox::Buttons::YesNo,
                                 msgbox::Icon::Question)
        != msgbox::Answer::Yes)
        return;
    QString error;
    if (DraftsStore(m_ctx.state.programDir).append(m_c.subject->text(), m_c.to->text(), body, &error) < 0) {
        // Nothing was kept: the message stays in the window.
        report(QStringLiteral("下書きを保存できませんでした。\n%1").arg(error));
        return;
    }
    m_c.to->clear();
    m_c.subject->clear();
    m_c.body->clear();
    reloadList();
    m_c.count->setText(QString::number(m_c.list->count()));
    colourList();
    m_c.toggle->setText(kShownCaption);
    if (m_kind == Kind::Compose)
        callUp();
}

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
    setColour(m_c.toggle, QPalette::Button, kCalledUpColour);
    m_c.toggle->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 0);"));
}

void DraftsPanel::select()
{
    m_c.selection->setText(QStringLiteral("1"));
    const int row = m_c.list->currentRow();
    if (row < 0 || m_c.list->selectedItems().isEmpty() || row >= m_c.rowTable->size() - 1) {
        m_ctx.desktop.messageBox(m_c.window, kNotSelected, {}, msgbox::Buttons::Ok, msgbox::Icon::Exclamation);
        m_c.list->setFocus();
        return;
    }
    MailRecord record;
    QString error;
    switch (DraftsStore(m_ctx.state.programDir).read((*m_c.rowTable)[row], record, &error)) {
    case records::ReadResult::Error:
        report(QStringLiteral("下書きを読み込めませんでした。\n%1").arg(error));
        return;
    case records::ReadResult::EndOfFile:
        report(QStringLiteral("この下書きは既に削除されています。「呼出」で一覧を読み込み直して下さい。"));
        return;
    case records::ReadResult::Ok:
        break;
    }
    // The whole body comes back, so that a long draft sent after calling it up keeps its end.
    const DraftsStore::Draft d = DraftsStore::draftOf(record);
    m_c.to->setText(d.to);
    m_c.subject->setText(d.subject);
    m_c.body->setPlainText(lineends::toDisplay(d.body));
}

void DraftsPanel::remove()
{
    if (m_ctx.state.listMode == ListMode::Drafts) {
        const int row = m_c.list->currentRow();
        if (m_c.selection->text().isEmpty() || row < 0 || m_c.list->selectedItems().isEmpty()) {
            m_ctx.desktop.messageBox(m_c.window, kNotSelected, {}, msgbox::Buttons::Ok);
            return;
        }
        const qint64 k = row + 1;
        const msgbox::Answer a = m_ctx.desktop.messageBox(
            m_c.window, QStringLiteral("選択された（行、青色）データを削除します。よろしいですか"), QStringLiteral("確認"),
            msgbox::Buttons::YesNo, msgbox::Icon::Question);
        m_c.body->setFocus();
        if (a != msgbox::Answer::Yes) {
            m_c.body->clear();
            m_c.selection->clear();
            return;
        }
        m_c.selection->clear();
        QString error;
        switch (DraftsStore(m_ctx.state.programDir).remove(k, &error)) {
        case MailRecordStore::Removal::Removed:
            m_c.to->clear();
            m_c.subject->clear();
            m_c.body->clear();
            break;
        case MailRecordStore::Removal::Missing:
            report(QStringLiteral("この下書きは既に削除されています。一覧を読み込み直します。"));
            break;
        case MailRecordStore::Removal::Failed:
            report(QStringLiteral("下書きを削除できませんでした。\n%1").arg(error));
            break;
        }
        reloadList();
        m_c.count->setText(QString::number(m_c.list->count()));
    }
    m_c.selection->clear();
    m_c.toggle->setText(kShownCaption);
}

void DraftsPanel::toggle()
{
    if (m_ctx.state.panelToggleCount % 2 == 0) {
        m_c.panel->show();
        m_c.toggle->setText(kShownCaption);
    } else {
        m_c.panel->hide();
        m_c.toggle->setText(kHiddenCaption);
    }
    m_ctx.state.panelToggleCount = static_cast<qint16>(m_ctx.state.panelToggleCount + 1);
}
