#pragma once

#include "log/LogRetention.h"

#include <QObject>

namespace quorvel
{

class Monitor;
class OptionsStore;

// Monitoring begun the same way in both programs, once the configuration is in force: the
// points' names looked up, the first pass at once, then one pass per tick.
void startPasses(Monitor &monitor);

// The day files' retention following a run's passes: [Log] KeepDays= as the options hold it
// at each pass; the first pass's date is the start, each later date a day change.
class DayFileUpkeep : public QObject
{
    Q_OBJECT
public:
    // The monitor and the options outlive this.
    DayFileUpkeep(Monitor &monitor, const OptionsStore &options, QObject *parent = nullptr);

private:
    const OptionsStore &m_options;
    DayFileKeeper m_keeper;
};

} // namespace quorvel
