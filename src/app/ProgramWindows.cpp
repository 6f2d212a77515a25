#include "ProgramWindows.h"

#include "BackForm.h"
#include "FriendForm.h"
#include "IdPassForm.h"
#include "KaoForm.h"
#include "OptionForm.h"
#include "SetForm.h"
#include "TyakuForm.h"
#include "ViewerLoading.h"
#include "WindowControls.h"
#include "WriteForm.h"

#include <QLineEdit>
#include <QTextEdit>

namespace programwindows {

namespace {

// Registers a window built from the context alone.
template <class T>
void add(AppContext& ctx)
{
    ctx.windows.add<T>([&ctx] { return new T(ctx); });
}

// Connects a request without arguments to showing a window (made and loaded when needed):
// shown plainly, or brought to the front with the focus.
enum class Front { No, Yes };
template <class T>
void showOn(AppContext& ctx, void (WindowRequests::*request)(), Front front)
{
    WindowRequests& requests = ctx.windows.requests();
    QObject::connect(&requests, request, &requests, [&ctx, front] {
        T* w = ctx.windows.get<T>();
        if (!w)
            return;
        if (front == Front::Yes)
            windowcontrols::showInFront(w);
        else
            w->show();
    });
}

} // namespace

void registerWindows(AppContext& ctx)
{
    add<SetForm>(ctx);
    add<IdPassForm>(ctx);
    add<OptionForm>(ctx);
    add<TyakuForm>(ctx);
    add<WriteForm>(ctx);
    add<BackForm>(ctx);
    add<FriendForm>(ctx);
    add<KaoForm>(ctx);

    WindowRegistry& windows = ctx.windows;
    WindowRequests& requests = windows.requests();
    using R = WindowRequests;

    showOn<SetForm>(ctx, &R::settingsRequested, Front::Yes);
    showOn<IdPassForm>(ctx, &R::accountSettingsRequested, Front::No);
    showOn<OptionForm>(ctx, &R::serverSettingsRequested, Front::No);
    showOn<WriteForm>(ctx, &R::composeRequested, Front::Yes);
    showOn<FriendForm>(ctx, &R::addressBookRequested, Front::Yes);
    showOn<KaoForm>(ctx, &R::faceCharactersRequested, Front::Yes);

    QObject::connect(&requests, &R::receivedMailRequested, &requests, [&ctx] { viewerloading::load(ctx); });
    QObject::connect(&requests, &R::replyRequested, &requests,
                     [&windows](const QString& subject, const QString& to, const QString& bodyRtf) {
                         if (BackForm* reply = windows.get<BackForm>())
                             reply->openAsReply(subject, to, bodyRtf);
                     });
    QObject::connect(&requests, &R::addressCaptureRequested, &requests, [&windows](const QString& address) {
        if (FriendForm* book = windows.get<FriendForm>())
            book->showWithAddress(address);
    });
    QObject::connect(&requests, &R::insertIntoNewMailRequested, &requests, [&windows](const QString& text) {
        if (WriteForm* compose = windows.get<WriteForm>())
            compose->insertIntoBody(text);
    });
    QObject::connect(&requests, &R::insertIntoReplyRequested, &requests, [&windows](const QString& text) {
        if (BackForm* reply = windows.get<BackForm>())
            reply->insertIntoBody(text);
    });
    QObject::connect(&requests, &R::accountNeeded, &requests, [&windows] {
        if (IdPassForm* account = windows.get<IdPassForm>())
            account->askForAccount();
    });
    QObject::connect(&requests, &R::mailReceived, &requests,
                     [&ctx](const R::StoredMail& last, bool stored, bool newMail, bool quiet) {
                         if (stored) {
                             if (TyakuForm* viewer = ctx.windows.get<TyakuForm>())
                                 viewer->showStored(last);
                         }
                         // The viewer, when asked for; an open viewer is brought up to date as
                         // well, so that its list holds what the detail fields show. After a
                         // quiet receive only an open one, where it is.
                         if (!newMail)
                             return;
                         const TyakuForm* open = ctx.windows.existing<TyakuForm>();
                         if (quiet)
                             viewerloading::refreshInPlace(ctx);
                         else if (ctx.state.autoOpenViewer() || (open && open->isVisible()))
                             viewerloading::load(ctx);
                     });
    QObject::connect(&requests, &R::closingDown, &requests, [&windows] {
        // A viewer that was never opened has nothing to undo, so it is not created for this.
        if (TyakuForm* viewer = windows.existing<TyakuForm>())
            viewer->Form_QueryUnload();
    });
}

} // namespace programwindows
