#pragma once

#include <QString>

class QAction;
class QMainWindow;
class QMenu;

namespace quorvel
{

// The menu tree both monitor views share; only the caption of the text-view item differs.
struct ViewMenus {
    QMenu *mnuFile, *mnuType, *mnuSet, *mnuHelp;
    QAction *mnuExit, *mnuCUI, *mnuGUI, *mnuSetting, *mnuTimerSet, *mnuHelpFile, *mnuAbout;
};
ViewMenus buildViewMenus(QMainWindow *window, const QString &cuiCaption, bool cuiChecked);

} // namespace quorvel
