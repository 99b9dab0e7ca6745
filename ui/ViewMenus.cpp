/*
 * Builds the menu bar of a monitor view and returns pointers to its menus and actions. Each
 * top-level menu is made first and then given its items in display order. The window and its menus
 * own what is created, so the returned struct must not be used after the window is gone.
 */
#include "ui/ViewMenus.h"

#include "ui/Mnemonic.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace quorvel
{

namespace
{

QMenu *topMenu(QMainWindow *w, const char *name, const QString &caption)
{
    QMenu *m = w->menuBar()->addMenu(caption);
    m->setObjectName(QLatin1String(name));
    // The entry in the menu bar is an action object of its own, so it needs the name too.
    m->menuAction()->setObjectName(QLatin1String(name));
    return m;
}

QAction *item(QMenu *menu, const char *name, const QString &caption)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    return a;
}

// A checked item that stays checked when chosen.
void keepChecked(QAction *a)
{
    a->setCheckable(true);
    a->setChecked(true);
    // Choosing a checkable action flips it before triggered is sent, so the chosen item would lose
    // its mark; this puts it back. setChecked does not send triggered, so the handler does not
    // call itself.
    QObject::connect(a, &QAction::triggered, a, [a] { a->setChecked(true); });
}

} // namespace

// Needs all four pointers set, as buildViewMenus leaves them.
void ViewMenus::setTopMenusEnabled(bool enabled)
{
    for (QMenu *m : {mnuFile, mnuType, mnuSet, mnuHelp})
        m->menuAction()->setEnabled(enabled);
}

ViewMenus buildViewMenus(QMainWindow *w, const QString &cuiCaption, bool cuiChecked)
{
    ViewMenus m{};
    m.mnuFile = topMenu(w, "mnuFile", withKey(QStringLiteral("ファイル"), 'F'));
    m.mnuExit = item(m.mnuFile, "mnuExit", withKey(QStringLiteral("終了"), 'X'));
    m.mnuType = topMenu(w, "mnuType", withKey(QStringLiteral("表示"), 'V'));
    m.mnuCUI = item(m.mnuType, "mnuCUI", withKey(cuiCaption, 'T'));
    m.mnuGUI = item(m.mnuType, "mnuGUI", withKey(QStringLiteral("画像表示"), 'G'));
    // The other item stays a plain command without a mark: with cuiChecked true, mnuCUI is marked
    // and mnuGUI is not.
    keepChecked(cuiChecked ? m.mnuCUI : m.mnuGUI);
    m.mnuType->addSeparator();
    m.mnuHistory = item(m.mnuType, "mnuHistory", withKey(QStringLiteral("接続履歴"), 'H'));
    m.mnuSet = topMenu(w, "mnuSet", withKey(QStringLiteral("設定"), 'S'));
    m.mnuSetting = item(m.mnuSet, "mnuSetting", withKey(QStringLiteral("ネット環境設定"), 'N'));
    m.mnuTimerSet = item(m.mnuSet, "mnuTimerSet", withKey(QStringLiteral("監視間隔設定"), 'T'));
    m.mnuNotifySet = item(m.mnuSet, "mnuNotifySet", withKey(QStringLiteral("通知設定"), 'A'));
    m.mnuMetricsSet = item(m.mnuSet, "mnuMetricsSet", withKey(QStringLiteral("メトリクス設定"), 'M'));
    m.mnuSet->addSeparator();
    m.mnuLogin = item(m.mnuSet, "mnuLogin", withKey(QStringLiteral("ログイン時に起動する"), 'L'));
    m.mnuLogin->setCheckable(true);
    m.mnuHelp = topMenu(w, "mnuHelp", withKey(QStringLiteral("ヘルプ"), 'H'));
    m.mnuHelpFile = item(m.mnuHelp, "mnuHelpFile", withKey(QStringLiteral("ヘルプ"), 'H'));
    m.mnuAbout = item(m.mnuHelp, "mnuAbout", withKey(QStringLiteral("バージョン情報"), 'A'));
    return m;
}

} // namespace quorvel
