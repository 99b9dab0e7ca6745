#include "EventDrain.h"
#include "FakeClock.h"
#include "FakeProber.h"
#include "FakeResolver.h"
#include "WorkDir.h"
#include "config/PointTableFile.h"
#include "monitor/Monitor.h"

#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

#include <condition_variable>
#include <memory>
#include <mutex>

using namespace quorvel;

namespace
{

const QString kDhcpMarker = QStringLiteral("DHCPにより割り当て");

// A prober whose batches wait, while held, until the test lets them go; it counts how many
// batches ever ran at the same time.
class HeldProber : public FakeProber
{
public:
    QVector<ProbeVerdict> probeAll(const QVector<ProbeRequest> &requests) override
    {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_inside;
            maxAtOnce = qMax(maxAtOnce, m_inside);
            m_changed.wait(lock, [this] { return !m_held || m_permits > 0; });
            if (m_permits > 0)
                --m_permits;
        }
        const QVector<ProbeVerdict> out = FakeProber::probeAll(requests);
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_inside;
        return out;
    }
    void hold()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held = true;
    }
    // The run ends: a held batch goes at once.
    void interrupt() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++interrupts;
        m_held = false;
        m_changed.notify_all();
    }
    void release(int n = 1)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_permits += n;
        m_changed.notify_all();
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held = false;
        m_changed.notify_all();
    }
    int inside()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_inside;
    }
    int maxAtOnce = 0;
    int interrupts = 0;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_inside = 0;
    int m_permits = 0;
    bool m_held = false;
};

// DHCP in use: pc01 (point 2) is looked up by name, the router (point 4) has a fixed
// address; the work runs on worker threads as in the program.
struct MonitorFixture {
    WorkDir dir;
    FakeClock clock;
    HeldProber prober;
    FakeResolver resolver;
    PublicModule state;
    std::unique_ptr<Monitor> monitor;
    QList<PassReport> passes;

    MonitorFixture()
    {
        QDir().mkdir("LOG");
        state.applyDefaultSettings();
        state.intDHCP = 0;
        const QStringList rows[6] = {
            {"インターネット", "127.0.0.9", "0"}, {"ループバック", "127.0.0.1", "0"},
            {"pc01", kDhcpMarker, "1"},           {"未使用", "Not Monitoring", "0"},
            {"router", "127.0.0.4", "0"},         {"未使用", "Not Monitoring", "0"}};
        for (int i = 0; i < 6; ++i) {
            state.strPoint[i][0] = rows[i][0];
            state.strPoint[i][1] = rows[i][1];
            state.intPoint[i][0] = int16_t(rows[i][2].toInt());
            state.intPoint[i][1] = int16_t(i <= 3 ? qMin(i, 2) : i - 1);
        }
        SavePointTable(state);
        prober.answering = {"127.0.0.1", "127.0.0.2", "127.0.0.4", "127.0.0.7"};
        resolver.table = {{"pc01", {"127.0.0.2"}}, {"pc09", {"127.0.0.7"}}};
        resolver.held = true;
        monitor = std::make_unique<Monitor>(state, prober, resolver, clock);
        QObject::connect(monitor.get(), &Monitor::passFinished,
                         [this](const PassReport &p) { passes << p; });
    }
    ~MonitorFixture()
    {
        prober.open(); // the monitor waits for a batch still out
        monitor.reset();
    }
    // Lets results that are on their way arrive: no pass out, and a look-up still out only
    // while the name server holds it.
    void settle()
    {
        if (ended) {
            // Nothing may arrive now: every answer handed to the event loop is delivered.
            QTRY_COMPARE(monitor->lookupThreads(), resolver.waiting());
            drainEvents();
            return;
        }
        for (int k = 0; k < 400; ++k) {
            QTest::qWait(5);
            if (!monitor->passRunning() && !monitor->savesPending() &&
                monitor->lookupsRunning() <= resolver.waiting())
                break;
        }
    }
    // Nothing more can arrive: no pass out or waiting, no timer running that could start one,
    // and the posted events delivered.
    void quiet()
    {
        drainEvents();
        QVERIFY(!monitor->passRunning());
        QVERIFY(!monitor->passWaiting());
        QCOMPARE(clock.untilNextTimer(), -1);
    }
    bool ended = false;
};

} // namespace

