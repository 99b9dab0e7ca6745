#include "FakeClock.h"
#include "FakeProber.h"
#include "RecordingViews.h"
#include "log/DailyLog.h"
#include "monitor/Pass.h"
#include "core/PublicModule.h"
#include "core/Vocabulary.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace quorvel;

namespace
{

// Points 0 and 1 as configured, points 2-5 from the given addresses.
PublicModule stateWith(const QStringList &addresses, int viewMode)
{
    PublicModule s;
    s.applyDefaultSettings();
    s.intViewMode = int16_t(viewMode);
    s.intLogging = 0;
    for (int i = 0; i < 6; ++i) {
        s.strPoint[i][0] = QStringLiteral("P%1").arg(i);
        s.strPoint[i][1] = addresses.value(i, kMarkerNotMonitoring);
    }
    return s;
}

} // namespace

class TestMonitoringPass : public QObject
{
    Q_OBJECT
private slots:
    void textViewOutcome_data();
    void textViewOutcome();
    void graphicViewOutcome_data();
    void graphicViewOutcome();
    void summaryLevel_data();
    void summaryLevel();
    void resultsAndPointNo();
    void onlyActiveViewWritten();
    void loggingOffCreatesNothing();
    void probesAllAtOnceWithTtl();
    void passThatCouldNotProbe_data();
    void passThatCouldNotProbe();
};

void TestMonitoringPass::textViewOutcome_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("answers");
    QTest::addColumn<QStringList>("writes");
    QTest::newRow("not in use") << "Not Monitoring" << false
                                << QStringList{"cui.statusColor(2)=menu", "cui.status(2)=未使用",
                                               "cui.address(2)=Not Monitoring",
                                               "cui.addressBack(2)=menu"};
    QTest::newRow("not in use, capitals")
        << "NOT MONITORING" << false
        << QStringList{"cui.statusColor(2)=menu", "cui.status(2)=未使用",
                       "cui.address(2)=NOT MONITORING", "cui.addressBack(2)=menu"};
    QTest::newRow("unknown host") << "Unknown Host" << false
                                  << QStringList{
                                         "cui.statusColor(2)=#000000", "cui.status(2)=未接続",
                                         "cui.address(2)=Unknown Host", "cui.addressBack(2)=menu"};
    QTest::newRow("unknown host, lower case")
        << "unknown host" << false
        << QStringList{"cui.statusColor(2)=#000000", "cui.status(2)=未接続",
                       "cui.address(2)=unknown host", "cui.addressBack(2)=menu"};
    QTest::newRow("answered") << "127.0.0.5" << true
                              << QStringList{"cui.statusColor(2)=#0075FF", "cui.status(2)=接続確認",
                                             "cui.address(2)=127.0.0.5",
                                             "cui.addressBack(2)=window"};
    QTest::newRow("not answered") << "127.0.0.6" << false
                                  << QStringList{"cui.statusColor(2)=#FF0000",
                                                 "cui.status(2)=警告！", "cui.address(2)=127.0.0.6",
                                                 "cui.addressBack(2)=window"};
    QTest::newRow("dhcp marker is probed")
        << "DHCPにより割り当て" << false
        << QStringList{"cui.statusColor(2)=#FF0000", "cui.status(2)=警告！",
                       "cui.address(2)=DHCPにより割り当て", "cui.addressBack(2)=window"};
}

void TestMonitoringPass::textViewOutcome()
{
    QFETCH(QString, address);
    QFETCH(bool, answers);
    QFETCH(QStringList, writes);
    PublicModule s = stateWith({"192.0.2.1", "127.0.0.1", address}, 0);
    FakeProber prober;
    prober.answering = {"127.0.0.1"};
    if (answers)
        prober.answering << address;
    RecordingViews views;
    CheckStatus(s, prober, views, nullptr);
    QCOMPARE(views.forPoint(2), writes);
    QVERIFY(views.writes.filter("gui.").isEmpty());
    const bool probed = prober.probed.contains(address);
    QCOMPARE(probed, !address.contains("monitoring", Qt::CaseInsensitive) &&
                         !address.contains("unknown", Qt::CaseInsensitive));
}

