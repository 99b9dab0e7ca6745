#pragma once

#include "config/OptionsFile.h"
#include "config/ConfigFile.h"
#include "config/Resolver.h"
#include "config/SettingsFile.h"
#include "core/Clock.h"
#include "core/ModuleStatus.h"
#include "core/Prober.h"
#include "core/PublicModule.h"
#include "log/DailyLog.h"
#include "monitor/Monitor.h"
#include "monitor/RunHistory.h"
#include "monitor/Troubles.h"
#include "run/RunStart.h"
#include "ui/MessageBoxes.h"
#include "ui/RunLifecycle.h"
#include "ui/WindowHost.h"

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

// The running program: the shared state, the window registry, and the wiring between the
// monitor, the windows and the helpers beside them. The windows see it as a WindowHost.
class Program : public QObject, private WindowHost, private RunHost
{
    Q_OBJECT
public:
    explicit Program(const Services &services);
    ~Program() override;

    PublicModule &state() override { return m_state; }

    // Creates frmInitialize, whose load handler is the start-up sequence, and shows it when
    // the sequence leaves it as the network environment dialog.
    void start();

    using WindowHost::window;
    WindowRegistry &windows() override { return m_windows; }
    const WindowRegistry &windows() const override { return m_windows; }
    // The monitoring work, which runs beside the windows.
    Monitor &monitor() override { return *m_monitor; }
    RunLifecycle &run() override { return m_run; }
    Alerts &alerts() override { return *m_alerts; }
    OptionsStore &options() override { return m_options; }
    // The steps the windows take, for the process's own start and end and for tests.
    WindowHost &host() { return *this; }

    // Serves the metrics at the address ([Metrics] Listen= of Options.ini), or stops serving
    // them when it is empty; false, with the reason in Japanese, when it cannot be used.
    using MetricsListener = std::function<bool(const QString &address, QString *error)>;
    void setMetricsListener(MetricsListener listener) { m_metricsListener = std::move(listener); }
    // At start: the address of Options.ini, beyond loopback only once the user has agreed
    // to it for this working folder (asked now when not yet).
    void startMetricsFromOptions();

signals:
    void programFinished(int status);
    // A pass has finished and runHistory() holds it.
    void passRecorded();

private:
    const RunHistory &runHistory() const override { return m_runHistory; }
    void whenPassRecorded(QObject *context, std::function<void()> slot) override;
    void forget(WindowId id) override;
    QWidget &activeView() override; // the view that the view mode shows
    bool graphicViewActive() const override { return m_state.graphicViewActive(); }
    void showInitialize() override;
    void showStartView() override;
    void switchView(bool graphic) override;
    void applyInterval() override;
    void pointSettingsSaved() override;
    void setViewCommandsEnabled(bool enabled) override;
    void openHelp(QWidget *parent) override;
    void applyMetrics(const QString &address) override;
    MsgAnswer ask(QWidget *parent, const QString &text, const QString &title,
                  MsgButtons buttons = MsgButtons::Ok,
                  MsgIcon icon = MsgIcon::Exclamation) override;
    // Troubles found by background work are shown once the work has ended, each once until
    // it clears, in boxes that do not take the focus.
    void report(Trouble kind, const QString &text) override;
    bool ending() const override { return m_run.ending(); }
    bool firstStartUnfinished() const override;
    bool askQuitFirstStart(QWidget *parent) override;
    void quit(int status) override;

    // A view's outer geometry as it is saved; the view is created, hidden, if not there.
    WindowGeometry viewGeometry(bool graphic) override;
    void scheduleReports() override;
    // Shows every report still queued, each in a modal box parented to the given window
    // while it exists (at the end of the run, when nothing would wait for a posted one).
    void showReportsNow(QWidget *parent) override;
    void showView(bool graphic); // shows the graphic or the text view, modeless
    void flushReports();
    void passFinished(const PassReport &pass);

    PublicModule m_state;
    Services m_services;
    RunHistory m_runHistory;
    WindowRegistry m_windows;
    std::unique_ptr<Monitor> m_monitor;
    RunLifecycle m_run;
    OptionsStore m_options;
    DayFileUpkeep m_logUpkeep{*m_monitor, m_options};
    std::unique_ptr<Alerts> m_alerts;
    MetricsListener m_metricsListener;
    int m_boxesOpen = 0;
    bool m_flushScheduled = false;
};

} // namespace quorvel
