#pragma once

// A request to end (SIGTERM, SIGINT) is honoured within a second even when the thread that
// should run the close sequence is busy: a watchdog thread, woken by the signal handler,
// gives the event loop its chance first and, when the process is still there after it, ends
// it with _exit. It does so only between writes: every write that must not be cut (a save of
// a configuration file, a block of the day's log) runs inside a WriteInFlight, and once the
// watchdog has decided, no new one begins. A save cut short by the hard limit all the same
// leaves the old file whole (saves go through a temporary file and a rename), and a log line
// cut short is ended when the log is next opened.

#include <string>

namespace quorvel
{

// Marks a write that must not be cut by the watchdog's end. Cheap: one atomic counter.
class WriteInFlight
{
public:
    WriteInFlight();
    ~WriteInFlight();
    WriteInFlight(const WriteInFlight &) = delete;
    WriteInFlight &operator=(const WriteInFlight &) = delete;
};

namespace EndWatchdog
{

// Starts the watchdog thread (once). lockPath: the folder's lock file, removed at a forced
// end when this process holds it, so that the next start need not take it over.
void start(const std::string &lockPath);
// From the signal handler (async-signal-safe): a request to end has arrived.
void requested();
// From the event loop: it has taken the request and runs the close sequence.
void taken();

// Writes in flight now, and whether the watchdog has decided to end the process (for tests).
int writesInFlight();
bool ending();

} // namespace EndWatchdog

} // namespace quorvel
