// The real prober's sockets inside a network namespace of the test's own (nothing sent from
// here can leave it): how a failure to open them is told.
#include "probe/IcmpProber.h"

#include <QFile>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <cstring>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace quorvel;

Q_DECLARE_METATYPE(quorvel::IcmpProber::SocketChoice)

namespace
{

bool setPingGroupRange(const char *range)
{
    QFile f(QStringLiteral("/proc/sys/net/ipv4/ping_group_range"));
    return f.open(QIODevice::WriteOnly) && f.write(range) > 0;
}

bool canOpen(int type)
{
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

// While it lives, no new descriptor can be opened: the soft limit is the lowest free number.
class DescriptorsUsedUp
{
public:
    DescriptorsUsedUp()
    {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        const int lowestFree = fcntl(0, F_DUPFD_CLOEXEC, 0);
        close(lowestFree);
        rlimit tight = m_saved;
        tight.rlim_cur = rlim_t(lowestFree);
        m_ok = setrlimit(RLIMIT_NOFILE, &tight) == 0 && fcntl(0, F_DUPFD_CLOEXEC, 0) < 0 &&
               errno == EMFILE;
    }
    ~DescriptorsUsedUp() { setrlimit(RLIMIT_NOFILE, &m_saved); }
    bool ok() const { return m_ok; }

private:
    rlimit m_saved{};
    bool m_ok = false;
};

// The namespace's loopback up while it lives: the only place a request can reach.
class LoopbackUp
{
public:
    LoopbackUp() { m_ok = setUp(true); }
    ~LoopbackUp() { setUp(false); }
    bool ok() const { return m_ok; }

private:
    static bool setUp(bool up)
    {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq r{};
        std::strcpy(r.ifr_name, "lo");
        bool ok = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &r) == 0;
        if (ok) {
            r.ifr_flags = short(up ? r.ifr_flags | IFF_UP : r.ifr_flags & ~IFF_UP);
            ok = ioctl(fd, SIOCSIFFLAGS, &r) == 0;
        }
        if (fd >= 0)
            close(fd);
        return ok;
    }
    bool m_ok = false;
};

// Whether this process holds a raw socket: any descriptor of type SOCK_RAW.
bool holdsRawSocket()
{
    for (int fd = 0; fd < 1024; ++fd) {
        int type = 0;
        socklen_t size = sizeof type;
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_RAW)
            return true;
    }
    return false;
}

} // namespace

class TestIcmpProber : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void descriptorsUsedUp_data();
    void descriptorsUsedUp();
    void notPermitted();
    void helperNamedWherePingIsRefused();
    void stoppedHelperReplaced();
};

void TestIcmpProber::initTestCase()
{
    if (unshare(CLONE_NEWNET) != 0)
        QSKIP("the prober's socket tests need root for a private network namespace");
    // Its loopback stays down: a request that did leave would go nowhere.
    QVERIFY(setPingGroupRange("0 2147483647"));
}

void TestIcmpProber::descriptorsUsedUp_data()
{
    QTest::addColumn<IcmpProber::SocketChoice>("choice");
    QTest::newRow("ping socket") << IcmpProber::SocketChoice::PingOnly;
    QTest::newRow("raw socket") << IcmpProber::SocketChoice::RawOnly;
    QTest::newRow("either") << IcmpProber::SocketChoice::Auto;
}

void TestIcmpProber::descriptorsUsedUp()
{
    QFETCH(IcmpProber::SocketChoice, choice);
    QVERIFY(canOpen(choice == IcmpProber::SocketChoice::RawOnly ? SOCK_RAW : SOCK_DGRAM));
    IcmpProber prober(choice);
    QVector<ProbeVerdict> verdicts;
    {
        DescriptorsUsedUp limit;
        QVERIFY(limit.ok());
        verdicts = prober.probeAll({{QStringLiteral("127.0.0.1"), 64}});
    }
    QCOMPARE(verdicts, QVector<ProbeVerdict>{ProbeVerdict{}});
    QCOMPARE(prober.lastSocketKind(), IcmpProber::SocketKind::None);
    const ProbeTrouble trouble = prober.trouble();
    QCOMPARE(trouble.kind, ProbeTrouble::Kind::SocketFailed);
    QCOMPARE(trouble.error, EMFILE);
    const QString message = probeTroubleMessage(trouble, QStringLiteral("/opt/quorvel"));
    QVERIFY2(message.contains(QStringLiteral("開いているファイルが多すぎます")),
             qPrintable(message));
    for (const char *permission : {"権限", "ping_group_range", "setcap"})
        QVERIFY2(!message.contains(QString::fromUtf8(permission)), qPrintable(message));

    // Once descriptors are free again the trouble is gone with the next batch.
    prober.probeAll({{QStringLiteral("127.0.0.1"), 64}});
    QCOMPARE(prober.trouble().kind, ProbeTrouble::Kind::None);
    QVERIFY(prober.lastSocketKind() != IcmpProber::SocketKind::None);
}

