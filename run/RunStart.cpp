/*
 * Sets a run going and ties the day files' retention to the monitor's passFinished signal.
 */
#include "run/RunStart.h"

#include "config/OptionsFile.h"
#include "log/LogLayout.h"
#include "monitor/Monitor.h"

namespace quorvel
{

void startPasses(Monitor &monitor)
{
    monitor.resolveNames();
    monitor.runPass();
    monitor.startTicks();
}

DayFileUpkeep::DayFileUpkeep(Monitor &monitor, const OptionsStore &options, QObject *parent)
    : QObject(parent), m_options(options), m_keeper(logFolderName())
{
    // With this as the context object the connection ends with it, so the lambda never touches a
    // destroyed m_keeper.
    connect(&monitor, &Monitor::passFinished, this, [this](const PassReport &report) {
        m_keeper.passAt(report.time.date(), m_options.current().keepDays);
    });
}

} // namespace quorvel