void TestMonitoringPass::graphicViewOutcome_data()
{
    QTest::addColumn<int>("point");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("answers");
    QTest::addColumn<QStringList>("writes");
    QTest::newRow("printer not in use")
        << 5 << "Not Monitoring" << false
        << QStringList{"gui.picture(5)=18", "gui.labelColor(5)=menu", "gui.label(5)=未使用"};
    QTest::newRow("router unresolved")
        << 4 << "Unknown Host" << false
        << QStringList{"gui.picture(4)=17", "gui.labelColor(4)=#000000", "gui.label(4)=未接続"};
    QTest::newRow("terminal answered")
        << 3 << "127.0.0.3" << true
        << QStringList{"gui.picture(3)=4", "gui.labelColor(3)=#00CCFF", "gui.label(3)=127.0.0.3"};
    QTest::newRow("terminal silent")
        << 2 << "127.0.0.2" << false
        << QStringList{"gui.picture(2)=9", "gui.labelColor(2)=#FF0000", "gui.label(2)=警告！"};
    QTest::newRow("internet answered")
        << 0 << "192.0.2.1" << true
        << QStringList{"gui.picture(0)=1", "gui.labelColor(0)=#00CCFF", "gui.label(0)=192.0.2.1"};
    QTest::newRow("loopback silent")
        << 1 << "127.0.0.1" << false
        << QStringList{"gui.picture(1)=8", "gui.labelColor(1)=#FF0000", "gui.label(1)=警告！"};
}

void TestMonitoringPass::graphicViewOutcome()
{
    QFETCH(int, point);
    QFETCH(QString, address);
    QFETCH(bool, answers);
    QFETCH(QStringList, writes);
    PublicModule s = stateWith({}, 1);
    s.strPoint[point][1] = address;
    FakeProber prober;
    if (answers)
        prober.answering << address;
    RecordingViews views;
    CheckStatus(s, prober, views, nullptr);
    QCOMPARE(views.forPoint(point), writes);
    QVERIFY(views.writes.filter("cui.").isEmpty());
}

void TestMonitoringPass::summaryLevel_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<int>("level");
    QTest::addColumn<QStringList>("summary");
    const QStringList normal{"gui.summaryColor=#00CCFF", "gui.summary=接続状況：\r\n正常"};
    const QStringList some{"gui.summaryColor=#FFFFFF", "gui.summary=接続状況：\r\n未接続端末アリ"};
    const QStringList warn{"gui.summaryColor=#FF0000", "gui.summary=接続状況：\r\n警告！"};
    QTest::newRow("all answer") << QStringList{"a", "a", "a", "Not Monitoring"} << 0 << normal;
    QTest::newRow("one unresolved") << QStringList{"a", "a", "Unknown Host", "a"} << 1 << some;
    QTest::newRow("silent then unresolved")
        << QStringList{"a", "a", "silent", "Unknown Host"} << 2 << warn;
    QTest::newRow("unresolved then silent")
        << QStringList{"a", "a", "Unknown Host", "silent"} << 2 << warn;
    QTest::newRow("only points 0 and 1") << QStringList{"a", "a"} << 0 << normal;
}

void TestMonitoringPass::summaryLevel()
{
    QFETCH(QStringList, addresses);
    QFETCH(int, level);
    QFETCH(QStringList, summary);
    PublicModule s = stateWith(addresses, 1);
    FakeProber prober;
    prober.answering = {"a"};
    RecordingViews views;
    const PassReport r = CheckStatus(s, prober, views, nullptr);
    QCOMPARE(int(r.level), level);
    QCOMPARE(views.writes.mid(views.writes.size() - 2), summary);
}

void TestMonitoringPass::resultsAndPointNo()
{
    PublicModule s = stateWith({"a", "b", "Unknown Host", "c", "Not Monitoring", "a"}, 0);
    for (int i = 0; i < 6; ++i)
        s.intPingResult[i] = -1; // leftovers of an earlier pass must not survive
    FakeProber prober;
    prober.answering = {"a"};
    RecordingViews views;
    CheckStatus(s, prober, views, nullptr);
    QCOMPARE(s.intPointNo, int16_t(6));
    const int16_t expected[6] = {-1, 0, 0, 0, 0, -1};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(s.intPingResult[i], expected[i]);
    // A second pass gives each point the verdict of its own probe only.
    prober.answering = {"b"};
    CheckStatus(s, prober, views, nullptr);
    QCOMPARE(s.intPingResult[0], int16_t(0));
    QCOMPARE(s.intPingResult[1], int16_t(-1));
}

void TestMonitoringPass::onlyActiveViewWritten()
{
    // A view mode of 7 (hand-edited file) selects the graphic view for the pass.
    PublicModule s = stateWith({"a", "a"}, 7);
    FakeProber prober;
    RecordingViews views;
    CheckStatus(s, prober, views, nullptr);
    QVERIFY(views.writes.filter("cui.").isEmpty());
    QCOMPARE(views.writes.filter("gui.picture").size(), 6);
}

