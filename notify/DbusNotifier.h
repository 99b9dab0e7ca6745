#pragma once

#include "core/Notifier.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel
{

// Notifications through the freedesktop notification service (org.freedesktop.Notifications)
// on a D-Bus connection, normally the session bus. The bus is reached, and the server asked
// once what it can show, on a worker thread (start()); every call after that is
// asynchronous, so a bus or a server that hangs never holds the caller. Each notification
// replaces the previous one by its id; one that comes while the previous call is still
// unanswered (or before the bus is reached) waits for that, and a newer one takes its place.
// Without a bus or a server the trouble is told once as a line through warn (standard error
// unless given) until a notification gets through again. When there is something to tell, a
// bus that went away since it was reached is reached afresh at its address (a restarted
// session bus), a missing one is looked for again, and one that did not answer is tried
// again at most every 30 s.
class DbusNotifier : public QObject, public Notifier
{
    Q_OBJECT
public:
    // The bus at the address (the session's, from notificationBusAddress(), unless given).
    explicit DbusNotifier(const QString &address, std::function<void(const QString &)> warn = {},
                          int callTimeoutMs = 10000, QObject *parent = nullptr);
    // A connection made by the caller; started at once.
    explicit DbusNotifier(const QDBusConnection &connection,
                          std::function<void(const QString &)> warn = {}, int callTimeoutMs = 10000,
                          QObject *parent = nullptr);
    ~DbusNotifier() override;

    // Reaches the bus off the window thread. Called once the first view and pass are there;
    // notifications before that wait for it.
    void start();

    void notify(const Notification &notification) override;
    // Withdraws the notification this program shows (CloseNotification), at the end of the
    // run; waits at most timeoutMs for a notification still on its way and for the server.
    void closeShown(int timeoutMs = 500);

    // The id the server gave the last notification; 0 before the first.
    quint32 lastId() const { return m_id; }
    bool waiting() const { return m_waiting; }
    // The server shows markup in bodies: names are escaped for it.
    bool bodyMarkup() const { return m_markup; }

    // The body as it goes to a server with or without body markup.
    static QString bodyFor(const QString &body, bool markup);

signals:
    void answered(bool delivered);
    // The bus was reached (or found missing or silent) and the server asked.
    void ready();

private:
    struct Shared;
    struct Setup;
    void setUp(const Setup &setup);
    void deliver(const Notification &notification);
    void reconnect();
    void send(const Notification &notification);
    void sendNow(const Notification &notification);
    void trouble(const QString &reason);

    enum class State { NotStarted, Connecting, Ready, Failed };
    QString m_address;
    QDBusConnection m_connection;
    bool m_givenConnection = false;
    std::function<void(const QString &)> m_warn;
    int m_timeoutMs;
    State m_state = State::NotStarted;
    QString m_failure;
    bool m_retry = false; // a silent bus: tried again later
    QElapsedTimer m_sinceAttempt;
    bool m_capabilitiesKnown = false;
    bool m_markup = false;
    quint32 m_id = 0;
    bool m_waiting = false;
    bool m_told = false;
    bool m_resent = false; // a notification lost with its bus was sent once more
    std::optional<Notification> m_next;
    std::shared_ptr<Shared> m_shared;
};

} // namespace quorvel
