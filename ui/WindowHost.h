#pragma once

#include "core/PublicModule.h"
#include "monitor/Monitor.h"
#include "monitor/RunHistory.h"
#include "ui/MessageBoxes.h"
#include "ui/RunLifecycle.h"
#include "ui/ViewControl.h"
#include "ui/WindowRegistry.h"

#include <functional>

class QObject;
class QWidget;

namespace quorvel
{

class Alerts;
class OptionsStore;

// What a window may touch of the program: the shared state, the monitoring work, the run,
// the alerts, the other windows, and the steps that several windows take.
class WindowHost : public ViewControl
{
public:
    virtual PublicModule &state() = 0;
    virtual Monitor &monitor() = 0;
    virtual RunLifecycle &run() = 0;
    // Notifications and the tray icon.
    virtual Alerts &alerts() = 0;
    // The settings of Options.ini, read once at start; saving them puts them in force.
    virtual OptionsStore &options() = 0;
    // Every pass of this run, whether logging is on or not.
    virtual const RunHistory &runHistory() const = 0;
    // Calls `slot` each time a pass has finished and runHistory() holds it, while `context`
    // lives.
    virtual void whenPassRecorded(QObject *context, std::function<void()> slot) = 0;

    using ViewControl::windows;
    virtual WindowRegistry &windows() = 0;
    // The window of class W. Touching one creates it, hidden, running its load handler.
    template <class W> W &window() { return windows().template touch<W>(*this); }
    // A window on its way out leaves the registry; the run ends with the last one.
    virtual void forget(WindowId id) = 0;

    // Steps that several windows take, each in the order its caller gives.
    virtual void showInitialize() = 0; // network environment dialog from a view
    virtual void showStartView() = 0;
    // The interval in force to the ticks, when they run, and to the text view's label, when
    // that view exists.
    virtual void applyInterval() = 0;
    // The point settings dialog has closed after a save: the text view's rows from the new
    // table, the ticks on the first time, the names looked up, the active view shown and a
    // pass run with the view commands enabled again.
    virtual void pointSettingsSaved() = 0;
    virtual void setViewCommandsEnabled(bool enabled) = 0;
    virtual void openHelp(QWidget *parent) = 0;
    // Serves the metrics at the address from now on ([Metrics] Listen= of Options.ini; empty:
    // none); one that cannot be used or bound is told as a trouble and monitoring goes on.
    virtual void applyMetrics(const QString &address) = 0;
    // A modal question or warning, shown at once.
    virtual MsgAnswer ask(QWidget *parent, const QString &text, const QString &title,
                          MsgButtons buttons = MsgButtons::Ok,
                          MsgIcon icon = MsgIcon::Exclamation) = 0;
};

} // namespace quorvel
