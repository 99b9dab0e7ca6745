#pragma once

#include <QObject>

namespace quorvel
{

// SIGTERM and SIGINT (and SIGHUP where asked) taken into the event loop: the handler only
// writes the signal's number into a socket pair, and the signal is told from the event loop.
// A request to end also wakes the end watchdog (EndWatchdog), which ends a run whose event
// loop is held up between writes; the watchdog is told it was taken before endRequested().
// One per process; the handlers stay until the process ends.
class SignalPipe : public QObject
{
    Q_OBJECT
public:
    enum class HangUp { Default, Reloads }; // SIGHUP left as it is, or taken for reloadRequested()

    explicit SignalPipe(HangUp hangUp, QObject *parent = nullptr);
    // False when no socket pair could be had: the signals then keep their default action.
    bool installed() const { return m_installed; }

signals:
    void endRequested();    // SIGTERM, SIGINT
    void reloadRequested(); // SIGHUP, with HangUp::Reloads

private:
    void take();

    bool m_installed = false;
};

} // namespace quorvel
