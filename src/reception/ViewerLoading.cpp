/*
 * Opens the viewer as the received-mail history: brings it to the front, sets its title and list
 * mode, colours the list, empties the body pane and loads the list.
 */
#include "ViewerLoading.h"

#include "TyakuForm.h"

#include <QTextEdit>
#include <QTreeWidget>

namespace viewerloading {

TyakuForm* load(AppContext& ctx)
{
    TyakuForm* viewer = ctx.windows.get<TyakuForm>();
    // Without a viewer window nothing is shown, and the caller gets null.
    if (!viewer)
        return nullptr;
    viewer->show();
    viewer->raise();
    viewer->setWindowTitle(QStringLiteral("着信履歴"));
    ctx.state.listMode = 1;
    QPalette palette = viewer->MailListView->palette();
    palette.setColor(QPalette::Base, kListColour);
    viewer->MailListView->setPalette(palette);
    viewer->MailListView->setAutoFillBackground(true);

    // The body pane is emptied before the list loads.
    viewer->rtfEd->setPlainText(QString());
    viewer->loadList();
    return viewer;
}

} // namespace viewerloading
