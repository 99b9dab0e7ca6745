#pragma once

#include "config/ConfigFile.h"
#include "config/FolderLock.h"
#include "ui/WindowRegistry.h"

#include <QObject>

#include <memory>

namespace quorvel
{

class Monitor;
struct PublicModule;
struct WindowGeometry;

// What the run needs of the program beyond the shared state, the monitor and the windows.
class RunHost
{
public:
    virtual ~RunHost() = default;
    // A view's outer geometry as it is saved; the view is created, hidden, if it is not there.
    virtual WindowGeometry viewGeometry(bool graphic) = 0;
    // Troubles are shown once the work that found them has ended.
    virtual void scheduleReports() = 0;
    virtual void showReportsNow(QWidget *parent) = 0;
};

// The run from the single-instance lock to its end: the close sequence, saving both
// configuration files, quitting, and ending from outside (SIGTERM, SIGINT, session end).
class RunLifecycle : public QObject
{
    Q_OBJECT
public:
    RunLifecycle(PublicModule &state, Monitor &monitor, WindowRegistry &windows, RunHost &host,
                 const QString &lockPath);

    // One program per working folder: true when this process holds the folder's lock (or
    // could take it now). Taken before anything in the folder is read; a second program is
    // told on standard error who holds it. Where no lock can be had at all, false too, with
    // a trouble queued that says why.
    bool holdInstanceLock();
    // The exit status of a start that holdInstanceLock() refused: 0 for another program
    // monitoring the folder, ExitNoLock where no lock could be had.
    int lockRefusedStatus() const;
    // Both files written, then the other windows closed in their order; run by the view
    // whose close ends the run.
    void closeSequence(WindowId closing);
    // Both configuration files; a file that cannot be written is reported, the other is
    // still written. Returns the first failure.
    FileResult saveBoth();
    // Ends the run with this status once the event loop gets to it.
    void quit(int status);
    // SIGTERM, SIGINT or the session's end.
    void terminateRequested();
    // The last window has gone.
    void lastWindowGone();

    bool ending() const { return m_ending; }
    void setEnding();
    bool finished() const { return m_finished; }
    int exitStatus() const { return m_exitStatus; }

signals:
    void runFinished(int status);

private:
    void finish();

    PublicModule &m_state;
    Monitor &m_monitor;
    WindowRegistry &m_windows;
    RunHost &m_host;
    const QString m_lockPath;
    std::unique_ptr<FolderLock> m_lock;
    bool m_ending = false;
    bool m_finished = false;
    bool m_terminated = false;
    int m_exitStatus = 0;
};

} // namespace quorvel
