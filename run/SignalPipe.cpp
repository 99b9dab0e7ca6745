/*
 * Carries signals out of the handler: onSignal() writes the number as one byte into the socket
 * pair, the notifier sees the other end readable, and take() reads the byte and emits the matching
 * Qt signal.
 */
#include "run/SignalPipe.h"

#include "core/EndWatchdog.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvel
{

namespace
{

int g_signalPipe[2] = {-1, -1};

void onSignal(int signal)
{
    // write() may change errno while the interrupted code has yet to read its own.
    const int saved = errno;
    const char c = char(signal);
    [[maybe_unused]] const ssize_t n = write(g_signalPipe[1], &c, 1);
    if (signal != SIGHUP)
        EndWatchdog::requested();
    errno = saved;
}

} // namespace

SignalPipe::SignalPipe(HangUp hangUp, QObject *parent) : QObject(parent)
{
    // A second object finds the pair open and stays uninstalled. The pair is non-blocking, so a
    // full one makes the handler's write fail rather than hang.
    if (g_signalPipe[0] >= 0 ||
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &SignalPipe::take);
    struct sigaction sa {
    };
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    if (hangUp == HangUp::Reloads)
        sigaction(SIGHUP, &sa, nullptr);
    m_installed = true;
}

// One signal per wake-up: the notifier fires again while more are waiting.
void SignalPipe::take()
{
    char c = 0;
    if (read(g_signalPipe[0], &c, 1) != 1)
        return;
    if (c == SIGHUP) {
        emit reloadRequested();
    } else {
        EndWatchdog::taken();
        emit endRequested();
    }
}

} // namespace quorvel
