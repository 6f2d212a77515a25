#pragma once
// The value of the main window's "説明表示" switch as the windows' help boxes read it at load:
// 1 ticked, 0 clear, 2 greyed; -1 when there is no main window (the box then stays put).
#include "AppContext.h"
#include "MainForm.h"

#include <QCheckBox>

inline int helpSwitchValue(AppContext& ctx)
{
    const MainForm* main = ctx.windows.existing<MainForm>();
    if (!main || !main->Check1)
        return -1;
    switch (main->Check1->checkState()) {
    case Qt::Checked: return 1;
    case Qt::Unchecked: return 0;
    default: return 2;
    }
}
