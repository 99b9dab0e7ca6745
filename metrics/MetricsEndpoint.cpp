#include "metrics/MetricsEndpoint.h"

#include "metrics/Metrics.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QSet>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>

#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvel
{

namespace
{

constexpr char kPath[] = "/metrics";
// Logins remembered once checked, so that bcrypt runs once per password, not per scrape.
constexpr int kLoginsKept = 32;
constexpr int kSweepMs = 50;
// Connections taken, and events handled, before the event loop gets its turn again.
constexpr int kAcceptBatch = 32;
constexpr int kEventBatch = 64;
constexpr quint64 kListenerId = 0;

// bcrypt takes tens of milliseconds: it runs here, one check at a time, never on the
// server's thread. Never deleted: a check may still run while the program ends.
QThreadPool &loginChecks()
{
    static QThreadPool *const pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

// A hash of a user's name and password, to remember a checked login by, with a key of the
// process's own so the remembered hashes say nothing outside it.
QByteArray loginKey(const QByteArray &secret, const QByteArray &user, const QByteArray &password)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(secret);
    h.addData(user);
    h.addData(QByteArrayView("\0", 1));
    h.addData(password);
    return h.result();
}

// A cost-10 bcrypt setting no password is known for: a login for an unknown user is checked
// against it, so that an answer's time does not tell which user names exist.
const QByteArray kNoUserHash =
    QByteArrayLiteral("$2b$10$abcdefghijklmnopqrstuuXQ0p7ZtQmzxQ3UoxQ4TQ4CH5KnmBQbS");

} // namespace

// Runs on the endpoint's own thread. Plain connections are file descriptors in one epoll
// set, read and written directly: a connection costs its descriptor and a few hundred
// bytes, and the event loop watches two descriptors however many connections there are.
// With TLS a connection becomes a QSslSocket once its first bytes (the client's hello)
// arrive, so idle connections cost no more there.
class EndpointServer : public QObject
{
public:
    EndpointServer(const Metrics &metrics, EndpointAccess access)
        : m_metrics(metrics), m_allow(std::move(access.allow)), m_web(std::move(access.web)),
          m_alive(std::make_shared<Alive>())
    {
        const quint64 seed[2] = {QRandomGenerator::system()->generate64(),
                                 QRandomGenerator::system()->generate64()};
        m_secret = QByteArray(reinterpret_cast<const char *>(seed), sizeof seed);
        m_alive->server = this;
    }

    ~EndpointServer() override
    {
        {
            std::lock_guard lock(m_alive->mutex);
            m_alive->server = nullptr;
        }
        auto conns = std::move(m_conns);
        m_conns.clear();
        for (auto &[id, c] : conns) {
            if (c.tls) {
                c.tls->disconnect(this);
                c.tls->abort();
                delete c.tls;
            } else {
                ::close(c.fd);
            }
        }
        if (m_listener >= 0)
            ::close(m_listener);
        if (m_epoll >= 0)
            ::close(m_epoll);
    }

    uint16_t port() const { return m_port; }

    bool begin(const ListenAddress &address, QString *error)
    {
        // Room for every connection the cap allows, as far as the hard limit lets: a
        // desktop session's soft limit of 1,024 would end accepting well before the cap.
        rlimit rl{};
        if (::getrlimit(RLIMIT_NOFILE, &rl) == 0) {
            if (rl.rlim_cur < rlim_t(MetricsEndpoint::kDescriptorsNeeded) && rl.rlim_cur < rl.rlim_max) {
                rl.rlim_cur = std::min(rl.rlim_max, rlim_t(MetricsEndpoint::kDescriptorsNeeded));
                ::setrlimit(RLIMIT_NOFILE, &rl);
            }
            const long spare = MetricsEndpoint::kDescriptorsNeeded - MetricsEndpoint::kMaxConnections;
            m_cap = int(std::clamp<long>(long(rl.rlim_cur) - spare, 16, MetricsEndpoint::kMaxConnections));
        }
        if (!listenOn(address, error))
            return false;
        m_sweep = new QTimer(this);
        m_sweep->setInterval(kSweepMs);
        connect(m_sweep, &QTimer::timeout, this, [this] { sweep(); });
        m_sweep->start();
        return true;
    }

    void setWebConfig(std::shared_ptr<const WebConfig> web)
    {
        m_web = std::move(web);
        m_logins.clear();
        m_loginOrder.clear();
        ++m_generation;
    }

private:
    enum class Stage { Request, Login, Answer };
    struct Conn {
        int fd = -1;
        QSslSocket *tls = nullptr; // once a TLS connection has sent its first bytes
        Stage stage = Stage::Request;
        QDeadlineTimer deadline;
        std::list<quint64>::iterator queued; // in m_waiting or m_answering
        QByteArray head;
        QByteArray out; // the answer still to be written (plain connections)
        std::shared_ptr<const WebConfig> web; // as in force when it arrived
    };
    struct Alive {
        std::mutex mutex;
        EndpointServer *server = nullptr;
    };

    bool listenOn(const ListenAddress &address, QString *error);
    void events();
    void acceptSome();
    void incomingConnection(int fd);
    void readable(quint64 id, Conn &c);
    void startTls(quint64 id, Conn &c);
    void readTls(quint64 id);
    void handle(quint64 id, Conn &c);
    void serve(quint64 id, Conn &c, const QByteArray &method, const QByteArray &target);
    void loginChecked(quint64 id, const QByteArray &key, bool ok, int generation);
    void answer(quint64 id, Conn &c, int status, const char *reason, const QByteArray &headers,
                const QByteArray &body);
    void writeOut(quint64 id, Conn &c);
    void drop(quint64 id);
    void sweep();

    const Metrics &m_metrics;
    SourceNetworks m_allow;
    std::shared_ptr<const WebConfig> m_web;
    std::unordered_map<quint64, Conn> m_conns;
    // Both in order of their deadlines: the time-outs are the same for every connection.
    std::list<quint64> m_waiting, m_answering;
    int m_listener = -1;
    int m_epoll = -1;
    uint16_t m_port = 0;
    quint64 m_nextId = kListenerId + 1;
    int m_cap = MetricsEndpoint::kMaxConnections;
    bool m_acceptPaused = false;
    QTimer *m_sweep = nullptr;
    QByteArray m_secret;
    QSet<QByteArray> m_logins;
    std::list<QByteArray> m_loginOrder;
    int m_generation = 0;
    std::shared_ptr<Alive> m_alive;
};

bool EndpointServer::listenOn(const ListenAddress &address, QString *error)
{
    const QHostAddress host(address.host);
    const bool v6 = host.protocol() == QAbstractSocket::IPv6Protocol;
    sockaddr_storage sa{};
    socklen_t len = 0;
    if (v6) {
        auto *a = reinterpret_cast<sockaddr_in6 *>(&sa);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(address.port);
        const Q_IPV6ADDR bytes = host.toIPv6Address();
        std::memcpy(&a->sin6_addr, bytes.c, 16);
        len = sizeof *a;
    } else {
        auto *a = reinterpret_cast<sockaddr_in *>(&sa);
        a->sin_family = AF_INET;
        a->sin_port = htons(address.port);
        a->sin_addr.s_addr = htonl(host.toIPv4Address());
        len = sizeof *a;
    }
    const int fd = ::socket(sa.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int one = 1;
    // [::] is IPv6 only: IPv4 is 0.0.0.0, written out on its own.
    bool ok = fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0 &&
              (!v6 || ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one) == 0) &&
              ::bind(fd, reinterpret_cast<sockaddr *>(&sa), len) == 0 &&
              ::listen(fd, MetricsEndpoint::kListenBacklog) == 0 &&
              ::getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len) == 0;
    if (ok) {
        m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = kListenerId;
        ok = m_epoll >= 0 && ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev) == 0;
    }
    if (!ok) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    m_listener = fd;
    m_port = ntohs(v6 ? reinterpret_cast<sockaddr_in6 *>(&sa)->sin6_port
                      : reinterpret_cast<sockaddr_in *>(&sa)->sin_port);
    auto *notifier = new QSocketNotifier(m_epoll, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] { events(); });
    return true;
}