class TestMonitor : public QObject
{
    Q_OBJECT
private slots:
    void lookups_data();
    void lookups();
    void onePassPerTick_data();
    void onePassPerTick();
    void fastNameNeverWaitsForSlow_data();
    void fastNameNeverWaitsForSlow();
    void lookupResultsWaitForThePass();
    void passesNeverOverlap();
    void troubleToldOnceOverSeveralPasses();
    void probeStateOfPass_data();
    void probeStateOfPass();
    void noNamesToLookUpSavesAtOnce();
    void unchangedTableNotWritten();
    void passReport();
    void stopEndsTheBatchOut();
};

void TestMonitor::lookups_data()
{
    // Steps: "tick" a timer tick; "later" a second goes by; "answer" the name server answers
    // the oldest look-up; "rows" the user opens the point settings dialog, which writes
    // other rows into the table, and saves them; "fix" the same dialog gives pc01 a typed
    // address instead of DHCP; "dhcp off" the network environment dialog switches DHCP off;
    // "end" the run ends.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("passAddresses"); // point 2's address in each pass
    QTest::addColumn<int>("lookups");
    QTest::addColumn<QString>("finalAddress"); // point 2 in the table and its file
    QTest::newRow("answer within the wait: resolve, then pass")
        << QStringList{"tick", "answer"} << QStringList{"127.0.0.2"} << 1 << "127.0.0.2";
    QTest::newRow("answer after the wait: the pass goes with the addresses in force")
        << QStringList{"tick", "later", "answer"} << QStringList{kDhcpMarker} << 1
        << "127.0.0.2";
    // The second tick's pass still waits for the name when the third tick comes: it runs
    // then, and the third tick's pass takes the answer that comes within its wait; the name
    // starts again at once, and that pass does not wait for it past its second.
    QTest::newRow("look-up slower than two ticks: the ticks watch the fixed addresses")
        << QStringList{"tick", "later", "tick", "tick", "answer", "later"}
        << QStringList{kDhcpMarker, kDhcpMarker, "127.0.0.2"} << 2 << "127.0.0.2";
    QTest::newRow("rows saved during the look-up: its stale results are dropped")
        << QStringList{"tick", "rows", "answer", "answer"} << QStringList{"127.0.0.7"} << 2
        << "127.0.0.7";
    QTest::newRow("rows saved after the wait, ticks go on")
        << QStringList{"tick", "later", "rows", "answer", "tick", "answer"}
        << QStringList{kDhcpMarker, "127.0.0.7"} << 2 << "127.0.0.7";
    QTest::newRow("point fixed during the look-up: its typed address stays")
        << QStringList{"tick", "fix", "answer", "tick"} << QStringList{"127.0.0.5", "127.0.0.5"}
        << 1 << "127.0.0.5";
    QTest::newRow("DHCP switched off during the look-up: its results are dropped, not saved")
        << QStringList{"tick", "dhcp off", "answer", "later", "tick"}
        << QStringList{kDhcpMarker, kDhcpMarker} << 1 << kDhcpMarker;
    QTest::newRow("end during the look-up: nothing applied, no pass")
        << QStringList{"tick", "end", "answer", "later", "tick"} << QStringList{} << 1
        << kDhcpMarker;
}

