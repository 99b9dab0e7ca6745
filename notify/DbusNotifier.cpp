#include "notify/DbusNotifier.h"

#include "core/Version.h"
#include "notify/SessionBus.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEventLoop>
#include <QTimer>
#include <QVariantMap>

#include <atomic>
#include <cstdio>
#include <thread>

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

QDBusMessage capabilitiesCall()
{
    return QDBusMessage::createMethodCall(kService, kPath, kService,
                                          QStringLiteral("GetCapabilities"));
}

QString noBus()
{
    return QStringLiteral("セッションバスに接続できません");
}

} // namespace

// What the worker hands back; the owner is cleared when the notifier goes, so a late answer
// lands nowhere.
struct DbusNotifier::Shared {
    DbusNotifier *owner = nullptr; // touched on the window thread only
};

struct DbusNotifier::Setup {
    QDBusConnection connection{QString()};
    bool capabilitiesKnown = false;
    bool markup = false;
    QString failure; // empty when the bus was reached
    bool silent = false;
};

DbusNotifier::DbusNotifier(const QString &address, std::function<void(const QString &)> warn,
                           int callTimeoutMs, QObject *parent)
    : QObject(parent), m_address(address), m_connection(QString()),
      m_warn(warn ? std::move(warn) : toStderr), m_timeoutMs(callTimeoutMs),
      m_shared(std::make_shared<Shared>())
{
    m_shared->owner = this;
}

DbusNotifier::DbusNotifier(const QDBusConnection &connection,
                           std::function<void(const QString &)> warn, int callTimeoutMs,
                           QObject *parent)
    : DbusNotifier(QString(), std::move(warn), callTimeoutMs, parent)
{
    m_connection = connection;
    m_givenConnection = true;
    start();
}

DbusNotifier::~DbusNotifier()
{
    m_shared->owner = nullptr;
}

void DbusNotifier::start()
{
    if (m_state == State::Connecting || m_state == State::Ready)
        return;
    m_state = State::Connecting;
    m_sinceAttempt.start();
    static std::atomic<int> connections{0};
    const QString name = QStringLiteral("quorvel-notify-%1").arg(++connections);
    const bool given = m_givenConnection;
    const QString address = m_address;
    QDBusConnection connection = m_connection;
    const int timeout = m_timeoutMs;
    std::shared_ptr<Shared> shared = m_shared;
    // Detached: a bus that stops answering halfway may hold it for long; the program does
    // not wait for it, at the end either.
    std::thread([=]() mutable {
        Setup s;
        if (!given) {
            const BusAnswer answer = checkBus(address, 2000);
            if (answer == BusAnswer::Missing) {
                s.failure = noBus();
            } else if (answer == BusAnswer::Silent) {
                s.failure = QStringLiteral("セッションバスが応答しません");
                s.silent = true;
            } else {
                connection = QDBusConnection::connectToBus(address, name);
                if (!connection.isConnected())
                    s.failure = noBus();
            }
        } else if (!connection.isConnected()) {
            s.failure = noBus();
        }
        if (s.failure.isEmpty()) {
            s.connection = connection;
            const QDBusMessage reply = connection.call(capabilitiesCall(), QDBus::Block, timeout);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                s.capabilitiesKnown = true;
                s.markup =
                    reply.arguments().at(0).toStringList().contains(QStringLiteral("body-markup"));
            }
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [shared, s] {
                if (shared->owner)
                    shared->owner->setUp(s);
            },
            Qt::QueuedConnection);
    }).detach();
}

void DbusNotifier::setUp(const Setup &s)
{
    m_failure = s.failure;
    m_retry = s.silent;
    m_state = s.failure.isEmpty() ? State::Ready : State::Failed;
    if (m_state == State::Ready) {
        m_connection = s.connection;
        m_capabilitiesKnown = s.capabilitiesKnown;
        m_markup = s.markup;
    }
    emit ready();
    if (m_next)
        deliver(*std::exchange(m_next, std::nullopt));
}