// A batch of events at a time (the set is level-triggered: what is left comes next turn), so
// that TLS connections, login results and time-outs get their turns too.
void EndpointServer::events()
{
    epoll_event ev[kEventBatch];
    const int n = ::epoll_wait(m_epoll, ev, kEventBatch, 0);
    for (int i = 0; i < n; ++i) {
        const quint64 id = ev[i].data.u64;
        if (id == kListenerId) {
            acceptSome();
            continue;
        }
        auto it = m_conns.find(id);
        if (it == m_conns.end())
            continue;
        Conn &c = it->second;
        if (ev[i].events & (EPOLLERR | EPOLLHUP) && c.stage != Stage::Request)
            drop(id);
        else if (c.stage == Stage::Answer)
            writeOut(id, c);
        else
            readable(id, c);
    }
}

// Between two batches the event loop reads the requests of the connections already taken,
// so that a client that connects without end cannot hold the server in its accepting.
void EndpointServer::acceptSome()
{
    for (int i = 0; i < kAcceptBatch; ++i) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            incomingConnection(fd);
            continue;
        }
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            // Out of descriptors all the same: the oldest waiting connection makes room, or
            // accepting rests a moment.
            if (!m_waiting.empty()) {
                drop(m_waiting.front());
            } else if (!m_acceptPaused) {
                m_acceptPaused = true;
                ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, m_listener, nullptr);
                QTimer::singleShot(kSweepMs, this, [this] {
                    epoll_event ev{};
                    ev.events = EPOLLIN;
                    ev.data.u64 = kListenerId;
                    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_listener, &ev);
                    m_acceptPaused = false;
                });
            }
        }
        return; // EAGAIN, or a connection the peer gave up before it was taken
    }
}

