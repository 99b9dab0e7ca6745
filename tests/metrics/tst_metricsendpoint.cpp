// The metrics endpoint over real TCP on loopback; CTest runs it inside "unshare -n".
#include "metrics/Metrics.h"
#include "metrics/MetricsEndpoint.h"
#include "metrics/WebConfig.h"

#include <QSslSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace quorvel;

namespace
{

// The password of the test user "prom", and its hash (bcrypt, cost 8).
const QByteArray kPassword = "s3cret-pass";
const char kUsers[] = "basic_auth_users:\n  prom: $2b$08$lKGqt8yvFZqHxfgyusaSYeXkDp6uAVQbRjAsRZ2Cde3Jf.wiZm/Xi\n";

// Returns a connected, blocking descriptor that the caller must close, or -1 when the socket
// cannot be made or the connection is refused. The port comes in host byte order. Both address
// structures are filled in, but connect() gets the one that matches the socket's family.
int connectTo(uint16_t port, bool ipv6 = false)
{
    const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr_in6 a6{};
    a6.sin6_family = AF_INET6;
    a6.sin6_port = htons(port);
    a6.sin6_addr = in6addr_loopback;
    const int r = fd < 0 ? -1
                  : ipv6 ? ::connect(fd, reinterpret_cast<sockaddr *>(&a6), sizeof a6)
                         : ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    if (r != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the server has closed the connection within ms (it sent nothing before).
bool closedWithin(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0)
        return false;
    char c;
    // A readable socket means either data or the end of the connection. recv() gives 0 for an
    // orderly close and -1 for a reset, and both count as closed; a byte of data gives 1 and so
    // false. The byte is taken from the stream, so this fits only connections whose answer is not
    // read afterwards.
    return ::recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
}

// The result ends in its own CRLF, so it can be passed to get() as it is. QByteArray keeps its
// length, so a NUL inside the password is encoded like any other byte, which login_data() needs.
QByteArray basic(const QByteArray &user, const QByteArray &password)
{
    return "Authorization: Basic " + (user + ':' + password).toBase64() + "\r\n";
}

QByteArray get(const QByteArray &headers = {})
{
    return "GET /metrics HTTP/1.1\r\nHost: x\r\n" + headers + "\r\n";
}

std::shared_ptr<const WebConfig> webConfig(const QTemporaryDir &dir, const QByteArray &yaml)
{
    QFile f(dir.filePath(QStringLiteral("web.yml")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(yaml) != yaml.size())
        return nullptr;
    // QFile buffers its writes. Closing puts the text on disk before load() opens the file by
    // name.
    f.close();
    QString error;
    auto c = WebConfig::load(f.fileName(), &error);
    if (!c)
        qWarning("%s", qPrintable(error));
    return c;
}

// Sends the request and reads the answer until the server closes (at most 10 s).
QByteArray exchange(uint16_t port, const QByteArray &request, bool ipv6 = false)
{
    // The test thread blocks in here without an event loop, so the endpoint has to answer from
    // another thread. A failed connection gives an empty answer, just like a connection closed
    // without a byte; status() turns both into 0.
    const int fd = connectTo(port, ipv6);
    if (fd < 0)
        return {};
    qsizetype sent = 0;
    while (sent < request.size()) {
        // send() may take part of a long request, so the loop goes on from sent. MSG_NOSIGNAL
        // turns a write to a closed connection into an error return; otherwise SIGPIPE would end
        // the test process.
        const ssize_t n = ::send(fd, request.constData() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break; // the server may refuse a request before it is all sent
        sent += n;
    }
    QByteArray answer;
    // Reading starts even after a broken-off send, because the refusal may already be waiting. The
    // ten seconds cover the whole answer: each poll() gets just the time that is left, so a
    // trickle of bytes cannot extend it.
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(deadline.remainingTime())) <= 0)
            break;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        answer.append(buf, n);
    }
    ::close(fd);
    return answer;
}

int status(const QByteArray &answer)
{
    if (!answer.startsWith("HTTP/1."))
        return 0;
    return answer.mid(9, 3).toInt();
}

QByteArray body(const QByteArray &answer)
{
    return answer.mid(answer.indexOf("\r\n\r\n") + 4);
}

} // namespace

