#include "ui/ViewMenus.h"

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
    QObject::connect(a, &QAction::triggered, a, [a] { a->setChecked(true); });
}

} // namespace

void ViewMenus::setTopMenusEnabled(bool enabled)
{
    for (QMenu *m : {mnuFile, mnuType, mnuSet, mnuHelp})
        m->menuAction()->setEnabled(enabled);
}

ViewMenus buildViewMenus(QMainWindow *w, const QString &cuiCaption, bool cuiChecked)
{
    ViewMenus m{};
    m.mnuFile = topMenu(w, "mnuFile", QStringLiteral("ファイル"));
    m.mnuExit = item(m.mnuFile, "mnuExit", QStringLiteral("終了"));
    m.mnuType = topMenu(w, "mnuType", QStringLiteral("表示"));
    m.mnuCUI = item(m.mnuType, "mnuCUI", cuiCaption);
    m.mnuGUI = item(m.mnuType, "mnuGUI", QStringLiteral("画像表示"));
    keepChecked(cuiChecked ? m.mnuCUI : m.mnuGUI);
    m.mnuType->addSeparator();
    m.mnuHistory = item(m.mnuType, "mnuHistory", QStringLiteral("接続履歴"));
    m.mnuSet = topMenu(w, "mnuSet", QStringLiteral("設定"));
    m.mnuSetting = item(m.mnuSet, "mnuSetting", QStringLiteral("ネット環境設定"));
    m.mnuTimerSet = item(m.mnuSet, "mnuTimerSet", QStringLiteral("監視間隔設定"));
    m.mnuNotifySet = item(m.mnuSet, "mnuNotifySet", QStringLiteral("通知設定"));
    m.mnuMetricsSet = item(m.mnuSet, "mnuMetricsSet", QStringLiteral("メトリクス設定"));
    m.mnuSet->addSeparator();
    m.mnuLogin = item(m.mnuSet, "mnuLogin", QStringLiteral("ログイン時に起動する"));
    m.mnuLogin->setCheckable(true);
    m.mnuHelp = topMenu(w, "mnuHelp", QStringLiteral("ヘルプ"));
    m.mnuHelpFile = item(m.mnuHelp, "mnuHelpFile", QStringLiteral("ヘルプ"));
    m.mnuAbout = item(m.mnuHelp, "mnuAbout", QStringLiteral("バージョン情報"));
    return m;
}

} // namespace quorvel