void EndpointServer::incomingConnection(int fd)
{
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &len) != 0 ||
        !m_allow.allows(QHostAddress(reinterpret_cast<const sockaddr *>(&peer)))) {
        ::close(fd);
        return;
    }
    if (m_conns.size() >= size_t(m_cap)) {
        // Room for the newcomer: the one that has waited longest without a request goes
        // (a scrape sends its request at once, so it is never that one).
        drop(!m_waiting.empty() ? m_waiting.front() : m_answering.front());
    }
    const quint64 id = m_nextId++;
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.u64 = id;
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev) != 0) {
        ::close(fd);
        return;
    }
    Conn &c = m_conns[id];
    c.fd = fd;
    c.web = m_web;
    c.deadline = QDeadlineTimer(MetricsEndpoint::kRequestTimeoutMs);
    c.queued = m_waiting.insert(m_waiting.end(), id);
}

void EndpointServer::readable(quint64 id, Conn &c)
{
    if (c.web && c.web->tls) {
        startTls(id, c);
        return;
    }
    char buf[4096];
    bool ended = false;
    for (;;) {
        const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n > 0) {
            if (c.stage == Stage::Request && c.head.size() <= MetricsEndpoint::kMaxRequestBytes)
                c.head.append(buf, std::min<qsizetype>(n, MetricsEndpoint::kMaxRequestBytes + 1 - c.head.size()));
            continue; // anything after the head (a body) is read and let go
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            break;
        ended = true; // the peer has shut its side (or failed)
        break;
    }
    if (c.stage == Stage::Request)
        handle(id, c); // may answer and end the connection: c is looked up again
    if (!ended)
        return;
    auto it = m_conns.find(id);
    if (it == m_conns.end())
        return;
    if (it->second.stage == Stage::Request) {
        drop(id); // ended before its request was whole: nothing to answer
        return;
    }
    // Waiting for its login check with its side shut: it still gets its answer, and the
    // ended side is not reported again and again meanwhile.
    epoll_event ev{};
    ev.data.u64 = id;
    ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, it->second.fd, &ev);
}

// The connection's first bytes have come: from here QSslSocket has it. A plain HTTP request
// fails the handshake, and the connection is closed unanswered.
void EndpointServer::startTls(quint64 id, Conn &c)
{
    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, c.fd, nullptr);
    auto *tls = new QSslSocket(this);
    if (!tls->setSocketDescriptor(c.fd)) {
        delete tls;
        drop(id);
        return;
    }
    c.tls = tls;
    tls->setSslConfiguration(c.web->tlsConfig);
    connect(tls, &QSslSocket::readyRead, this, [this, id] { readTls(id); });
    connect(tls, &QSslSocket::disconnected, this, [this, id] { drop(id); });
    connect(tls, &QSslSocket::sslErrors, this, [this, id](const QList<QSslError> &) { drop(id); });
    connect(tls, &QAbstractSocket::errorOccurred, this, [this, id](QAbstractSocket::SocketError e) {
        if (e != QAbstractSocket::RemoteHostClosedError)
            drop(id);
    });
    tls->startServerEncryption();
}

