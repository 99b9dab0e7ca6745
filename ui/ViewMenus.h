#pragma once

#include <QString>

class QAction;
class QMainWindow;
class QMenu;

namespace quorvel
{

// The menu tree both monitor views share; only the caption of the text-view item differs.
struct ViewMenus {
    QMenu *mnuFile = nullptr, *mnuType = nullptr, *mnuSet = nullptr, *mnuHelp = nullptr;
    QAction *mnuExit = nullptr, *mnuCUI = nullptr, *mnuGUI = nullptr, *mnuSetting = nullptr,
            *mnuTimerSet = nullptr, *mnuNotifySet = nullptr, *mnuMetricsSet = nullptr, *mnuHelpFile = nullptr,
            *mnuAbout = nullptr, *mnuHistory = nullptr;
    // Checked while the login item (the autostart entry) exists.
    QAction *mnuLogin = nullptr;
    // The four top-level items, which belong to the view commands.
    void setTopMenusEnabled(bool enabled);
};
ViewMenus buildViewMenus(QMainWindow *window, const QString &cuiCaption, bool cuiChecked);

} // namespace quorvel