void TestMonitor::lookups()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, passAddresses);
    QFETCH(int, lookups);
    QFETCH(QString, finalAddress);
    MonitorFixture f;
    f.prober.open();
    for (const QString &step : steps) {
        if (step == "tick") {
            f.monitor->tick();
        } else if (step == "later") {
            f.clock.advance(1000, [&f] { f.settle(); });
        } else if (step == "answer") {
            QTRY_VERIFY(f.resolver.waiting() > 0);
            const int answered = f.resolver.answered;
            f.resolver.release();
            QTRY_COMPARE(f.resolver.answered.load(), answered + 1); // the answer is on its way
        } else if (step == "rows") {
            f.state.strPoint[2][0] = "pc09";
            f.state.strPoint[2][1] = kDhcpMarker;
            SavePointTable(f.state);
        } else if (step == "fix") {
            f.state.intPoint[2][0] = 0;
            f.state.strPoint[2][1] = "127.0.0.5";
            SavePointTable(f.state);
        } else if (step == "dhcp off") {
            f.state.intDHCP = 1;
        } else if (step == "end") {
            f.monitor->stop();
            f.ended = true;
        }
        f.settle();
    }
    QStringList seen;
    for (const PassReport &p : f.passes)
        seen << p.points[2].address;
    QCOMPARE(seen, passAddresses);
    QCOMPARE(f.resolver.calls.load(), lookups);
    QCOMPARE(f.state.strPoint[2][1], finalAddress);
    QVERIFY(WorkDir::read("Environment.ini").contains(("\"" + finalAddress + "\"").toUtf8()));
    // The fixed address was watched in every pass.
    QCOMPARE(f.prober.probed.count("127.0.0.4"), passAddresses.size());
    QCOMPARE(f.prober.maxAtOnce, passAddresses.isEmpty() ? 0 : 1);
}

void TestMonitor::onePassPerTick_data()
{
    QTest::addColumn<int>("interval");   // seconds
    QTest::addColumn<int>("lookupMs");   // how long the name server takes; -1 never answers
    QTest::addColumn<QStringList>("addresses"); // point 2's address in the passes
    const QString m = kDhcpMarker, a = "127.0.0.2";
    QTest::newRow("2 s, look-up 0.5 s") << 2 << 500 << QStringList{a, a, a, a, a, a, a};
    QTest::newRow("2 s, look-up 1.5 s") << 2 << 1500 << QStringList{m, a, a, a, a, a, a};
    QTest::newRow("2 s, look-up 3 s") << 2 << 3000 << QStringList{m, m, a, a, a, a, a};
    QTest::newRow("2 s, never") << 2 << -1 << QStringList{m, m, m, m, m, m, m};
    QTest::newRow("3 s, look-up 0.5 s") << 3 << 500 << QStringList{a, a, a, a, a, a, a};
    QTest::newRow("3 s, look-up 1.5 s") << 3 << 1500 << QStringList{m, a, a, a, a, a, a};
    // The answer comes as the next tick's pass waits for it.
    QTest::newRow("3 s, look-up 3 s") << 3 << 3000 << QStringList{m, a, a, a, a, a, a};
    QTest::newRow("3 s, never") << 3 << -1 << QStringList{m, m, m, m, m, m, m};
}

// The start-up pass, then six ticks, with a name server of the given speed: one pass per
// tick, each at its own second, the fixed points probed in each, and the look-up's results
// applied only between passes.
void TestMonitor::onePassPerTick()
{
    QFETCH(int, interval);
    QFETCH(int, lookupMs);
    QFETCH(QStringList, addresses);
    MonitorFixture f;
    f.prober.open();
    f.state.intInterval = int16_t(interval);
    QStringList inForceAtEnd;
    QObject::connect(f.monitor.get(), &Monitor::passFinished, [&](const PassReport &) {
        inForceAtEnd << f.state.strPoint[2][1];
    });
    QList<qint64> started; // when each look-up began, on the steady clock
    auto settle = [&] {
        f.settle();
        while (started.size() < f.resolver.calls)
            started << f.clock.steadyMs();
    };
    f.monitor->resolveNames(); // as at start-up
    f.monitor->runPass();
    f.monitor->startTicks();
    settle();
    const qint64 end = f.clock.steadyMs() + 6 * interval * 1000 + 1500;
    while (f.clock.steadyMs() < end) {
        f.clock.advance(100, settle);
        const int answered = f.resolver.answered;
        if (lookupMs >= 0 && answered < started.size() &&
            f.clock.steadyMs() - started[answered] >= lookupMs) {
            f.resolver.release();
            QTRY_COMPARE(f.resolver.answered.load(), answered + 1);
            QTRY_VERIFY(f.monitor->lookupsRunning() <= f.resolver.waiting());
            settle();
        }
    }
    QStringList seen;
    QList<qint64> times;
    for (const PassReport &p : f.passes) {
        seen << p.points[2].address;
        times << p.steadyMs;
    }
    QCOMPARE(seen, addresses);
    QCOMPARE(f.prober.probed.count("127.0.0.4"), addresses.size());
    QCOMPARE(f.prober.probed.count("127.0.0.1"), addresses.size());
    // Nothing was applied while a pass was out: the table at its end is what it probed.
    QCOMPARE(inForceAtEnd, seen);
    // The wait moves a pass by at most a second: passes a tick apart, give or take one.
    for (int k = 1; k < times.size(); ++k)
        QVERIFY2(qAbs(times[k] - times[k - 1] - interval * 1000) <= 1000,
                 qPrintable(QString::number(times[k] - times[k - 1])));
    QCOMPARE(f.prober.maxAtOnce, 1);
}

