#pragma once

#include "ui/Program.h"
#include "ui/frmCUI.h"
#include "ui/frmGUI.h"

#include <QAction>
#include <QList>
#include <QMenu>
#include <QPushButton>

namespace quorvel
{

// True when the view commands of both views (the text view's two buttons and every menu
// of both) are all enabled, or all disabled, as expected.
inline bool viewCommandsEnabled(Program &p, bool expected)
{
    frmCUI &c = p.window<frmCUI>();
    frmGUI &g = p.window<frmGUI>();
    const QList<bool> states{c.cmdSet->isEnabled(),
                             c.cmdTimerSet->isEnabled(),
                             c.mnuFile->menuAction()->isEnabled(),
                             c.mnuType->menuAction()->isEnabled(),
                             c.mnuSet->menuAction()->isEnabled(),
                             c.mnuHelp->menuAction()->isEnabled(),
                             g.mnuFile->menuAction()->isEnabled(),
                             g.mnuType->menuAction()->isEnabled(),
                             g.mnuSet->menuAction()->isEnabled(),
                             g.mnuHelp->menuAction()->isEnabled()};
    return states == QList<bool>(10, expected);
}

} // namespace quorvel
