#include "core/EndWatchdog.h"

#include "core/ExitStatus.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <semaphore.h>
#include <thread>
#include <unistd.h>

namespace quorvel
{

namespace
{

// From the request: how long the event loop gets to end the run itself, more once it has
// taken the request (its close sequence is saving), and the limit by which the process
// is gone in any case.
constexpr long kLoopMs = 500;
constexpr long kTakenMs = 850;
constexpr long kLimitMs = 950;

std::atomic<int> g_inFlight{0};
std::atomic<bool> g_closing{false};
std::atomic<bool> g_taken{false};
std::atomic<bool> g_started{false};
sem_t g_wake;

long elapsedMs(const timespec &since)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - since.tv_sec) * 1000 + (now.tv_nsec - since.tv_nsec) / 1'000'000;
}

void nap()
{
    const timespec step{0, 5'000'000};
    nanosleep(&step, nullptr);
}

// The lock file goes only when it names this process: a lock this process never took
// (a second copy) belongs to the program that holds it.
void removeOwnLock(const std::string &lockPath)
{
    if (lockPath.empty())
        return;
    // Non-blocking: a FIFO put in the lock file's place must not hold the end.
    const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return;
    char text[32] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n > 0 && std::strtoll(text, nullptr, 10) == ::getpid())
        ::unlink(lockPath.c_str());
}

void watch(std::string lockPath)
{
    while (sem_wait(&g_wake) != 0) {
        if (errno != EINTR)
            return;
    }
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    // A normal end, well within the time, ends the process and this thread with it.
    while (elapsedMs(start) < (g_taken.load() ? kTakenMs : kLoopMs))
        nap();
    g_closing.store(true);
    while (g_inFlight.load() > 0 && elapsedMs(start) < kLimitMs)
        nap();
    removeOwnLock(lockPath);
    static const char between[] = "quorvel: 終了の要求を受けた処理が止まっていたため、書き込みの"
                                  "途中でないことを確かめて終了しました。\n";
    static const char cut[] = "quorvel: 終了の要求を受けた処理が止まっていたため、書き込みの終わりを"
                              "待たずに終了しました（保存の途中だった設定ファイルは前の内容のままです）。\n";
    const bool writing = g_inFlight.load() > 0;
    [[maybe_unused]] const ssize_t w = writing ? ::write(STDERR_FILENO, cut, sizeof cut - 1)
                                               : ::write(STDERR_FILENO, between, sizeof between - 1);
    ::_exit(ExitOk);
}

} // namespace

WriteInFlight::WriteInFlight()
{
    g_inFlight.fetch_add(1);
    if (g_closing.load()) {
        // The watchdog is ending the process: this write never begins.
        g_inFlight.fetch_sub(1);
        for (;;)
            ::pause();
    }
}

WriteInFlight::~WriteInFlight()
{
    g_inFlight.fetch_sub(1);
}

namespace EndWatchdog
{

void start(const std::string &lockPath)
{
    if (g_started.exchange(true))
        return;
    sem_init(&g_wake, 0, 0);
    std::thread(watch, lockPath).detach();
}

void requested()
{
    if (g_started.load())
        sem_post(&g_wake);
}

void taken()
{
    g_taken.store(true);
}

int writesInFlight()
{
    return g_inFlight.load();
}

bool ending()
{
    return g_closing.load();
}

} // namespace EndWatchdog

} // namespace quorvel