void TestMonitoringPass::loggingOffCreatesNothing()
{
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QDir().mkdir("LOG");
    FakeClock clock;
    DailyLog log(clock);
    for (int logging : {0, 2}) {
        PublicModule s = stateWith({"a", "a"}, 0);
        s.intLogging = int16_t(logging);
        FakeProber prober;
        RecordingViews views;
        CheckStatus(s, prober, views, &log);
    }
    QVERIFY(QDir("LOG").entryList(QDir::Files).isEmpty());
    QDir::setCurrent(old);
}

void TestMonitoringPass::probesAllAtOnceWithTtl()
{
    PublicModule s = stateWith({"a", "b", "c", "Not Monitoring", "Unknown Host", "d"}, 0);
    s.intTTL = 7;
    FakeProber prober;
    RecordingViews views;
    CheckStatus(s, prober, views, nullptr);
    QCOMPARE(prober.batches, 1);
    QCOMPARE(prober.probed, (QStringList{"a", "b", "c", "d"}));
    QCOMPARE(prober.ttls, (QVector<int>{7, 7, 7, 7}));
}

void TestMonitoringPass::passThatCouldNotProbe_data()
{
    QTest::addColumn<int>("trouble");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("state");
    QTest::newRow("cannot probe") << int(ProbeTrouble::Kind::NotPermitted) << EPERM
                                  << int(ProbeState::CannotProbe);
    QTest::newRow("not run") << int(ProbeTrouble::Kind::SocketFailed) << EMFILE
                             << int(ProbeState::NotRun);
}

// A pass that could send nothing says nothing of the network: no point reads 警告！, the
// summary is not a warning, the results of the pass before stay, and the day's log gets no
// block (whose lines could only say "down"). The next pass that probes is logged as usual.
void TestMonitoringPass::passThatCouldNotProbe()
{
    QFETCH(int, trouble);
    QFETCH(int, error);
    QFETCH(int, state);
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QDir().mkdir("LOG");
    FakeClock clock;
    clock.current = QDateTime(QDate(2004, 4, 1), QTime(9, 0, 0));
    DailyLog log(clock);
    PublicModule s = stateWith({"a", "b", "Unknown Host", "Not Monitoring"}, 0);
    s.intLogging = 1;
    s.intPingResult[0] = -1;
    FakeProber prober;
    prober.answering = {"a"};
    prober.failure = {ProbeTrouble::Kind(trouble), error};
    for (int viewMode : {0, 1}) {
        s.intViewMode = int16_t(viewMode);
        RecordingViews views;
        const PassReport r = CheckStatus(s, prober, views, &log);
        QCOMPARE(int(r.probeState), state);
        QCOMPARE(r.route, ProbeRoute::None);
        const Outcome want[6] = {Outcome::NotProbed,   Outcome::NotProbed, Outcome::NotResolved,
                                 Outcome::NotInUse,    Outcome::NotInUse,  Outcome::NotInUse};
        for (int i = 0; i < 6; ++i)
            QCOMPARE(r.points[i].outcome, want[i]);
        QCOMPARE(r.points[0].rttMs, -1.0);
        QCOMPARE(r.level, PassLevel::NotProbed);
        QVERIFY(r.logError.isEmpty());
        QCOMPARE(s.intPingResult[0], int16_t(-1));
        QVERIFY(views.writes.filter("警告").isEmpty());
        if (viewMode == 0) {
            QCOMPARE(views.forPoint(1),
                     (QStringList{"cui.statusColor(1)=#000000", "cui.status(1)=未確認",
                                  "cui.address(1)=b", "cui.addressBack(1)=window"}));
        } else {
            QCOMPARE(views.forPoint(1), (QStringList{"gui.picture(1)=14", "gui.labelColor(1)=#FFFFFF",
                                                     "gui.label(1)=未確認"}));
            QCOMPARE(views.writes.mid(views.writes.size() - 2),
                     (QStringList{"gui.summaryColor=#FFFFFF", "gui.summary=接続状況：\r\n監視できません"}));
        }
    }
    QVERIFY(QDir("LOG").entryList(QDir::Files).isEmpty());

    prober.failure = {};
    RecordingViews views;
    const PassReport r = CheckStatus(s, prober, views, &log);
    QCOMPARE(r.probeState, ProbeState::Probed);
    QCOMPARE(r.route, ProbeRoute::PingSocket);
    QCOMPARE(r.points[1].outcome, Outcome::NotAnswered);
    QCOMPARE(r.level, PassLevel::Warning);
    QCOMPARE(QDir("LOG").entryList(QDir::Files), QStringList{"20040401.log"});
    QDir::setCurrent(old);
}

QTEST_GUILESS_MAIN(TestMonitoringPass)
#include "tst_monitoringpass.moc"
