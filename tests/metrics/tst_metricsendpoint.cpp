// The metrics endpoint over real TCP on loopback; CTest runs it inside "unshare -n".
#include "metrics/Metrics.h"
#include "metrics/MetricsEndpoint.h"

#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace quorvel;

namespace
{

int connectTo(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// Sends the request and reads the answer until the server closes (at most 10 s).
QByteArray exchange(uint16_t port, const QByteArray &request)
{
    const int fd = connectTo(port);
    if (fd < 0)
        return {};
    qsizetype sent = 0;
    while (sent < request.size()) {
        const ssize_t n = ::send(fd, request.constData() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break; // the server may refuse a request before it is all sent
        sent += n;
    }
    QByteArray answer;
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

class tst_MetricsEndpoint : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void requests_data();
    void requests();
    void longRequestRefused();
    void addressInUse();

private:
    Metrics m_metrics;
    std::unique_ptr<MetricsEndpoint> m_endpoint;
};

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
    QTest::newRow("escaped path") << QByteArray("GET /%6detrics HTTP/1.1\r\n\r\n") << 200;
    QTest::newRow("POST") << QByteArray("POST /metrics HTTP/1.1\r\nContent-Length: 0\r\n\r\n") << 405;
    QTest::newRow("PUT") << QByteArray("PUT /metrics HTTP/1.1\r\nContent-Length: 1\r\n\r\nx") << 405;
    QTest::newRow("DELETE") << QByteArray("DELETE /metrics HTTP/1.1\r\n\r\n") << 405;
    QTest::newRow("OPTIONS") << QByteArray("OPTIONS /metrics HTTP/1.1\r\n\r\n") << 405;
    QTest::newRow("POST elsewhere") << QByteArray("POST /x HTTP/1.1\r\nContent-Length: 0\r\n\r\n") << 404;
}

void tst_MetricsEndpoint::requests()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    const QByteArray answer = exchange(m_endpoint->port(), request);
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

QTEST_GUILESS_MAIN(tst_MetricsEndpoint)
#include "tst_metricsendpoint.moc"
