#pragma once

#include "config/ConfigFile.h"
#include "config/Resolver.h"
#include "config/SettingsFile.h"
#include "core/Clock.h"
#include "log/DailyLog.h"
#include "core/ModuleStatus.h"
#include "core/Prober.h"
#include "core/PublicModule.h"
#include "monitor/Monitor.h"
#include "log/LogRetention.h"
#include "monitor/RunHistory.h"
#include "monitor/Troubles.h"
#include "ui/MessageBoxes.h"
#include "ui/RunLifecycle.h"
#include "ui/ViewControl.h"
#include "ui/WindowRegistry.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

class QWidget;

namespace quorvel
{

class frmInitialize;
class frmCUI;
class frmGUI;
class frmSetting;
class frmTimerSet;
class frmAbout;
class frmHistory;
class Alerts;

// What the program talks to outside itself; tests hand in fakes.
struct Services {
    Prober &prober;
    Resolver &resolver;
    const Clock &clock;
    MessageBoxes &messages;
    // Opens a page in the desktop's browser and tells later whether one opened it.
    std::function<void(const QUrl &, std::function<void(bool opened)>)> openUrl;
    QString lockPath;                          // single-instance lock file
    BlockingWork work = BlockingWork::WorkerThreads;
};

// The running program: the shared state, the windows, and the steps that windows share.
class Program : public QObject, public ViewControl, private RunHost
{
    Q_OBJECT
public:
    explicit Program(const Services &services);
    ~Program() override;

    PublicModule state;

    // Creates frmInitialize, whose load handler is the start-up sequence, and shows it when
    // the sequence leaves it as the network environment dialog.
    void start();

    // The windows. Touching one creates it, hidden, running its load handler.
    frmInitialize &initialize();
    frmCUI &cui();
    frmGUI &gui();
    frmSetting &setting();
    frmTimerSet &timerSet();
    frmAbout &about();
    frmHistory &history();
    WindowRegistry &windows() { return m_windows; }
    const WindowRegistry &windows() const override { return m_windows; }
    // A window on its way out leaves the registry; the run ends with the last one.
    void forget(WindowId id);

    // Steps that several windows take, each in the order its caller gives.
    QWidget &activeView() override; // the view that the view mode shows
    bool graphicViewActive() const override { return state.graphicViewActive(); }
    void showInitialize();       // network environment dialog from a view
    void showStartView();
    // Sets the view mode, shows that view in place of the other and runs a pass.
    void switchView(bool graphic) override;
    // The interval in force to the ticks, when they run, and to the text view's label, when
    // that view exists.
    void applyInterval();
    // The point settings dialog has closed after a save: the text view's rows from the new
    // table, the ticks on the first time, the names looked up, the active view shown and a
    // pass run with the view commands enabled again.
    void pointSettingsSaved();
    void setViewCommandsEnabled(bool enabled);
    void openHelp(QWidget *parent);

    // The monitoring work, which runs beside the windows.
    Monitor &monitor() { return *m_monitor; }

    // A modal question or warning, shown at once.
    MsgAnswer ask(QWidget *parent, const QString &text, const QString &title,
                  MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::Exclamation);
    // Troubles found by background work are shown once the work has ended, each once until
    // it clears.
    void report(Trouble kind, const QString &text) override;

    RunLifecycle &run() { return m_run; }
    bool ending() const override { return m_run.ending(); }
    void quit(int status) override;

    // Notifications and the tray icon.
    Alerts &alerts() { return *m_alerts; }


    // Every pass of this run, whether logging is on or not.
    const RunHistory &runHistory() const { return m_runHistory; }

signals:
    void programFinished(int status);
    // A pass has finished and runHistory() holds it.
    void passRecorded();

private:
    // A view's outer geometry as it is saved; the view is created, hidden, if not there.
    WindowGeometry viewGeometry(bool graphic) override;
    void scheduleReports() override;
    // Shows every report still queued, parented to the given window.
    void showReportsNow(QWidget *parent) override;
    void showView(bool graphic); // shows the graphic or the text view, modeless
    void flushReports();
    void passFinished(const PassReport &pass);

    Services m_services;
    RunHistory m_runHistory;
    DayFileKeeper m_logKeeper{QStringLiteral("LOG")};
    WindowRegistry m_windows;
    std::unique_ptr<Monitor> m_monitor;
    RunLifecycle m_run;
    std::unique_ptr<Alerts> m_alerts;
    int m_boxesOpen = 0;
    bool m_flushScheduled = false;
};

} // namespace quorvel