void TestMonitor::fastNameNeverWaitsForSlow_data()
{
    QTest::addColumn<int>("interval"); // seconds
    // When each look-up of the slow name starts, in seconds from the start-up pass: on the
    // first tick after its previous look-up has ended.
    QTest::addColumn<QList<int>>("slowStarts");
    QTest::newRow("2 s") << 2 << QList<int>{0, 4, 8, 12};
    // Its look-up ends as a tick's pass waits for it: it starts again at once.
    QTest::newRow("3 s") << 3 << QList<int>{0, 3, 6, 9, 12, 15, 18};
}

// Two names: pc01 answered at once, pc02 only after 3 s. pc01 is in force from the first
// pass on and looked up again on every tick; pc02 is never looked up twice at once, and its
// answers come in between later passes. Every pass waits the same second for pc02, so the
// passes are exactly a tick apart.
void TestMonitor::fastNameNeverWaitsForSlow()
{
    QFETCH(int, interval);
    QFETCH(QList<int>, slowStarts);
    MonitorFixture f;
    f.prober.open();
    f.state.intInterval = int16_t(interval);
    f.state.strPoint[3][0] = "pc02";
    f.state.strPoint[3][1] = kDhcpMarker;
    f.state.intPoint[3][0] = 1;
    f.resolver.table.insert("pc02", {"127.0.0.3"});
    f.resolver.heldNames = {"pc02"};
    const qint64 t0 = f.clock.steadyMs();
    QList<qint64> slowStarted; // steady clock
    auto settle = [&] {
        f.settle();
        while (slowStarted.size() < f.resolver.looked().count("pc02"))
            slowStarted << f.clock.steadyMs();
    };
    f.monitor->resolveNames(); // as at start-up
    f.monitor->runPass();
    f.monitor->startTicks();
    settle();
    const int ticks = 6;
    const qint64 end = t0 + ticks * interval * 1000 + 1500;
    while (f.clock.steadyMs() < end) {
        f.clock.advance(100, settle);
        const int answered = f.resolver.answered - f.resolver.looked().count("pc01");
        if (answered < slowStarted.size() && f.clock.steadyMs() - slowStarted[answered] >= 3000) {
            f.resolver.release();
            QTRY_COMPARE(f.resolver.answered.load(), f.resolver.looked().count("pc01") + answered + 1);
            QTRY_VERIFY(f.monitor->lookupsRunning() <= f.resolver.waiting());
            settle();
        }
    }
    QCOMPARE(f.passes.size(), 1 + ticks);
    QCOMPARE(f.passes[0].points[2].address, QString("127.0.0.2"));
    QCOMPARE(f.passes[0].points[2].outcome, Outcome::Answered);
    QCOMPARE(f.passes[0].points[3].address, kDhcpMarker);
    QCOMPARE(f.resolver.looked().count("pc01"), 1 + ticks);
    QCOMPARE(f.resolver.mostAtOnce("pc02"), 1);
    QList<int> starts;
    for (qint64 t : slowStarted)
        starts << int((t - t0) / 1000);
    QCOMPARE(starts, slowStarts);
    for (int k = 0; k < f.passes.size(); ++k) {
        const PassReport &p = f.passes[k];
        QCOMPARE(p.steadyMs - t0, qint64(k * interval * 1000 + Monitor::kLookupWaitMs));
        QCOMPARE(p.points[2].address, QString("127.0.0.2"));
        // The look-up time of each point looked up by name, as the last ended look-up took.
        QCOMPARE(p.points[2].lookupMs, qint64(0));
        QCOMPARE(p.points[3].lookupMs, p.points[3].address == kDhcpMarker ? -1 : 3000);
        QCOMPARE(p.points[4].lookupMs, qint64(-1));
    }
    QCOMPARE(f.passes.last().points[3].address, QString("127.0.0.3"));
}