// Qt Test runs initTestCase() first and then the slots in the order declared, with each _data slot
// supplying the rows of the test named like it. Tests of the plain endpoint share m_endpoint,
// while those that need their own address or access settings start another one. m_metrics is
// declared before m_endpoint and is therefore destroyed after it.
class tst_MetricsEndpoint : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void requests_data();
    void requests();
    void longRequestRefused();
    void addressInUse();
    void ipv6();
    void allowList_data();
    void allowList();
    void idleAndSlowClientsClosed();
    void fullHouseMakesRoomForAScrape();
    void login_data();
    void login();
    void loginCheckedOnce();
    void newWebConfigTakesOver();
    void tls();

private:
    Metrics m_metrics;
    std::unique_ptr<MetricsEndpoint> m_endpoint;
};

// Port 0 lets the system choose a free port, so parallel runs do not collide; port() then has to
// tell the real one. If this fails, Qt Test skips the other tests, which use m_endpoint without
// checking it for null.
void tst_MetricsEndpoint::initTestCase()
{
    QString error;
    m_endpoint = MetricsEndpoint::start({QStringLiteral("127.0.0.1"), 0}, m_metrics, &error);
    QVERIFY2(m_endpoint, qPrintable(error));
    QVERIFY(m_endpoint->port() != 0);
}

void tst_MetricsEndpoint::requests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::newRow("GET /metrics") << QByteArray("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n") << 200;
    QTest::newRow("HTTP/1.0") << QByteArray("GET /metrics HTTP/1.0\r\n\r\n") << 200;
    QTest::newRow("query") << QByteArray("GET /metrics?x=1 HTTP/1.1\r\nHost: x\r\n\r\n") << 200;
    QTest::newRow("prefix of another path") << QByteArray("GET /metricsfoo HTTP/1.1\r\n\r\n") << 404;
    QTest::newRow("below /metrics") << QByteArray("GET /metrics/x HTTP/1.1\r\n\r\n") << 404;
    QTest::newRow("trailing slash") << QByteArray("GET /metrics/ HTTP/1.1\r\n\r\n") << 404;
    QTest::newRow("root") << QByteArray("GET / HTTP/1.1\r\n\r\n") << 404;
    QTest::newRow("file path") << QByteArray("GET /etc/passwd HTTP/1.1\r\n\r\n") << 404;
    // %6d is the escape for m, so the path has to be decoded before it is compared.
    QTest::newRow("escaped path") << QByteArray("GET /%6detrics HTTP/1.1\r\n\r\n") << 200;
    QTest::newRow("POST") << QByteArray("POST /metrics HTTP/1.1\r\nContent-Length: 0\r\n\r\n") << 405;
    QTest::newRow("PUT") << QByteArray("PUT /metrics HTTP/1.1\r\nContent-Length: 1\r\n\r\nx") << 405;
    QTest::newRow("DELETE") << QByteArray("DELETE /metrics HTTP/1.1\r\n\r\n") << 405;
    QTest::newRow("OPTIONS") << QByteArray("OPTIONS /metrics HTTP/1.1\r\n\r\n") << 405;
    // The path is judged before the method: a wrong method gives 405 only for /metrics.
    QTest::newRow("POST elsewhere") << QByteArray("POST /x HTTP/1.1\r\nContent-Length: 0\r\n\r\n") << 404;
}

void tst_MetricsEndpoint::requests()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    const QByteArray answer = exchange(m_endpoint->port(), request);
    // QFETCH has declared a local variable status that hides the helper function, so the call
    // needs the leading ::.
    QCOMPARE(::status(answer), status);
    if (status == 200) {
        QVERIFY(answer.contains("Content-Type: text/plain"));
        QVERIFY(body(answer).contains("\nquorvel_build_info{version="));
    } else {
        QVERIFY(!body(answer).contains("quorvel_"));
    }
    if (status == 405)
        QVERIFY(answer.contains("\r\nAllow: GET\r\n"));
}

