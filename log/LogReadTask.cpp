/*
 * Runs each job on a thread of its own and keeps the thread in one list until it is joined. Task
 * and thread share a State: the job's result is stored first, then `done` with release order, so
 * an owner that has seen finished() return true can read the result without a lock. `cancel` goes
 * the other way and works only as far as the job looks at it.
 */
#include "log/LogReadTask.h"

#include <mutex>
#include <thread>
#include <vector>

namespace quorvel
{

struct LogReadTask::State {
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    LogFileRead result; // written by the reading thread before done, read after it
};

namespace
{

// The reading threads not yet joined. Threads that are done are joined when the next one
// starts; the rest when the program ends.
class ReadingThreads
{
public:
    void start(std::shared_ptr<LogReadTask::State> state, LogReadTask::Job job)
    {
        std::lock_guard lock(m_mutex);
        // Only threads that have set `done` are joined here, so the caller does not wait for a
        // reading under way.
        std::erase_if(m_entries, [](Entry &e) {
            if (!e.state->done.load(std::memory_order_acquire))
                return false;
            e.thread.join();
            return true;
        });
        std::thread t([state, job = std::move(job)] {
            state->result = job(state->cancel);
            state->done.store(true, std::memory_order_release);
        });
        m_entries.push_back({std::move(state), std::move(t)});
    }
    // A std::thread destroyed while still joinable would end the program by std::terminate, so
    // each one left is joined.
    ~ReadingThreads()
    {
        std::lock_guard lock(m_mutex);
        for (Entry &e : m_entries) {
            e.state->cancel = true;
            e.thread.join();
        }
    }

private:
    struct Entry {
        std::shared_ptr<LogReadTask::State> state;
        std::thread thread;
    };
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

ReadingThreads &readingThreads()
{
    static ReadingThreads threads;
    return threads;
}

} // namespace

LogReadTask::LogReadTask(const QString &path, QDate day, qint32 until)
    : m_state(std::make_shared<State>())
{
    readingThreads().start(m_state, [path, day, until](const std::atomic<bool> &cancel) {
        return readDailyLogFile(path, day, until, &cancel);
    });
}

LogReadTask::LogReadTask(Job job) : m_state(std::make_shared<State>())
{
    readingThreads().start(m_state, std::move(job));
}

LogReadTask::~LogReadTask()
{
    m_state->cancel = true;
}

bool LogReadTask::finished() const
{
    return m_state->done.load(std::memory_order_acquire);
}

const LogFileRead &LogReadTask::result() const
{
    return m_state->result;
}

void runOnReadingThread(std::function<void()> work)
{
    // The job ignores `cancel`, so the work runs to its end unless it has a flag of its own, as
    // DayReads does.
    readingThreads().start(std::make_shared<LogReadTask::State>(),
                           [work = std::move(work)](const std::atomic<bool> &) {
                               work();
                               return LogFileRead();
                           });
}

} // namespace quorvel