void TestIcmpProber::notPermitted()
{
    QVERIFY(setPingGroupRange("1 0")); // nobody, root included, may open a ping socket
    IcmpProber prober(IcmpProber::SocketChoice::PingOnly);
    const QVector<ProbeVerdict> verdicts = prober.probeAll({{QStringLiteral("127.0.0.1"), 64}});
    QVERIFY(setPingGroupRange("0 2147483647"));
    QCOMPARE(verdicts, QVector<ProbeVerdict>{ProbeVerdict{}});
    QCOMPARE(prober.trouble().kind, ProbeTrouble::Kind::NotPermitted);
    const QString message = probeTroubleMessage(prober.trouble(), QStringLiteral("/opt/quorvel"));
    QVERIFY2(message.contains(QStringLiteral("ping_group_range")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("/opt/quorvel")), qPrintable(message));
    // The ping group range first; the capability route after it, with what it hands out.
    QVERIFY2(message.indexOf(QStringLiteral("ping_group_range")) <
                 message.indexOf(QStringLiteral("setcap")),
             qPrintable(message));
}

// Ping sockets refused and no helper that holds a raw socket: the advice names the helper,
// the one file to give cap_net_raw, and this process holds no raw socket of its own.
void TestIcmpProber::helperNamedWherePingIsRefused()
{
    QVERIFY(setPingGroupRange("1 0"));
    IcmpProber prober(IcmpProber::SocketChoice::Auto, "/nonexistent/quorvel-rawping");
    const QVector<ProbeVerdict> verdicts = prober.probeAll({{QStringLiteral("127.0.0.1"), 64}});
    QVERIFY(setPingGroupRange("0 2147483647"));
    QCOMPARE(verdicts, QVector<ProbeVerdict>{ProbeVerdict{}});
    QCOMPARE(prober.trouble().kind, ProbeTrouble::Kind::NotPermitted);
    QCOMPARE(prober.lastSocketKind(), IcmpProber::SocketKind::None);
    const QString message = probeTroubleMessage(prober.trouble(), QStringLiteral("/opt/quorvel"));
    QVERIFY2(message.contains(QStringLiteral("sudo setcap cap_net_raw+ep /nonexistent/quorvel-rawping")),
             qPrintable(message));
    QVERIFY2(!message.contains(QStringLiteral("/opt/quorvel")), qPrintable(message));
    QVERIFY(!holdsRawSocket());
}

// A helper stopped by its user (SIGSTOP) answers nothing: the batch is asked again of the
// spare started beside it, so the pass reads what the network said, with no trouble and no
// point silent; the stopped one is ended. The spare used up, the next replacement is a helper
// started then (here, as root, it may open its raw socket).
void TestIcmpProber::stoppedHelperReplaced()
{
#ifndef QUORVEL_RAWPING_BUILT
    QSKIP("built without the helper");
#else
    LoopbackUp lo;
    QVERIFY(lo.ok());
    QVERIFY(setPingGroupRange("1 0"));
    auto owned = std::make_unique<RawPingClient>(QUORVEL_RAWPING_BUILT);
    RawPingClient &client = *owned;
    QCOMPARE(client.startNow(), 0);
    IcmpProber prober(IcmpProber::SocketChoice::Auto, QUORVEL_RAWPING_BUILT);
    prober.adoptHelper(std::move(owned));
    const QVector<ProbeRequest> loopback{{QStringLiteral("127.0.0.1"), 64},
                                         {QStringLiteral("127.0.0.1"), 64}};
    auto bothAnswered = [&prober, &loopback] {
        const QVector<ProbeVerdict> v = prober.probeAll(loopback);
        return v.size() == 2 && v[0].answered && v[1].answered &&
               prober.trouble().kind == ProbeTrouble::Kind::None &&
               prober.route() == ProbeRoute::Helper;
    };
    QVERIFY(bothAnswered());
    for (int round = 0; round < 2; ++round) {
        const pid_t stopped = client.helperPid();
        const pid_t spare = client.sparePid();
        QVERIFY(stopped > 0);
        QCOMPARE(round == 0, spare > 0);
        QCOMPARE(kill(stopped, SIGSTOP), 0);
        QVERIFY(bothAnswered());
        QVERIFY(client.helperPid() != stopped);
        if (round == 0)
            QCOMPARE(client.helperPid(), spare);
        QCOMPARE(kill(stopped, 0), -1); // ended and reaped
        QVERIFY(bothAnswered());
    }
    QVERIFY(setPingGroupRange("0 2147483647"));
#endif
}

QTEST_GUILESS_MAIN(TestIcmpProber)
#include "tst_icmpprober.moc"
