#include "ui/RunLifecycle.h"

#include "config/BrokenFiles.h"
#include "config/PointTableFile.h"
#include "config/SettingsFile.h"
#include "core/ExitStatus.h"
#include "core/PublicModule.h"
#include "monitor/Monitor.h"
#include "run/RunFolder.h"

#include <QTimer>

#include <cstdio>

#include <utility>

namespace quorvel
{

RunLifecycle::RunLifecycle(PublicModule &state, Monitor &monitor, WindowRegistry &windows,
                           RunHost &host, const QString &lockPath)
    : m_state(state), m_monitor(monitor), m_windows(windows), m_host(host), m_lockPath(lockPath)
{
}

bool RunLifecycle::holdInstanceLock()
{
    if (m_lock && m_lock->held())
        return true;
    // Held, what a cut-short save left is gone too (no other copy can be saving now).
    m_lock = std::make_unique<FolderLock>(holdWorkingFolder(m_lockPath));
    if (m_lock->held()) {
        if (const QString warning = m_lock->warning(); !warning.isEmpty()) {
            std::fputs(("quorvel: " + warning + "\n").toUtf8().constData(), stderr);
            m_monitor.troubles().raise(Trouble::Lock, warning);
            m_host.scheduleReports();
        }
        return true;
    }
    const QString text = m_lock->explanation(QStringLiteral("quorvel"), true);
    std::fputs(text.toUtf8().constData(), stderr);
    // Where no lock of any kind can be had, a second program on the folder could not be kept
    // out: this one does not monitor either, and says so in a box as it ends.
    if (m_lock->state() == FolderLock::State::Unavailable) {
        QString box = text.trimmed();
        box.remove(0, box.indexOf(u' ') + 1); // without the program name that begins the line
        m_monitor.troubles().raise(Trouble::Lock, box);
    }
    return false;
}

int RunLifecycle::lockRefusedStatus() const
{
    return m_lock && m_lock->state() == FolderLock::State::Unavailable ? ExitNoLock : ExitOk;
}

void RunLifecycle::setEnding()
{
    // Monitoring stops with the run: no pass or look-up result arrives after this.
    m_ending = true;
    m_monitor.stop();
}

void RunLifecycle::closeSequence(WindowId closing)
{
    setEnding();
    saveBoth();
    const WindowId other = closing == WindowId::CUI ? WindowId::GUI : WindowId::CUI;
    for (WindowId id :
         {WindowId::Initialize, WindowId::TimerSet, other, WindowId::About, WindowId::Setting})
        m_windows.unload(id);
    // Windows added later close after those, in the order of their ids.
    for (int i = 0; i < kWindowCount; ++i)
        if (WindowId(i) != closing)
            m_windows.unload(WindowId(i));
}

FileResult RunLifecycle::saveBoth()
{
    const FileResult table = SavePointTable(m_state);
    m_monitor.troubles().note(Trouble::SavePointTable, table);
    const FileResult settings =
        SaveSettings(m_state, m_host.viewGeometry(false), m_host.viewGeometry(true));
    m_monitor.troubles().note(Trouble::SaveSettings, settings);
    m_host.scheduleReports();
    return table ? settings : table;
}

void RunLifecycle::quit(int status)
{
    m_exitStatus = status;
    setEnding();
    QTimer::singleShot(0, this, &RunLifecycle::finish);
}

void RunLifecycle::lastWindowGone()
{
    QTimer::singleShot(0, this, &RunLifecycle::finish);
}

void RunLifecycle::finish()
{
    if (m_finished)
        return;
    // Troubles found by the last work (a save at close) are still told, unless the run
    // was ended from outside, where no one may be there to answer.
    if (!m_terminated)
        m_host.showReportsNow(nullptr);
    m_finished = true;
    emit runFinished(m_exitStatus);
}

void RunLifecycle::terminateRequested()
{
    if (m_finished)
        return;
    m_terminated = true;
    const WindowRegistry &w = m_windows;
    // In the environment or point settings dialog nothing unconfirmed is saved.
    const QWidget *dialog = w.window(WindowId::Initialize);
    const bool inDialog = (dialog && dialog->isVisible()) || w.exists(WindowId::Setting);
    if (inDialog || (!w.exists(WindowId::CUI) && !w.exists(WindowId::GUI))) {
        quit(0);
        return;
    }
    const QWidget *graphic = w.window(WindowId::GUI);
    if (m_state.graphicViewActive() && graphic && graphic->isVisible())
        m_windows.unload(WindowId::GUI);
    else if (w.exists(WindowId::CUI))
        m_windows.unload(WindowId::CUI);
    else
        m_windows.unload(WindowId::GUI);
}

} // namespace quorvel