void tst_MetricsEndpoint::longRequestRefused()
{
    // 1 << 20 gives a query of 1,048,576 letters in the request line. The server may answer with a
    // 4xx status or drop the connection while the client is still sending, which can lose the
    // answer, so 0 is accepted too.
    const QByteArray line = "GET /metrics?" + QByteArray(1 << 20, 'a') + " HTTP/1.1\r\n\r\n";
    const int s = status(exchange(m_endpoint->port(), line));
    QVERIFY2(s == 0 || (s >= 400 && s < 500), qPrintable(QString::number(s)));
    // The server goes on answering.
    QCOMPARE(status(exchange(m_endpoint->port(), "GET /metrics HTTP/1.0\r\n\r\n")), 200);
}

void tst_MetricsEndpoint::addressInUse()
{
    QString error;
    const auto second = MetricsEndpoint::start({QStringLiteral("127.0.0.1"), m_endpoint->port()},
                                               m_metrics, &error);
    QVERIFY(!second);
    QVERIFY2(error.contains(QStringLiteral("127.0.0.1:%1").arg(m_endpoint->port())),
             qPrintable(error));
}

void tst_MetricsEndpoint::ipv6()
{
    QString error;
    const auto e = MetricsEndpoint::start({QStringLiteral("::1"), 0}, m_metrics, &error);
    QVERIFY2(e, qPrintable(error));
    QCOMPARE(status(exchange(e->port(), get(), true)), 200);
    QCOMPARE(exchange(e->port(), get(), false), QByteArray()); // not on IPv4
}

void tst_MetricsEndpoint::allowList_data()
{
    QTest::addColumn<QString>("allow");
    QTest::addColumn<bool>("answered");
    QTest::newRow("any") << "" << true;
    QTest::newRow("the host") << "127.0.0.1" << true;
    QTest::newRow("its network") << "10.0.0.0/8, 127.0.0.0/8" << true;
    QTest::newRow("another host") << "127.0.0.2" << false;
    QTest::newRow("another network") << "192.168.0.0/16, ::1" << false;
}

void tst_MetricsEndpoint::allowList()
{
    QFETCH(QString, allow);
    QFETCH(bool, answered);
    EndpointAccess access;
    QVERIFY(parseSourceNetworks(allow, access.allow, nullptr));
    QString error;
    const auto e =
        MetricsEndpoint::start({QStringLiteral("127.0.0.1"), 0}, m_metrics, &error, access);
    QVERIFY2(e, qPrintable(error));
    const QByteArray a = exchange(e->port(), get());
    QCOMPARE(status(a), answered ? 200 : 0);
    QCOMPARE(a.isEmpty(), !answered); // refused: closed without a byte
}

void tst_MetricsEndpoint::idleAndSlowClientsClosed()
{
    const int idle = connectTo(m_endpoint->port());
    const int slow = connectTo(m_endpoint->port());
    QVERIFY(idle >= 0 && slow >= 0);
    // The slow client sends a byte of its request every 100 ms, never the whole head.
    bool slowClosed = false;
    const QByteArray req = get();
    // i % 10 repeats the first ten bytes of the request, "GET /metri", so the empty line that ends
    // the head never comes. A hundred rounds of up to 100 ms give the server about ten seconds. A
    // time limit that started again at each byte would never fire here, so the limit must cover
    // the whole head.
    for (int i = 0; i < 100 && !slowClosed; ++i) {
        slowClosed = ::send(slow, req.constData() + (i % 10), 1, MSG_NOSIGNAL) != 1 ||
                     closedWithin(slow, 100);
    }
    QVERIFY(slowClosed);
    QVERIFY(closedWithin(idle, 10000));
    ::close(idle);
    ::close(slow);
}

