#pragma once

#include "core/Notifier.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>
#include <optional>

namespace quorvel
{

// Notifications through the freedesktop notification service (org.freedesktop.Notifications)
// on a D-Bus connection, normally the session bus. Every call is asynchronous, so a server
// that hangs never holds the caller. Each notification replaces the previous one by its id;
// one that comes while the previous call is still unanswered waits for that id, and a newer
// one takes its place. Without a bus or a server the trouble is told once as a line through
// warn (standard error unless given) until a notification gets through again.
// The desktop session's bus, or a connection that is not connected when the session has none.
// The session bus is never started on demand (D-Bus "autolaunch"), which would leave a bus
// daemon of the program's own behind.
QDBusConnection sessionBusIfAny();

class DbusNotifier : public QObject, public Notifier
{
    Q_OBJECT
public:
    explicit DbusNotifier(const QDBusConnection &connection = sessionBusIfAny(),
                          std::function<void(const QString &)> warn = {}, int callTimeoutMs = 10000,
                          QObject *parent = nullptr);

    void notify(const Notification &notification) override;

    // The id the server gave the last notification; 0 before the first.
    quint32 lastId() const { return m_id; }
    bool waiting() const { return m_waiting; }

signals:
    void answered(bool delivered);

private:
    void send(const Notification &notification);
    void trouble(const QString &reason);

    QDBusConnection m_connection;
    std::function<void(const QString &)> m_warn;
    int m_timeoutMs;
    quint32 m_id = 0;
    bool m_waiting = false;
    bool m_told = false;
    std::optional<Notification> m_next;
};

} // namespace quorvel
