#include "ViewerLoading.h"

#include "TyakuForm.h"
#include "WindowControls.h"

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

    viewer->rtfEd->setPlainText(QString());
    viewer->loadList();
    return viewer;
}

} // namespace viewerloading