void tst_MetricsEndpoint::fullHouseMakesRoomForAScrape()
{
    rlimit rl{};
    getrlimit(RLIMIT_NOFILE, &rl);
    // Both ends of each connection live in this process, so it needs about twice the endpoint's
    // descriptors. The soft limit is raised to the hard one, which needs no privilege, and the
    // test is skipped if that is still too low.
    rl.rlim_cur = rl.rlim_max;
    setrlimit(RLIMIT_NOFILE, &rl);
    if (rl.rlim_cur < rlim_t(2 * MetricsEndpoint::kDescriptorsNeeded))
        QSKIP("too few file descriptors for a full endpoint");
    std::vector<int> held;
    // Ten connections more than the endpoint keeps, opened in order, so held.front() is the
    // oldest. None sends anything, and the scrape that follows is one more arrival that must still
    // get its answer.
    for (int i = 0; i < MetricsEndpoint::kMaxConnections + 10; ++i)
        held.push_back(connectTo(m_endpoint->port()));
    QVERIFY(std::all_of(held.begin(), held.end(), [](int fd) { return fd >= 0; }));
    QCOMPARE(status(exchange(m_endpoint->port(), get())), 200);
    // The oldest made room; the newest are still held.
    QVERIFY(closedWithin(held.front(), 5000));
    QVERIFY(!closedWithin(held.back(), 0));
    for (int fd : held)
        ::close(fd);
}

void tst_MetricsEndpoint::login_data()
{
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<int>("status");
    QTest::newRow("right password") << basic("prom", kPassword) << 200;
    QTest::newRow("none") << QByteArray() << 401;
    QTest::newRow("wrong password") << basic("prom", "s3cret-pasS") << 401;
    QTest::newRow("empty password") << basic("prom", "") << 401;
    QTest::newRow("unknown user") << basic("nobody", kPassword) << 401;
    // The explicit length 2 is needed because the text starts with a NUL. bcrypt works on C
    // strings and would stop at that NUL, seeing just the right password, so the longer one must
    // be refused before it gets there.
    QTest::newRow("password with a NUL after it")
        << basic("prom", kPassword + QByteArray("\0x", 2)) << 401;
    QTest::newRow("not base64") << QByteArray("Authorization: Basic !!!\r\n") << 401;
    QTest::newRow("another scheme") << QByteArray("Authorization: Bearer abc\r\n") << 401;
    QTest::newRow("scheme in other case")
        << "authorization: BASIC " + ("prom:" + kPassword).toBase64() + "\r\n" << 200;
}

void tst_MetricsEndpoint::login()
{
    QFETCH(QByteArray, headers);
    QFETCH(int, status);
    QTemporaryDir dir;
    EndpointAccess access;
    access.web = webConfig(dir, kUsers);
    QVERIFY(access.web);
    QString error;
    const auto e =
        MetricsEndpoint::start({QStringLiteral("127.0.0.1"), 0}, m_metrics, &error, access);
    QVERIFY2(e, qPrintable(error));
    const QByteArray a = exchange(e->port(), get(headers));
    QCOMPARE(::status(a), status);
    if (status == 401) {
        QVERIFY(a.contains("\r\nWWW-Authenticate: Basic realm="));
        QVERIFY(!a.contains("quorvel_"));
    }
    // Not even the paths are told before the login.
    QCOMPARE(::status(exchange(e->port(), "GET /x HTTP/1.1\r\n" + headers + "\r\n")),
             status == 200 ? 404 : 401);
}

void tst_MetricsEndpoint::loginCheckedOnce()
{
    QTemporaryDir dir;
    EndpointAccess access;
    access.web = webConfig(dir, kUsers);
    QVERIFY(access.web);
    QString error;
    const auto e =
        MetricsEndpoint::start({QStringLiteral("127.0.0.1"), 0}, m_metrics, &error, access);
    QVERIFY2(e, qPrintable(error));
    // The counter is compared with its value here, so that runs by earlier tests do not matter.
    // Five right logins add 1 because the first success is remembered; two wrong ones add 2, since
    // failures are not, which makes 3 in the end.
    const int before = bcryptRuns();
    for (int i = 0; i < 5; ++i)
        QCOMPARE(status(exchange(e->port(), get(basic("prom", kPassword)))), 200);
    QCOMPARE(bcryptRuns() - before, 1);
    // A wrong password is checked each time, and is no way around the check.
    for (int i = 0; i < 2; ++i)
        QCOMPARE(status(exchange(e->port(), get(basic("prom", "guess")))), 401);
    QCOMPARE(bcryptRuns() - before, 3);
}

