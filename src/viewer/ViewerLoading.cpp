/*
 * load takes the viewer from ctx.windows, brings it to the front and fills it, or returns null
 * when there is none; refreshInPlace fills an existing viewer only while it is visible. Filling
 * sets the title, the list mode and the list colour, empties the body pane and reloads the list.
 */
#include "ViewerLoading.h"

#include "Colours.h"
#include "TyakuForm.h"
#include "WindowControls.h"

#include <QTextEdit>
#include <QTreeWidget>

namespace viewerloading {

namespace {

// The viewer as the list of received mail, on its own background.
void fill(AppContext& ctx, TyakuForm* viewer)
{
    viewer->setWindowTitle(QStringLiteral("着信履歴"));
    ctx.state.listMode = ListMode::ReceivedMail;
    colours::setField(viewer->MailListView, kListColour);

    viewer->rtfEd->setPlainText(QString());
    viewer->loadList();
}

} // namespace

TyakuForm* load(AppContext& ctx)
{
    TyakuForm* viewer = ctx.windows.get<TyakuForm>();
    if (!viewer)
        return nullptr;
    windowcontrols::showInFront(viewer);
    fill(ctx, viewer);
    return viewer;
}

void refreshInPlace(AppContext& ctx)
{
    TyakuForm* viewer = ctx.windows.existing<TyakuForm>();
    if (viewer && viewer->isVisible())
        fill(ctx, viewer);
}

} // namespace viewerloading
