#pragma once
// Opens the viewer and fills its list from the received-mail store: one row per record in
// store order, so that row i shows record i. The detail fields, the body pane and the current
// mail record are left on the last record, whose body also ends up on the clipboard.
#include "AppContext.h"

class TyakuForm;

namespace viewerloading {

// The viewer's list background while it shows received mail.
inline const QColor kListColour(210, 250, 250);

TyakuForm* load(AppContext& context);
// The same for a viewer that is open already, where it is, without bringing it forward or
// giving it the focus (after a receive that ran by itself). No open viewer: nothing.
void refreshInPlace(AppContext& context);

} // namespace viewerloading
