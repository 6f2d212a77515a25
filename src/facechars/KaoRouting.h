#pragma once
// Sets up the picker in the window registry with its insertions routed to the body of the new
// message window and of the reply window (each created and loaded when it does not exist).
// A template, so that the picker's library needs neither message window.
#include "AppContext.h"
#include "KaoForm.h"

namespace facechars {

template <class NewMailWindow, class ReplyWindow>
void registerPicker(AppContext& ctx)
{
    ctx.windows.add<KaoForm>([&ctx] {
        auto* picker = new KaoForm(ctx);
        QObject::connect(picker, &KaoForm::insertIntoNewMail, picker,
                         [&ctx](const QString& text) { ctx.windows.get<NewMailWindow>()->insertIntoBody(text); });
        QObject::connect(picker, &KaoForm::insertIntoReply, picker,
                         [&ctx](const QString& text) { ctx.windows.get<ReplyWindow>()->insertIntoBody(text); });
        return picker;
    });
}

} // namespace facechars
