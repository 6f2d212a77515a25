#include "ViewerLoading.h"

#include "Colours.h"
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
    colours::setField(viewer->MailListView, kListColour);

    viewer->rtfEd->setPlainText(QString());
    viewer->loadList();
    return viewer;
}

} // namespace viewerloading
