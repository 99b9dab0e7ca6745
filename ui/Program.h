#pragma once

#include "config/ConfigFile.h"
#include "config/Resolver.h"
#include "config/SettingsFile.h"
#include "core/Clock.h"
#include "core/DailyLog.h"
#include "core/ModuleStatus.h"
#include "core/Prober.h"
#include "core/PublicModule.h"
#include "ui/MessageBoxes.h"
#include "ui/WindowRegistry.h"

#include <QList>
#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QSet>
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

// What the program talks to outside itself; tests hand in fakes.
struct Services {
    Prober &prober;
    Resolver &resolver;
    const Clock &clock;
    MessageBoxes &messages;
    std::function<bool(const QUrl &)> openUrl; // the desktop's browser
    QString lockPath;                          // single-instance lock file
};

// The running program: the shared state, the six windows (each created hidden with its load
// handler on first touch, forgotten when closed) and the work that windows share: passes,
// name resolution, saves, message boxes.
class Program : public QObject, public ViewProvider
{
    Q_OBJECT
public:
    explicit Program(const Services &services);
    ~Program() override;

    PublicModule state;
    const Services &services() const { return m_services; }

    // Creates frmInitialize, whose load handler is the start-up sequence, and shows it when
    // the sequence leaves it as the network environment dialog.
    void start();

    // Window registry. Touching a window creates it, hidden, running its load handler.
    frmInitialize &initialize();
    frmCUI &cui();
    frmGUI &gui();
    frmSetting &setting();
    frmTimerSet &timerSet();
    frmAbout &about();
    bool exists(WindowId id) const { return m_windows.exists(id); }
    QWidget *window(WindowId id) const { return m_windows.window(id); }
    void unload(WindowId id) { m_windows.unload(id); }
    void forget(WindowId id);
    int windowCount() const { return m_windows.count(); }
    WindowRegistry &windows() { return m_windows; }
    // The view that the view mode shows.
    QWidget &activeView();

    // The views' shared commands.
    void showInitialize();       // network environment dialog from a view
    void showView(bool graphic); // shows the graphic or the text view, modeless
    // Sets the view mode, shows that view in place of the other and runs a pass.
    void switchView(bool graphic);
    void setViewCommandsEnabled(bool enabled);
    void openHelp(QWidget *parent);
    void closeSequence(WindowId closing); // both files written, the other windows closed

    // Monitoring work; none of these starts inside another.
    void runPass();
    void resolveNames();
    void tick();
    bool busy() const { return m_busy > 0 || m_boxesOpen > 0; }
    // True while a pass or a name resolution runs.
    bool working() const { return m_busy > 0; }
    // A user's close that arrives during work is carried out once the work has ended.
    void closeAfterWork(QWidget *window);

    // Both configuration files; false (and the error reported) when one cannot be written.
    FileResult saveBoth();
    WindowGeometry cuiGeometry();
    WindowGeometry guiGeometry();

    // A modal question or warning, shown at once.
    MsgAnswer ask(QWidget *parent, const QString &text, const QString &title,
                  MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::Exclamation);
    // A trouble found by background work: shown after the work has ended, once until
    // clearTrouble(key) says it went away.
    void report(const QString &key, const QString &text);
    void clearTrouble(const QString &key);

    // Single instance: true when this process holds the lock (or could take it now).
    bool holdInstanceLock();
    // Ends the run with this status once the event loop gets to it.
    void quit(int status);
    // SIGTERM, SIGINT or the session's end.
    void terminateRequested();
    bool ending() const { return m_ending; }
    int exitStatus() const { return m_exitStatus; }
    bool finished() const { return m_finished; }

    TextViewSink &textView() override;
    GraphicViewSink &graphicView() override;

signals:
    void programFinished(int status);

private:
    void flushReports();
    void workStarted();
    void workEnded();
    void afterWork();
    void scheduleFlush();
    void finish();

    Services m_services;
    DailyLog m_log;
    WindowRegistry m_windows;
    std::unique_ptr<QLockFile> m_lock;
    int m_busy = 0;
    int m_boxesOpen = 0;
    bool m_ending = false;
    bool m_finished = false;
    bool m_terminated = false;
    bool m_terminatePending = false;
    QList<QPointer<QWidget>> m_closeAfterWork;
    bool m_flushScheduled = false;
    int m_exitStatus = 0;
    struct Report {
        QString key, text;
    };
    QList<Report> m_reports;
    QSet<QString> m_troubles;
};

} // namespace quorvel
