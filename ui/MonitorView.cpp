/*
 * Holds what the graphic and the text view have in common: the menus, the window placement and the
 * handling of open dialogs. The constructor builds the menu actions and wires them to handlers,
 * most of which pass the request on to the program object or open a dialog. Where the two views
 * differ, graphic() decides, as for the stored geometry and the switch command. Show, move and
 * resize events are also reported to the placement object.
 */
#include "ui/MonitorView.h"

#include "config/Autostart.h"
#include "ui/Controls.h"
#include "ui/ViewDialogs.h"
#include "ui/frmAbout.h"
#include "ui/frmHistory.h"
#include "ui/frmMetricsSet.h"
#include "ui/frmNotifySet.h"
#include "ui/frmTimerSet.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QTimer>

namespace quorvel
{

MonitorView::MonitorView(WindowHost &program, WindowId id, const QString &cuiCaption)
    : Form(program, id)
{
    setWindowTitle(QStringLiteral("Quorvel"));
    setWindowFlags(fixedWindowFlags(true));
    // Fills the inherited menu pointers in one assignment. It must come before the connections
    // below, which use them.
    static_cast<ViewMenus &>(*this) = buildViewMenus(this, cuiCaption, !graphic());
    connect(mnuExit, &QAction::triggered, this, &MonitorView::mnuExit_Click);
    connect(graphic() ? mnuCUI : mnuGUI, &QAction::triggered, this, &MonitorView::switchView_Click);
    connect(mnuSetting, &QAction::triggered, this, &MonitorView::mnuSetting_Click);
    connect(mnuTimerSet, &QAction::triggered, this, &MonitorView::mnuTimerSet_Click);
    connect(mnuNotifySet, &QAction::triggered, this, &MonitorView::mnuNotifySet_Click);
    connect(mnuMetricsSet, &QAction::triggered, this, &MonitorView::mnuMetricsSet_Click);
    connect(mnuHelpFile, &QAction::triggered, this, &MonitorView::mnuHelpFile_Click);
    connect(mnuAbout, &QAction::triggered, this, &MonitorView::mnuAbout_Click);
    connect(mnuHistory, &QAction::triggered, this, &MonitorView::mnuHistory_Click);
    connect(mnuLogin, &QAction::triggered, this, &MonitorView::mnuLogin_Click);
    // The file may have been made or removed by the other view or by hand.
    connect(mnuSet, &QMenu::aboutToShow, this,
            [this] { mnuLogin->setChecked(autostartEnabled()); });
    mnuLogin->setChecked(autostartEnabled());
    // F10 opens the menu bar at its first menu, as on every desktop.
    auto *menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this, [this] {
        // The shortcut is separate from the menus, so it has to check for itself that the file
        // menu is enabled.
        if (mnuFile->menuAction()->isEnabled()) {
            menuBar()->setActiveAction(mnuFile->menuAction());
        }
    });
}

void MonitorView::Form_Load()
{
    const PublicModule &s = m_program.state();
    // The two views keep separate sizes and positions, so switching between them does not mix them
    // up.
    m_placement.apply(this, graphic() ? WindowGeometry{s.vntGuiWidth, s.vntGuiHeight,
                                                       double(s.intGuiLeft), s.vntGuiTop}
                                      : WindowGeometry{s.vntCuiWidth, s.vntCuiHeight,
                                                       double(s.intCuiLeft), s.vntCuiTop});
    loadView();
}

void MonitorView::setViewCommandsEnabled(bool enabled)
{
    setTopMenusEnabled(enabled);
}

void MonitorView::mnuSetting_Click()
{
    m_program.showInitialize();
    hide();
}

void MonitorView::mnuTimerSet_Click()
{
    showDialogOf(m_program.window<frmTimerSet>(), *this);
}

void MonitorView::mnuNotifySet_Click()
{
    showDialogOf(m_program.windows().touch<frmNotifySet>(m_program), *this);
}

void MonitorView::mnuMetricsSet_Click()
{
    showDialogOf(m_program.window<frmMetricsSet>(), *this);
}

void MonitorView::mnuHelpFile_Click()
{
    m_program.openHelp(this);
}

void MonitorView::mnuAbout_Click()
{
    showDialogOf(m_program.window<frmAbout>(), *this);
}

// Modeless beside the views; the view commands stay as they are.
void MonitorView::mnuHistory_Click()
{
    frmHistory &h = m_program.window<frmHistory>();
    // show() does nothing for a window that is already visible; raise() and activateWindow() bring
    // such a window to the front.
    h.show();
    h.raise();
    h.activateWindow();
}

void MonitorView::mnuLogin_Click(bool checked)
{
    // Qt has already toggled the tick when triggered arrives, so checked is the state the user
    // wants.
    const FileResult r = checked ? enableAutostart(launcherCommand()) : disableAutostart();
    if (!r)
        m_program.ask(this, r.error, QStringLiteral("Quorvel"), MsgButtons::Ok,
                      MsgIcon::Exclamation);
    // Read back in both cases, so after a failure the tick returns to the real state. setChecked()
    // does not emit triggered, so this handler is not entered again.
    mnuLogin->setChecked(autostartEnabled());
}

void MonitorView::mnuExit_Click()
{
    close();
}

void MonitorView::switchView_Click()
{
    // Asks for the opposite of the current view.
    m_program.switchView(!graphic());
}

void MonitorView::Form_Unload()
{
    m_program.run().closeSequence(m_id);
}

bool MonitorView::event(QEvent *event)
{
    const QEvent::Type t = event->type();
    // The view brought to the front brings its open dialog along, also a minimised one.
    if (t == QEvent::WindowActivate && openViewDialog(m_program.windows()))
        QTimer::singleShot(0, this, [this] {
            if (QWidget *d = openViewDialog(m_program.windows()); d && d->parentWidget() == this)
                bringBack(*d);
        });
    // Anything else may delete this window (DeferredDelete): touch nothing afterwards.
    if (t != QEvent::Show && t != QEvent::Move && t != QEvent::Resize)
        return Form::event(event);
    // The base class handles the event first, and its result is kept so that the placement update
    // does not alter what is returned.
    const bool handled = Form::event(event);
    m_placement.frameMayHaveChanged(this);
    return handled;
}

} // namespace quorvel