void tst_MetricsEndpoint::newWebConfigTakesOver()
{
    QTemporaryDir dir;
    EndpointAccess access;
    access.web = webConfig(dir, kUsers);
    QVERIFY(access.web);
    QString error;
    const auto e =
        MetricsEndpoint::start({QStringLiteral("127.0.0.1"), 0}, m_metrics, &error, access);
    QVERIFY2(e, qPrintable(error));
    // This login makes the endpoint remember the old password. The 401 after the change shows that
    // a remembered login does not outlive the configuration it was checked against.
    QCOMPARE(status(exchange(e->port(), get(basic("prom", kPassword)))), 200);
    // The same user with another password (cost-8 hash of "other-pass").
    e->setWebConfig(webConfig(
        dir, "basic_auth_users:\n  prom: $2b$08$7Gh9BvfxwwVWK.Pwcu7RT.B1H6JdmNs7VZXJTuyMWGxJ70cBDd3b2\n"));
    QCOMPARE(status(exchange(e->port(), get(basic("prom", kPassword)))), 401);
    QCOMPARE(status(exchange(e->port(), get(basic("prom", "other-pass")))), 200);
    e->setWebConfig(nullptr);
    QCOMPARE(status(exchange(e->port(), get())), 200);
}

void tst_MetricsEndpoint::tls()
{
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS backend");
    QTemporaryDir dir;
    // The files go into the directory of web.yml, since the configuration names them without a
    // path. execute() gives the exit code, or a negative value if the command cannot be started,
    // so anything but 0 skips the test.
    const int made = QProcess::execute(
        QStringLiteral("openssl"),
        {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-days", "2", "-subj", "/CN=localhost", "-keyout", dir.filePath("k.pem"), "-out",
         dir.filePath("c.pem")});
    if (made != 0)
        QSKIP("the openssl command cannot make a test certificate");
    EndpointAccess access;
    access.web = webConfig(dir, QByteArray("tls_server_config:\n  cert_file: c.pem\n  key_file: k.pem\n") + kUsers);
    QVERIFY(access.web && access.web->tls);
    QString error;
    const auto e =
        MetricsEndpoint::start({QStringLiteral("127.0.0.1"), 0}, m_metrics, &error, access);
    QVERIFY2(e, qPrintable(error));

    auto overTls = [&](const QByteArray &request) {
        QSslSocket s;
        s.setPeerVerifyMode(QSslSocket::VerifyNone);
        s.connectToHostEncrypted(QStringLiteral("127.0.0.1"), e->port());
        if (!s.waitForEncrypted(5000))
            return QByteArray("no handshake: ") + s.errorString().toUtf8();
        s.write(request);
        QByteArray a;
        // waitForReadyRead() gives false once the server has closed or after five seconds of
        // silence; the readAll() after the loop takes what arrived with the close.
        while (s.waitForReadyRead(5000))
            a += s.readAll();
        return a + s.readAll();
    };
    const QByteArray good = overTls(get(basic("prom", kPassword)));
    QCOMPARE(status(good), 200);
    QVERIFY(body(good).contains("\nquorvel_build_info{version="));
    QCOMPARE(status(overTls(get())), 401);
    // Plain HTTP to the TLS port: closed or refused, never the metrics.
    const QByteArray plain = exchange(e->port(), get(basic("prom", kPassword)));
    QVERIFY2(status(plain) == 0 || status(plain) == 400, plain.left(80).constData());
    QVERIFY(!plain.contains("quorvel_"));
    // The server goes on after it.
    QCOMPARE(status(overTls(get(basic("prom", kPassword)))), 200);
}

QTEST_GUILESS_MAIN(tst_MetricsEndpoint)
#include "tst_metricsendpoint.moc"
