#pragma once

#include "log/DailyLogReader.h"

#include <QDate>
#include <QString>

#include <functional>
#include <memory>

namespace quorvel
{

// Reads a day's log file on a thread of its own, so that the window thread never waits on
// the disk. The owner asks finished() (from its own thread, e.g. on a timer) and then takes
// the result. Dropping the task before then cancels the reading without waiting for it; a
// reading still under way when the program ends is cancelled and waited for (one piece of
// the file at most), so none outlives what it uses.
class LogReadTask
{
public:
    LogReadTask(const QString &path, QDate day, qint32 until);
    // Any other work on a day's log, told by its reading status; it should look at `cancel`.
    using Job = std::function<LogFileRead(const std::atomic<bool> &cancel)>;
    explicit LogReadTask(Job job);
    ~LogReadTask();
    LogReadTask(const LogReadTask &) = delete;
    LogReadTask &operator=(const LogReadTask &) = delete;

    bool finished() const;
    // The result, once finished() is true.
    const LogFileRead &result() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// Work on the log folder that nobody waits for, on a thread of its own; one still under way
// when the program ends is waited for.
void runOnReadingThread(std::function<void()> work);

} // namespace quorvel
