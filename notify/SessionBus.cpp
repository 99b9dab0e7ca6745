#include "notify/SessionBus.h"

#include "core/UniqueFd.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QList>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quorvel
{

namespace
{

// Qt is pointed here while the real bus is silent: connecting fails at once.
constexpr char kNoBus[] = "unix:path=/nonexistent/quorvel-session-bus-silent";

// The real address when Qt was kept off it; empty otherwise.
QString &savedAddress()
{
    static QString address;
    return address;
}

// A value of a D-Bus address with its %xx escapes undone.
QByteArray unescaped(const QByteArray &value)
{
    return QByteArray::fromPercentEncoding(value);
}

struct UnixTarget {
    QByteArray path;
    bool abstract = false;
};

// The unix socket the first usable entry of the address names; false for other transports.
bool unixTarget(const QString &address, UnixTarget &target)
{
    for (const QByteArray &entry : address.toUtf8().split(';')) {
        const qsizetype colon = entry.indexOf(':');
        if (colon < 0 || entry.left(colon) != "unix")
            return false;
        for (const QByteArray &pair : entry.mid(colon + 1).split(',')) {
            const qsizetype eq = pair.indexOf('=');
            if (eq < 0)
                continue;
            const QByteArray key = pair.left(eq), value = unescaped(pair.mid(eq + 1));
            if (key == "path" || key == "abstract") {
                target.path = value;
                target.abstract = key == "abstract";
                return !value.isEmpty();
            }
        }
    }
    return false;
}

// Waits for the descriptor within what is left of the time; false when the time is up.
bool waitFor(int fd, short events, const QElapsedTimer &clock, int timeoutMs)
{
    for (;;) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            return false;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, int(left));
        if (n > 0)
            return true;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

QString sessionBusAddress()
{
    const QString given = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!given.isEmpty())
        return given;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")))
        return QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus");
    return {};
}

BusAnswer checkBus(const QString &address, int timeoutMs)
{
    if (address.isEmpty())
        return BusAnswer::Missing;
    UnixTarget target;
    if (!unixTarget(address, target))
        return BusAnswer::Answers;
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    const qsizetype offset = target.abstract ? 1 : 0;
    if (target.path.size() + offset >= qsizetype(sizeof sa.sun_path))
        return BusAnswer::Missing;
    std::memcpy(sa.sun_path + offset, target.path.constData(), size_t(target.path.size()));
    const socklen_t length =
        socklen_t(offsetof(sockaddr_un, sun_path) + offset + target.path.size() + (offset ? 0 : 1));
    const UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd)
        return BusAnswer::Missing;
    QElapsedTimer clock;
    clock.start();
    if (::connect(fd.get(), reinterpret_cast<const sockaddr *>(&sa), length) != 0) {
        if (errno != EINPROGRESS && errno != EAGAIN)
            return BusAnswer::Missing;
        int error = 0;
        socklen_t size = sizeof error;
        if (!waitFor(fd.get(), POLLOUT, clock, timeoutMs))
            return BusAnswer::Silent;
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
            return BusAnswer::Missing;
    }
    // The protocol starts with one NUL byte, then a line of the authentication exchange; a
    // daemon at work answers OK (or REJECTED, which shows it answers just as well).
    const QByteArray greeting = QByteArray(1, '\0') + "AUTH EXTERNAL " +
                                QByteArray::number(uint(::geteuid())).toHex() + "\r\n";
    if (::send(fd.get(), greeting.constData(), size_t(greeting.size()), MSG_NOSIGNAL) !=
        ssize_t(greeting.size()))
        return BusAnswer::Missing;
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (!waitFor(fd.get(), POLLIN, clock, timeoutMs))
            return BusAnswer::Silent;
        char buffer[256];
        const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return BusAnswer::Missing;
        answer.append(buffer, n);
    }
    return BusAnswer::Answers;
}

void keepQtOffSilentBus(int timeoutMs)
{
    const QString address = sessionBusAddress();
    if (checkBus(address, timeoutMs) != BusAnswer::Silent)
        return;
    savedAddress() = address;
    qputenv("DBUS_SESSION_BUS_ADDRESS", kNoBus);
}

QString notificationBusAddress()
{
    return savedAddress().isEmpty() ? sessionBusAddress() : savedAddress();
}

} // namespace quorvel