QString DbusNotifier::bodyFor(const QString &body, bool markup)
{
    // A server that reads markup would take "<2F>" in "R&D <2F>" for a tag.
    return markup ? body.toHtmlEscaped() : body;
}

void DbusNotifier::notify(const Notification &n)
{
    if (!m_givenConnection) {
        if (m_state == State::Ready && !m_connection.isConnected()) {
            // The bus went away (its daemon ended or was restarted at the same address): the
            // address is reached afresh, and this notification waits for that.
            reconnect();
        } else if (m_state == State::Failed &&
                   (!m_retry || m_sinceAttempt.elapsed() >= 30000)) {
            // A bus that was missing is looked for again with each notification (nothing to
            // connect to costs nothing); one that did not answer at most every 30 s.
            m_state = State::NotStarted;
            start();
        }
    }
    deliver(n);
}

void DbusNotifier::reconnect()
{
    QDBusConnection::disconnectFromBus(m_connection.name());
    m_connection = QDBusConnection(QString());
    m_capabilitiesKnown = false;
    m_markup = false;
    m_id = 0; // the ids of a server on the old bus mean nothing to the next one
    m_state = State::NotStarted;
    start();
}

void DbusNotifier::deliver(const Notification &n)
{
    switch (m_state) {
    case State::NotStarted:
    case State::Connecting:
        m_next = n;
        return;
    case State::Failed:
        trouble(m_failure);
        emit answered(false);
        return;
    case State::Ready:
        break;
    }
    if (m_waiting) {
        m_next = n;
        return;
    }
    send(n);
}

void DbusNotifier::closeShown(int timeoutMs)
{
    m_next.reset();
    if (m_state != State::Ready || !m_connection.isConnected())
        return;
    if (m_waiting) {
        // The last notification's id is still on its way.
        QEventLoop loop;
        connect(this, &DbusNotifier::answered, &loop, &QEventLoop::quit);
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        m_next.reset();
    }
    if (m_id == 0)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService,
                                                       QStringLiteral("CloseNotification"));
    call << m_id;
    m_connection.call(call, QDBus::Block, timeoutMs);
    m_id = 0;
}

void DbusNotifier::send(const Notification &n)
{
    m_waiting = true;
    if (m_capabilitiesKnown) {
        sendNow(n);
        return;
    }
    // The server was not there when the bus was reached: asked before its first notification.
    auto *watcher =
        new QDBusPendingCallWatcher(m_connection.asyncCall(capabilitiesCall(), m_timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, n](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                const QDBusPendingReply<QStringList> reply = *w;
                if (!reply.isError()) {
                    m_capabilitiesKnown = true;
                    m_markup = reply.value().contains(QStringLiteral("body-markup"));
                }
                sendNow(n);
            });
}

void DbusNotifier::sendNow(const Notification &n)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    QVariantMap hints;
    // Urgency is a byte: 1 normal, 2 critical.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(n.critical ? 2 : 1)));
    // Ties the notification to the program's desktop entry (and its settings in the desktop).
    hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(applicationId));
    hints.insert(QStringLiteral("category"), n.critical ? QStringLiteral("network.disconnected")
                                                        : QStringLiteral("network.connected"));
    call << QStringLiteral("Quorvel") << m_id << QString::fromLatin1(applicationId) << n.summary
         << bodyFor(n.body, m_markup) << QStringList() << hints << qint32(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call, m_timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, n](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        m_waiting = false;
        const QDBusPendingReply<quint32> reply = *w;
        const bool ok = !reply.isError();
        if (ok) {
            m_id = reply.value();
            m_told = false;
            m_resent = false;
        } else if (!m_givenConnection && !m_connection.isConnected() &&
                   !std::exchange(m_resent, true)) {
            // The bus went away under this call: sent once more on the bus reached afresh,
            // unless a newer notification waits.
            if (!m_next)
                m_next = n;
            reconnect();
            return;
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