void TestMonitor::lookupResultsWaitForThePass()
{
    MonitorFixture f;
    f.prober.hold();
    f.monitor->tick(); // the look-up starts; its pass waits for it
    f.monitor->tick(); // the next tick comes first: the pass runs now, and stays out
    QTRY_VERIFY(f.monitor->passRunning());
    QVERIFY(f.monitor->passWaiting()); // the second tick's pass, for the name still out
    f.resolver.release();
    // The answer is in, as the second tick's pass waits: the name is looked up again.
    QTRY_COMPARE(f.resolver.calls.load(), 2);
    QTRY_VERIFY(f.resolver.waiting() == 1);
    QTRY_COMPARE(f.monitor->lookupThreads(), 1); // the first answer is delivered
    drainEvents();
    // The table changes only between passes.
    QCOMPARE(f.state.strPoint[2][1], kDhcpMarker);
    QVERIFY(!WorkDir::read("Environment.ini").contains("127.0.0.2"));
    f.clock.advance(1000); // the wait is over; the pass follows the one out
    QVERIFY(!f.monitor->passWaiting());
    f.prober.release();
    QTRY_COMPARE(f.passes.size(), 1);
    QCOMPARE(f.passes[0].points[2].address, kDhcpMarker);
    QCOMPARE(f.state.strPoint[2][1], QString("127.0.0.2"));
    QTRY_VERIFY(WorkDir::read("Environment.ini").contains("127.0.0.2"));
    f.prober.release(2);
    QTRY_COMPARE(f.passes.size(), 2);
    f.quiet();
    QCOMPARE(f.passes.size(), 2);
    QCOMPARE(f.passes[1].points[2].address, QString("127.0.0.2"));
    QCOMPARE(f.passes[1].points[2].outcome, Outcome::Answered);
    QCOMPARE(f.resolver.calls.load(), 2);
}

void TestMonitor::passesNeverOverlap()
{
    MonitorFixture f;
    f.state.intDHCP = 1;
    f.prober.hold();
    for (int k = 0; k < 3; ++k)
        f.monitor->runPass(); // the second and third wait for the first; one follows it
    QTRY_VERIFY(f.monitor->passRunning());
    f.prober.release(5);
    QTRY_COMPARE(f.passes.size(), 2);
    f.quiet();
    QCOMPARE(f.passes.size(), 2);
    QCOMPARE(f.prober.maxAtOnce, 1);
    QCOMPARE(f.resolver.calls.load(), 0);
}

