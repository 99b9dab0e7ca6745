#pragma once

#include "core/PassReport.h"

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include <memory>

class QAction;

namespace quorvel
{

class ViewControl;

// The program's icon in the desktop's tray, coloured by the summary level of the last pass's
// report whichever view is shown, with each watched point's state in its tooltip. Its menu holds
// the two views and 終了; a click brings the window the user is working in to the front.
// Where the desktop has no tray the icon is simply never shown.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    explicit TrayIcon(ViewControl &program);
    ~TrayIcon() override;

    void showPass(const PassReport &pass);
    // Follows the view commands of the monitor views.
    void setCommandsEnabled(bool enabled);

    PassLevel level() const { return m_level; }
    QString toolTip() const { return m_toolTip; }
    QIcon icon() const { return m_iconNow; }
    QMenu *menu() const { return m_menu.get(); }

    QAction *mnuTrayCUI = nullptr, *mnuTrayGUI = nullptr, *mnuTrayExit = nullptr;

    // A click on the icon.
    void activate();

    static QIcon levelIcon(PassLevel level);

private:
    void refreshItems();
    void setLook(const QIcon &icon, const QString &toolTip);
    void showView(bool graphic);
    void exitProgram();
    QWidget *networkDialog() const;
    bool hasView() const;

    ViewControl &m_program;
    std::unique_ptr<QMenu> m_menu;
    // None on the platforms that never have a tray (offscreen).
    std::unique_ptr<QSystemTrayIcon> m_icon;
    QIcon m_iconNow;
    QString m_toolTip;
    PassLevel m_level = PassLevel::Normal;
    bool m_commandsEnabled = true;
};

} // namespace quorvel
