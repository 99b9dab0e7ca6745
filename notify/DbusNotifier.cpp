#include "notify/DbusNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QVariantMap>

#include <cstdio>

namespace quorvel
{

namespace
{

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

void toStderr(const QString &line)
{
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

QDBusConnection sessionBusIfAny()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        // Where systemd and dbus-broker put the user's bus.
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtime.isEmpty() || !QFileInfo(runtime + QStringLiteral("/bus")).exists())
            return QDBusConnection(QStringLiteral("quorvel-no-session-bus"));
    }
    return QDBusConnection::sessionBus();
}

DbusNotifier::DbusNotifier(const QDBusConnection &connection,
                           std::function<void(const QString &)> warn, int callTimeoutMs,
                           QObject *parent)
    : QObject(parent), m_connection(connection), m_warn(warn ? std::move(warn) : toStderr),
      m_timeoutMs(callTimeoutMs)
{
}

void DbusNotifier::notify(const Notification &n)
{
    if (!m_connection.isConnected()) {
        trouble(QStringLiteral("セッションバスに接続できません"));
        return;
    }
    if (m_waiting) {
        m_next = n;
        return;
    }
    send(n);
}

void DbusNotifier::send(const Notification &n)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    QVariantMap hints;
    // Urgency is a byte: 1 normal, 2 critical.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(n.critical ? 2 : 1)));
    call << QStringLiteral("Quorvel") << m_id << QString() << n.summary << n.body << QStringList()
         << hints << qint32(-1);
    m_waiting = true;
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call, m_timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        m_waiting = false;
        const QDBusPendingReply<quint32> reply = *w;
        const bool ok = !reply.isError();
        if (ok) {
            m_id = reply.value();
            m_told = false;
        } else {
            trouble(QStringLiteral("通知サービスが応答しません（%1）").arg(reply.error().name()));
        }
        emit answered(ok);
        if (m_next)
            send(*std::exchange(m_next, std::nullopt));
    });
}

void DbusNotifier::trouble(const QString &reason)
{
    if (std::exchange(m_told, true))
        return;
    m_warn(QStringLiteral("quorvel: デスクトップ通知を表示できません：%1。監視は続けます。")
               .arg(reason));
}

} // namespace quorvel
