#include "ViewerLoading.h"

#include "LineEnds.h"
#include "MailRecordStore.h"
#include "ShiftJis.h"
#include "TyakuForm.h"
#include "WindowControls.h"

#include <QLineEdit>
#include <QTextEdit>
#include <QTreeWidget>

namespace viewerloading {

TyakuForm* load(AppContext& ctx)
{
    TyakuForm* viewer = ctx.windows.get<TyakuForm>();
    if (!viewer)
        return nullptr;
    // The viewer comes to the front as the list of received mail, on its own background.
    windowcontrols::showInFront(viewer);
    viewer->setWindowTitle(QStringLiteral("着信履歴"));
    ctx.state.listMode = ListMode::ReceivedMail;
    QPalette palette = viewer->MailListView->palette();
    palette.setColor(QPalette::Base, kListColour);
    viewer->MailListView->setPalette(palette);
    viewer->MailListView->setAutoFillBackground(true);

    // The list is filled afresh.
    viewer->MailListView->clear();
    viewer->rtfEd->setPlainText(QString());

    // One row per record. Only the list columns are read for every record; the last
    // record is then read whole for the detail fields and the body.
    ReceivedMailStore store(ctx.state.programDir);
    QList<QTreeWidgetItem*> rows;
    QString error;
    const int headBytes = MailRecord::kBodyOffset;
    const bool ok = records::readHeads(store.path(), MailRecord::kLength, headBytes,
                                       [&rows](qint64, const QByteArray& head) {
                                           const MailRecord r = MailRecord::fromBytes(head);
                                           rows.append(new QTreeWidgetItem(
                                               QStringList{TrimNull(r.subject()), TrimNull(r.from()),
                                                           TrimNull(r.date())}));
                                           return true;
                                       },
                                       &error);
    if (!ok) {
        qDeleteAll(rows);
        rows.clear();
        ctx.desktop.messageBox(viewer, QStringLiteral("受信メールの保存ファイルを読み込めませんでした。\n%1").arg(error),
                               {}, msgbox::Buttons::Ok, msgbox::Icon::Exclamation);
    }
    viewer->MailListView->addTopLevelItems(rows);

    if (!rows.isEmpty()) {
        MailRecord last;
        if (store.read(rows.size(), last) == records::ReadResult::Ok) {
            ctx.state.currentMailRecord = last;
            viewer->Text7->setText(TrimSpaces(TrimNull(last.subject())));
            viewer->Text8->setText(TrimSpaces(TrimNull(last.from())));
            viewer->Text9->setText(TrimSpaces(TrimNull(last.date())));
            viewer->rtfEd->setPlainText(lineends::toDisplay(TrimSpaces(TrimNull(last.body()))));
            ctx.desktop.clearClipboard();
            ctx.desktop.setClipboardText(viewer->rtfEd->toPlainText());
            viewer->rtfEd->setPlainText(TrimSpaces(ctx.desktop.clipboardText()));
        }
    }
    viewer->Text2->setText(QString::number(viewer->MailListView->topLevelItemCount()));
    return viewer;
}

} // namespace viewerloading