void EndpointServer::readTls(quint64 id)
{
    auto it = m_conns.find(id);
    if (it == m_conns.end())
        return;
    Conn &c = it->second;
    const QByteArray in = c.tls->readAll();
    if (c.stage != Stage::Request)
        return;
    c.head += in.left(MetricsEndpoint::kMaxRequestBytes + 1 - c.head.size());
    handle(id, c);
}

void EndpointServer::handle(quint64 id, Conn &c)
{
    qsizetype end = c.head.indexOf("\r\n\r\n");
    if (end < 0)
        end = c.head.indexOf("\n\n");
    if (end < 0) {
        if (c.head.size() > MetricsEndpoint::kMaxRequestBytes)
            answer(id, c, 431, "Request Header Fields Too Large", {}, "Request head too long\n");
        return;
    }
    const QList<QByteArray> lines = c.head.left(end).split('\n');
    const QList<QByteArray> request = lines.first().trimmed().split(' ');
    if (request.size() != 3 || !request[2].startsWith("HTTP/1.") || request[1].isEmpty()) {
        answer(id, c, 400, "Bad Request", {}, "Bad request\n");
        return;
    }
    const QByteArray method = request[0];
    const QByteArray target = request[1];
    if (!c.web || !c.web->authentication()) {
        serve(id, c, method, target);
        return;
    }
    QByteArray credentials;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "authorization") {
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (value.size() > 6 && value.left(6).toLower() == "basic ")
                credentials = QByteArray::fromBase64(value.mid(6).trimmed());
        }
    }
    const qsizetype colon = credentials.indexOf(':');
    const QByteArray user = colon < 0 ? QByteArray() : credentials.left(colon);
    const QByteArray password = colon < 0 ? QByteArray() : credentials.mid(colon + 1);
    if (colon <= 0 || password.contains('\0')) {
        loginChecked(id, {}, false, m_generation);
        return;
    }
    const QByteArray key = loginKey(m_secret, user, password);
    if (m_logins.contains(key)) {
        serve(id, c, method, target);
        return;
    }
    c.stage = Stage::Login;
    c.head = method + ' ' + target; // what is served once the login is checked
    const auto found = c.web->users.find(user);
    const bool known = found != c.web->users.end();
    const QByteArray hash = known ? found->second : kNoUserHash;
    loginChecks().start([alive = m_alive, id, key, hash, password, known, g = m_generation] {
        const bool ok = bcryptMatches(password, hash) && known;
        std::lock_guard lock(alive->mutex);
        if (EndpointServer *s = alive->server)
            QMetaObject::invokeMethod(
                s, [s, id, key, ok, g] { s->loginChecked(id, key, ok, g); }, Qt::QueuedConnection);
    });
}

void EndpointServer::loginChecked(quint64 id, const QByteArray &key, bool ok, int generation)
{
    if (ok && generation == m_generation && !m_logins.contains(key)) {
        m_logins.insert(key);
        m_loginOrder.push_back(key);
        if (m_loginOrder.size() > size_t(kLoginsKept)) {
            m_logins.remove(m_loginOrder.front());
            m_loginOrder.pop_front();
        }
    }
    auto it = m_conns.find(id);
    if (it == m_conns.end())
        return;
    Conn &c = it->second;
    if (!ok) {
        answer(id, c, 401, "Unauthorized",
               "WWW-Authenticate: Basic realm=\"quorvel\", charset=\"UTF-8\"\r\n", "Unauthorized\n");
        return;
    }
    const qsizetype space = c.head.indexOf(' ');
    serve(id, c, c.head.left(space), c.head.mid(space + 1));
}