void TestMonitor::troubleToldOnceOverSeveralPasses()
{
    MonitorFixture f;
    f.state.intDHCP = 1;
    f.prober.open();
    QSignalSpy raised(f.monitor.get(), &Monitor::troubleRaised);
    QDir("LOG").removeRecursively();
    WorkDir::write("LOG", "a file where the folder belongs");
    // Nobody takes the reports (a box stays open): the passes go on all the same. The log
    // breaks in passes that probe; passes refused ICMP write no block and leave it as it is.
    for (int k = 0; k < 4; ++k) {
        f.prober.failure = k < 2 ? ProbeTrouble{} : ProbeTrouble{ProbeTrouble::Kind::NotPermitted, EPERM};
        f.monitor->tick();
        QTRY_COMPARE(f.passes.size(), k + 1);
    }
    QList<Trouble> told;
    while (f.monitor->troubles().pending())
        told << f.monitor->troubles().takeNext().kind;
    QCOMPARE(told, (QList<Trouble>{Trouble::Log, Trouble::Icmp}));
    QVERIFY(raised.size() >= 1);
    // Once the log can be written again and breaks anew, it is told again; ICMP is not.
    f.prober.failure = {};
    QFile::remove("LOG");
    QDir().mkdir("LOG");
    f.monitor->tick();
    QTRY_COMPARE(f.passes.size(), 5);
    QDir("LOG").removeRecursively();
    WorkDir::write("LOG", "again");
    f.monitor->tick();
    QTRY_COMPARE(f.passes.size(), 6);
    f.prober.failure = {ProbeTrouble::Kind::NotPermitted, EPERM};
    f.monitor->tick();
    QTRY_COMPARE(f.passes.size(), 7);
    told.clear();
    while (f.monitor->troubles().pending())
        told << f.monitor->troubles().takeNext().kind;
    QCOMPARE(told, (QList<Trouble>{Trouble::Log}));
}

void TestMonitor::probeStateOfPass_data()
{
    QTest::addColumn<int>("trouble");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("via");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("route");
    using K = ProbeTrouble::Kind;
    QTest::newRow("ping sockets") << int(K::None) << 0 << int(ProbeRoute::PingSocket)
                                  << int(ProbeState::Probed) << int(ProbeRoute::PingSocket);
    QTest::newRow("helper") << int(K::None) << 0 << int(ProbeRoute::Helper)
                            << int(ProbeState::Probed) << int(ProbeRoute::Helper);
    QTest::newRow("refused on both routes")
        << int(K::NotPermitted) << EPERM << int(ProbeRoute::Helper)
        << int(ProbeState::CannotProbe) << int(ProbeRoute::None);
    QTest::newRow("no descriptor free") << int(K::SocketFailed) << EMFILE << int(ProbeRoute::PingSocket)
                                        << int(ProbeState::NotRun) << int(ProbeRoute::None);
}

// The report says whether the pass could probe and by which route; a pass with nothing to
// send keeps the word of the last one that sent, so that "cannot probe" does not clear
// while every point is out of use.
void TestMonitor::probeStateOfPass()
{
    QFETCH(int, trouble);
    QFETCH(int, error);
    QFETCH(int, via);
    QFETCH(int, state);
    QFETCH(int, route);
    MonitorFixture f;
    f.state.intDHCP = 1;
    f.prober.open();
    f.prober.failure = {ProbeTrouble::Kind(trouble), error};
    f.prober.via = ProbeRoute(via);
    f.monitor->runPass();
    QTRY_COMPARE(f.passes.size(), 1);
    QCOMPARE(int(f.passes[0].probeState), state);
    QCOMPARE(int(f.passes[0].route), route);
    QCOMPARE(f.passes[0].probePermitted(), ProbeState(state) != ProbeState::CannotProbe);

    for (int i = 0; i < 6; ++i)
        f.state.strPoint[i][1] = "Not Monitoring";
    const int batches = f.prober.batches;
    f.monitor->runPass();
    QTRY_COMPARE(f.passes.size(), 2);
    QCOMPARE(f.prober.batches.load(), batches);
    QCOMPARE(int(f.passes[1].probeState), state);
    QCOMPARE(int(f.passes[1].route), route);
}

void TestMonitor::noNamesToLookUpSavesAtOnce()
{
    MonitorFixture f;
    f.prober.open();
    f.state.intPoint[2][0] = 0; // every address fixed, DHCP still in use
    f.state.strPoint[2][1] = "127.0.0.2";
    f.monitor->tick();
    QTRY_VERIFY(WorkDir::read("Environment.ini").contains("\"pc01\",\"127.0.0.2\",0,2"));
    QTRY_COMPARE(f.passes.size(), 1);
    QCOMPARE(f.resolver.calls.load(), 0);
}

