#pragma once

#include <QString>

namespace quorvel
{

// The desktop session's bus as the session names it: $DBUS_SESSION_BUS_ADDRESS, else the
// socket that systemd and dbus-broker put at $XDG_RUNTIME_DIR/bus; empty without either.
// Never a bus started on demand (D-Bus "autolaunch"), which would leave a bus daemon of
// the program's own behind.
QString sessionBusAddress();

enum class BusAnswer {
    Answers, // a bus daemon took part in the first step of the protocol in time
    Silent,  // something listens but never answers: a stopped or hung daemon
    Missing, // nothing to connect to
};

// Connects to the first unix socket of the address and waits at most timeoutMs for the
// daemon's answer to the authentication greeting, outside Qt and libdbus, so that nothing
// else waits with it. Addresses of other transports are taken to answer.
BusAnswer checkBus(const QString &address, int timeoutMs);

// Run once before the application object exists. Qt itself reaches the session bus on the
// window thread as soon as the first window is made (accessibility, the tray), and a bus
// that does not answer would hold it for minutes. When the bus is silent, Qt is given an
// address that fails at once; notifications keep the real one (notificationBusAddress) and
// try it again later, off the window thread.
void keepQtOffSilentBus(int timeoutMs = 500);
// The address notifications use: the session's own, even when Qt was kept off it.
QString notificationBusAddress();

} // namespace quorvel