void EndpointServer::serve(quint64 id, Conn &c, const QByteArray &method, const QByteArray &target)
{
    const qsizetype query = target.indexOf('?');
    const QByteArray path = QByteArray::fromPercentEncoding(query < 0 ? target : target.left(query));
    if (path != kPath) {
        answer(id, c, 404, "Not Found", {}, "Not found: the metrics are at /metrics\n");
        return;
    }
    if (method != "GET") {
        answer(id, c, 405, "Method Not Allowed", "Allow: GET\r\n", "Only GET is allowed\n");
        return;
    }
    answer(id, c, 200, "OK", {}, QByteArray::fromStdString(m_metrics.text()));
}

void EndpointServer::answer(quint64 id, Conn &c, int status, const char *reason,
                            const QByteArray &headers, const QByteArray &body)
{
    const char *type = status == 200 ? "text/plain; version=0.0.4; charset=utf-8"
                                     : "text/plain; charset=utf-8";
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n" + headers +
                     "Content-Type: " + type + "\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    c.stage = Stage::Answer;
    c.head.clear();
    m_waiting.erase(c.queued);
    c.deadline = QDeadlineTimer(MetricsEndpoint::kAnswerTimeoutMs);
    c.queued = m_answering.insert(m_answering.end(), id);
    if (c.tls) {
        c.tls->write(out);
        // Closes once the answer is written; disconnected() then ends the connection.
        c.tls->disconnectFromHost();
        return;
    }
    c.out = std::move(out);
    writeOut(id, c);
}

void EndpointServer::writeOut(quint64 id, Conn &c)
{
    while (!c.out.isEmpty()) {
        const ssize_t n = ::send(c.fd, c.out.constData(), size_t(c.out.size()), MSG_NOSIGNAL);
        if (n > 0) {
            c.out.remove(0, n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // The rest when the peer has taken some.
            epoll_event ev{};
            ev.events = EPOLLOUT;
            ev.data.u64 = id;
            ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, c.fd, &ev);
            return;
        }
        break;
    }
    drop(id);
}

void EndpointServer::drop(quint64 id)
{
    auto it = m_conns.find(id);
    if (it == m_conns.end())
        return;
    Conn &c = it->second;
    (c.stage == Stage::Answer ? m_answering : m_waiting).erase(c.queued);
    if (c.tls) {
        c.tls->disconnect(this);
        c.tls->abort();
        c.tls->deleteLater();
    } else {
        // Closing also takes the descriptor out of the epoll set.
        ::close(c.fd);
    }
    m_conns.erase(it);
}

void EndpointServer::sweep()
{
    for (std::list<quint64> *queue : {&m_waiting, &m_answering})
        while (!queue->empty() && m_conns.at(queue->front()).deadline.hasExpired())
            drop(queue->front());
}

std::unique_ptr<MetricsEndpoint> MetricsEndpoint::start(const ListenAddress &address,
                                                        const Metrics &metrics, QString *error,
                                                        EndpointAccess access)
{
    std::unique_ptr<MetricsEndpoint> e(new MetricsEndpoint);
    e->m_allow = access.allow;
    e->m_web = access.web;
    e->m_thread = new QThread;
    e->m_thread->setObjectName(QStringLiteral("metrics"));
    e->m_server = new EndpointServer(metrics, std::move(access));
    e->m_server->moveToThread(e->m_thread);
    e->m_thread->start();
    QString why;
    bool ok = false;
    QMetaObject::invokeMethod(
        e->m_server, [&] { ok = e->m_server->begin(address, &why); }, Qt::BlockingQueuedConnection);
    if (!ok) {
        if (error)
            *error = QStringLiteral("メトリクスを %1 で待ち受けられません（%2）。")
                         .arg(address.text(), why);
        return nullptr;
    }
    e->m_port = e->m_server->port();
    return e;
}

void MetricsEndpoint::setWebConfig(std::shared_ptr<const WebConfig> web)
{
    m_web = web;
    QMetaObject::invokeMethod(
        m_server, [s = m_server, web] { s->setWebConfig(web); }, Qt::BlockingQueuedConnection);
}

MetricsEndpoint::~MetricsEndpoint()
{
    if (!m_thread)
        return;
    if (m_server)
        QMetaObject::invokeMethod(
            m_server, [s = m_server] { delete s; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

} // namespace quorvel