void TestMonitor::passReport()
{
    MonitorFixture f;
    f.prober.hold();
    f.state.intDHCP = 1;
    f.state.strPoint[5][0] = "printer";
    f.state.strPoint[5][1] = "Unknown Host";
    f.clock.current = QDateTime(QDate(2004, 4, 2), QTime(10, 0, 0));
    const qint64 steady = f.clock.steadyMs();
    f.monitor->runPass();
    // The echoes take 700 ms to come back.
    QTRY_COMPARE(f.prober.inside(), 1);
    f.clock.advance(700);
    f.prober.open();
    QTRY_COMPARE(f.passes.size(), 1);
    const PassReport &p = f.passes[0];
    QCOMPARE(p.started, QDateTime(QDate(2004, 4, 2), QTime(10, 0, 0)));
    QCOMPARE(p.startedSteadyMs, steady);
    QCOMPARE(p.time, QDateTime(QDate(2004, 4, 2), QTime(10, 0, 0, 700)));
    QCOMPARE(p.steadyMs, steady + 700);
    QCOMPARE(p.durationMs(), 700);
    QCOMPARE(p.points[1].rttMs, 0.4); // the answered echo's round trip
    QCOMPARE(p.points[0].rttMs, -1.0);
    QCOMPARE(p.points.size(), 6);
    const Outcome want[6] = {Outcome::NotAnswered, Outcome::Answered, Outcome::NotAnswered,
                             Outcome::NotInUse,    Outcome::Answered, Outcome::NotResolved};
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(p.points[i].point, i);
        QCOMPARE(p.points[i].name, f.state.strPoint[i][0]);
        QCOMPARE(p.points[i].address, f.state.strPoint[i][1]);
        QCOMPARE(p.points[i].outcome, want[i]);
    }
    // The summary is computed whichever view is active (here the text view).
    QCOMPARE(p.level, PassLevel::Warning);
    QVERIFY(!p.graphic);
    QCOMPARE(p.probeState, ProbeState::Probed);
    QCOMPARE(p.route, ProbeRoute::PingSocket);
    QVERIFY(p.logError.isEmpty());
}

// DHCP names that resolve to the addresses already in the file: the file is never written
// again (same inode, same modification time) over ten passes.
void TestMonitor::unchangedTableNotWritten()
{
    MonitorFixture f;
    f.prober.open();
    f.resolver.held = false;
    f.state.strPoint[2][1] = "127.0.0.2";
    QVERIFY(SavePointTable(f.state));
    struct stat before {};
    QCOMPARE(::stat("Environment.ini", &before), 0);
    QTest::qWait(20); // a rewrite would show in the modification time
    for (int k = 0; k < 10; ++k) {
        f.monitor->tick();
        QTRY_COMPARE(f.passes.size(), k + 1);
        f.settle();
    }
    QCOMPARE(f.resolver.calls.load(), 10);
    struct stat after {};
    QCOMPARE(::stat("Environment.ini", &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    // A new address is written, once.
    f.resolver.table.insert("pc01", {"127.0.0.7"});
    f.monitor->tick();
    QTRY_COMPARE(f.passes.size(), 11);
    f.settle();
    QTRY_VERIFY(WorkDir::read("Environment.ini").contains("\"127.0.0.7\""));
}

// The end never waits for the replies of a batch out: it is told to stop waiting, and what it
// brings back is no pass.
void TestMonitor::stopEndsTheBatchOut()
{
    MonitorFixture f;
    f.prober.hold();
    f.monitor->runPass();
    QTRY_COMPARE(f.prober.inside(), 1);
    QCOMPARE(f.prober.interrupts, 0);
    f.monitor->stop();
    QCOMPARE(f.prober.interrupts, 1);
    QTRY_COMPARE(f.prober.inside(), 0);
    drainEvents();
    QVERIFY(f.passes.isEmpty());
}

QTEST_GUILESS_MAIN(TestMonitor)
#include "tst_monitor.moc"
