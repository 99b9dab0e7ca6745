/*
 * Checks the text that Metrics writes for a scraper, and the parsers for listen addresses, source
 * networks and a process's stat line. The metrics tests build a PassReport with point() and
 * pass(), change the fields in question, hand it to Metrics::record and compare the lines of
 * text() that begin with a given prefix. Counters and failed-pass runs build up inside a Metrics
 * from one record call to the next, so the order of calls within a test is part of what it checks.
 * Each test, or each row of a table, starts with a Metrics of its own, so no figure carries over.
 */
#include "metrics/ListenAddress.h"
#include "metrics/Metrics.h"
#include "metrics/ProcessFigures.h"
#include "core/PassReport.h"
#include "core/Version.h"

#include <QtTest>

using namespace quorvel;

namespace
{

// Fills five of the fields and leaves the look-up time at its default, so a test that needs one
// sets lookupMs afterwards or writes out all six values. An rttMs of -1 stands for no round trip.
PointReport point(int i, const QString &name, const QString &address, Outcome o,
                  double rttMs = -1)
{
    return {i, name, address, o, rttMs};
}

// A probed pass that began 200 ms before it ended.
PassReport pass(QList<PointReport> points)
{
    PassReport s;
    // A fixed time lets passFigures() expect the timestamp 1800000000 as plain text.
    s.time = QDateTime::fromSecsSinceEpoch(1800000000);
    s.started = s.time.addMSecs(-200);
    // The steady pair gives the pass its length: 50200 - 50000 = 200 ms, which lands in the 0.25 s
    // bucket. passFigures() changes only this pair, not the wall-clock times above, and expects
    // the histogram to follow.
    s.steadyMs = 50200;
    s.startedSteadyMs = 50000;
    s.route = ProbeRoute::PingSocket;
    s.points = std::move(points);
    return s;
}

// Matches by plain prefix, in the order of the exposition. A prefix ending in "{" picks the
// samples of one labelled family and passes over its "# HELP" and "# TYPE" lines as well as
// families with longer names; one without it can take in several families. An empty list means
// that no such series is written.
QStringList lines(const Metrics &m, const QString &prefix)
{
    QStringList out;
    for (const QString &l : QString::fromStdString(m.text()).split(u'\n'))
        if (l.startsWith(prefix))
            out << l;
    return out;
}

} // namespace

// QtTest calls the private slots as tests. A slot whose name ends in _data fills a table for the
// slot of the same name, which then runs once per row.
class tst_Metrics : public QObject
{
    Q_OBJECT
private slots:
    void labelValuesEscaped_data();
    void labelValuesEscaped();
    void addressChangeKeepsValueSeries();
    void pointOutOfUseLosesItsSeries();
    void probesCountedByResult();
    void passFigures();
    void fromPassReport();
    void failedPassesFollowDownAfter_data();
    void failedPassesFollowDownAfter();
    void cannotProbeHasNoPointValues();
    void routeAndSettings();
    void processFigures();
    void procStat_data();
    void procStat();
    void listenAddress_data();
    void listenAddress();
    void loopbackAddresses();
    void sourceNetworks_data();
    void sourceNetworks();
};

// The text format needs backslash, double quote and line feed escaped inside a label value; other
// characters, Japanese included, go through as UTF-8. The literals are escaped once more for C++,
// so the "quote" row expects \" around hi in the output.
void tst_Metrics::labelValuesEscaped_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain") << "pc01" << "pc01";
    QTest::newRow("Japanese") << "受付のパソコン" << "受付のパソコン";
    QTest::newRow("quote") << "say \"hi\"" << "say \\\"hi\\\"";
    // Left as it is, the backslash at the end would escape the closing quote of the label and run
    // the value into what follows.
    QTest::newRow("backslash") << "C:\\share\\" << "C:\\\\share\\\\";
    QTest::newRow("line break") << "one\ntwo" << "one\\ntwo";
    // Without escaping, this name would end its own value early and add a second role label to the
    // series.
    QTest::newRow("label syntax") << "x\",role=\"y" << "x\\\",role=\\\"y";
}

void tst_Metrics::labelValuesEscaped()
{
    QFETCH(QString, name);
    QFETCH(QString, written);
    Metrics m;
    m.record(pass({point(2, name, "127.0.0.5", Outcome::Answered, 1.5)}));
    const QStringList info = lines(m, "quorvel_point_info{");
    // Comparing the whole list, not just looking for a match, also shows that the point has
    // exactly one info series.
    QCOMPARE(info, QStringList{QStringLiteral("quorvel_point_info{address=\"127.0.0.5\",name=\"%1\","
                                              "point=\"2\",role=\"terminal1\"} 1")
                                   .arg(written)});
    // The name goes nowhere but the info series.
    for (const QString &l : lines(m, "quorvel_point_"))
        if (!l.startsWith("quorvel_point_info"))
            QVERIFY2(!l.contains("name="), qPrintable(l));
}

// Address and name are labels of the info series alone, so the value series keep the same labels,
// point and role, when a point moves to another address. The info series of the old address has to
// go, or the point would be described twice.
void tst_Metrics::addressChangeKeepsValueSeries()
{
    Metrics m;
    m.record(pass({point(2, "pc01", "127.0.0.5", Outcome::Answered, 1)}));
    m.record(pass({point(2, "pc01", "127.0.0.6", Outcome::NotAnswered)}));
    QCOMPARE(lines(m, "quorvel_point_up{"),
             QStringList{"quorvel_point_up{point=\"2\",role=\"terminal1\"} 0"});
    QCOMPARE(lines(m, "quorvel_point_info{"),
             QStringList{"quorvel_point_info{address=\"127.0.0.6\",name=\"pc01\",point=\"2\","
                         "role=\"terminal1\"} 1"});
    // Not answered: no round trip to show.
    QCOMPARE(lines(m, "quorvel_point_rtt_seconds{"), QStringList());
    // Round trips are reported in milliseconds and written in seconds: 250 becomes 0.25. The
    // series left out after the unanswered pass comes back with the next answer.
    m.record(pass({point(2, "pc01", "127.0.0.6", Outcome::Answered, 250)}));
    QCOMPARE(lines(m, "quorvel_point_rtt_seconds{"),
             QStringList{"quorvel_point_rtt_seconds{point=\"2\",role=\"terminal1\"} 0.25"});
}

// Point 0 stays in use as a control: one line per family, with the role internet, proves that only
// the series of point 4 went away.
void tst_Metrics::pointOutOfUseLosesItsSeries()
{
    Metrics m;
    m.record(pass({point(0, "インターネット", "127.0.0.9", Outcome::Answered, 10),
                   point(4, "gw", "127.0.0.4", Outcome::Answered, 10)}));
    m.record(pass({point(0, "インターネット", "127.0.0.9", Outcome::Answered, 10),
                   point(4, "未使用", "Not Monitoring", Outcome::NotInUse)}));
    for (const char *family : {"quorvel_point_up{", "quorvel_point_info{",
                               "quorvel_point_rtt_seconds{"}) {
        const QStringList l = lines(m, family);
        QCOMPARE(l.size(), 1);
        QVERIFY2(l[0].contains("role=\"internet\""), qPrintable(l[0]));
    }
}

void tst_Metrics::probesCountedByResult()
{
    Metrics m;
    // Four passes with three different results: the counts must come out as 1 not resolved, 1 not
    // answered and 2 answered, each under its own result label.
    m.record(pass({point(3, "pc02", "Unknown Host", Outcome::NotResolved)}));
    m.record(pass({point(3, "pc02", "127.0.0.3", Outcome::NotAnswered)}));
    m.record(pass({point(3, "pc02", "127.0.0.3", Outcome::Answered, 1)}));
    m.record(pass({point(3, "pc02", "127.0.0.3", Outcome::Answered, 1)}));
    QStringList probes = lines(m, "quorvel_point_probes_total{");
    // Sorting keeps the comparison independent of the order in which the label sets are written.
    probes.sort();
    QCOMPARE(probes,
             (QStringList{
                 "quorvel_point_probes_total{point=\"3\",result=\"answered\",role=\"terminal2\"} 2",
                 "quorvel_point_probes_total{point=\"3\",result=\"not_answered\",role=\"terminal2\"} 1",
                 "quorvel_point_probes_total{point=\"3\",result=\"not_resolved\",role=\"terminal2\"} 1"}));
}

void tst_Metrics::passFigures()
{
    Metrics m;
    // The build info is there before any pass has been recorded.
    QCOMPARE(lines(m, "quorvel_build_info"),
             QStringList{QStringLiteral("quorvel_build_info{version=\"%1\"} 1").arg(versionText)});
    PassReport s = pass({point(1, "ループバック", "127.0.0.1", Outcome::Answered, 0.1)});
    s.level = PassLevel::Warning;
    // Only the first of the three passes carries a log error, so the failure counter must stop at
    // 1 while the pass counter reaches 3.
    s.logError = QStringLiteral("ログに書き込めません。");
    m.record(s);
    s.logError.clear();
    // Makes the second pass 700 ms long by the steady clock, past the 0.25 s bucket and within the
    // 1 s one.
    s.startedSteadyMs = s.steadyMs - 700;
    m.record(s);
    s.startedSteadyMs = -1; // a pass whose start is not known has no length
    m.record(s);
    QCOMPARE(lines(m, "quorvel_status_level"), QStringList{"quorvel_status_level 2"});
    QCOMPARE(lines(m, "quorvel_last_pass_timestamp_seconds"),
             QStringList{"quorvel_last_pass_timestamp_seconds 1800000000"});
    QCOMPARE(lines(m, "quorvel_log_write_failures_total"),
             QStringList{"quorvel_log_write_failures_total 1"});
    QCOMPARE(lines(m, "quorvel_passes_total"), QStringList{"quorvel_passes_total 3"});
    // Three passes but two durations: the one with an unknown start is counted as a pass and left
    // out of the histogram.
    QCOMPARE(lines(m, "quorvel_pass_duration_seconds_count"),
             QStringList{"quorvel_pass_duration_seconds_count 2"});
    // Buckets are cumulative. The 200 ms pass alone is within 0.25 s, giving 1; both it and the
    // 700 ms pass are within 1 s, giving 2.
    QVERIFY(lines(m, "quorvel_pass_duration_seconds_bucket{le=\"0.25\"} 1").size() == 1);
    QVERIFY(lines(m, "quorvel_pass_duration_seconds_bucket{le=\"1\"} 2").size() == 1);
}

void tst_Metrics::fromPassReport()
{
    // Round trips and look-up times in milliseconds, as the monitor reports them.
    Metrics m;
    // The sixth value is the look-up time. 1250 ms must be written as 1.25; 0 is a real
    // measurement and still gets a series, while point 0, given none, gets no look-up series at
    // all.
    PassReport r = pass({{0, "インターネット", "127.0.0.9", Outcome::Answered, 12.5},
                         {2, "pc01", "127.0.0.5", Outcome::NotAnswered, -1, 1250},
                         {3, "pc02", "Unknown Host", Outcome::NotResolved, -1, 0}});
    r.level = PassLevel::Warning;
    m.record(r);
    QCOMPARE(lines(m, "quorvel_status_level"), QStringList{"quorvel_status_level 2"});
    QCOMPARE(lines(m, "quorvel_point_rtt_seconds{"),
             QStringList{"quorvel_point_rtt_seconds{point=\"0\",role=\"internet\"} 0.0125"});
    QStringList lookups = lines(m, "quorvel_point_lookup_seconds{");
    lookups.sort();
    QCOMPARE(lookups,
             (QStringList{"quorvel_point_lookup_seconds{point=\"2\",role=\"terminal1\"} 1.25",
                          "quorvel_point_lookup_seconds{point=\"3\",role=\"terminal2\"} 0"}));
    QVERIFY(lines(m, "quorvel_point_up{point=\"2\",role=\"terminal1\"} 0").size() == 1);
    QVERIFY(lines(m, "quorvel_pass_duration_seconds_bucket{le=\"0.25\"} 1").size() == 1);

    // A pass that could send nothing this once: no route, the points keep their values.
    r.probeState = ProbeState::NotRun;
    r.route = ProbeRoute::None;
    // Only the outcome of point 0 changes. Its up value of 1 and its answered count of 1, checked
    // below, must both come through this pass untouched.
    r.points[0].outcome = Outcome::NotProbed;
    r.level = PassLevel::NotProbed;
    m.record(r);
    QCOMPARE(lines(m, "quorvel_status_level"), QStringList{"quorvel_status_level 3"});
    // NotRun does not touch the permission, so it stays at 1; CannotProbe is the state that turns
    // it to 0, as cannotProbeHasNoPointValues() shows.
    QCOMPARE(lines(m, "quorvel_probe_permitted"), QStringList{"quorvel_probe_permitted 1"});
    QVERIFY(lines(m, "quorvel_probe_route{").isEmpty());
    QVERIFY(lines(m, "quorvel_point_up{point=\"0\",role=\"internet\"} 1").size() == 1);
    QVERIFY(lines(m, "quorvel_point_probes_total{point=\"0\",result=\"answered\",role=\"internet\"} 1")
                .size() == 1);
}

// Each row gives a text and the address as ListenAddress::text() writes it back. The rows hold to
// one rule: listening beyond loopback has to be spelled out, and a form that could be read in more
// than one way is refused.
void tst_Metrics::listenAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("listen"); // empty: refused
    QTest::newRow("loopback") << "127.0.0.1:9871" << "127.0.0.1:9871";
    QTest::newRow("bare port is loopback") << "9871" << "127.0.0.1:9871";
    QTest::newRow("localhost") << "localhost:9871" << "127.0.0.1:9871";
    QTest::newRow("all interfaces written out") << "0.0.0.0:9871" << "0.0.0.0:9871";
    QTest::newRow("other address written out") << "192.0.2.7:80" << "192.0.2.7:80";
    // Some address parsers take a leading zero as octal, which would turn 010 into 8; here it must
    // give 10.
    QTest::newRow("leading zeros read as decimal") << "127.000.000.010:1" << "127.0.0.10:1";
    QTest::newRow("port chosen by the system") << "127.0.0.1:0" << "127.0.0.1:0";
    // Refused, not widened to every interface, while a bare port without the colon means loopback.
    QTest::newRow("empty address is not all interfaces") << ":9871" << "";
    QTest::newRow("no port") << "127.0.0.1" << "";
    // 65535 is the highest port, so this is the first value past the range.
    QTest::newRow("port too large") << "127.0.0.1:65536" << "";
    QTest::newRow("port sign") << "127.0.0.1:+80" << "";
    QTest::newRow("host name") << "example.com:9871" << "";
    QTest::newRow("short address") << "127.1:9871" << "";
    QTest::newRow("part too large") << "127.0.0.256:9871" << "";
    QTest::newRow("IPv6 loopback") << "[::1]:9871" << "[::1]:9871";
    QTest::newRow("IPv6 every interface") << "[::]:9871" << "[::]:9871";
    QTest::newRow("IPv6 long form shortened") << "[0:0:0:0:0:0:0:1]:80" << "[::1]:80";
    QTest::newRow("IPv6 with an IPv4 tail") << "[::ffff:192.0.2.7]:80" << "[::ffff:192.0.2.7]:80";
    // Without brackets the colon before the port cannot be told from those of the address.
    QTest::newRow("IPv6 without brackets") << "::1:9871" << "";
    QTest::newRow("IPv6 without port") << "[::1]" << "";
    QTest::newRow("IPv6 with a zone") << "[fe80::1%eth0]:80" << "";
    QTest::newRow("IPv4 in brackets") << "[127.0.0.1]:80" << "";
    QTest::newRow("IPv6 bad") << "[::g]:80" << "";
    QTest::newRow("empty") << "" << "";
}

void tst_Metrics::listenAddress()
{
    QFETCH(QString, text);
    QFETCH(QString, listen);
    ListenAddress a;
    QString error;
    const bool ok = parseListenAddress(text, a, &error);
    QCOMPARE(ok, !listen.isEmpty());
    // An accepted text is compared in its written-back form, so the row also checks shortening and
    // defaults. A refused one must be quoted in the error, so that the reader sees which setting
    // is meant.
    if (ok)
        QCOMPARE(a.text(), listen);
    else
        QVERIFY2(error.contains(text), qPrintable(error));
}

// A run of failed passes grows with each loss, and an outage is counted at the moment the run
// reaches DownAfter, not again while it goes on.
void tst_Metrics::failedPassesFollowDownAfter_data()
{
    // Outcomes of point 2 pass by pass: A answered, N not answered, U name not resolved,
    // - not in use, X a pass that could send nothing.
    QTest::addColumn<int>("downAfter");
    QTest::addColumn<QString>("passes");
    QTest::addColumn<int>("failed");  // quorvel_point_failed_passes after the last pass
    QTest::addColumn<int>("outages"); // quorvel_point_outages_total then
    // The single loss brings the run to 1, below 2, and the answer after it sets it back to 0.
    QTest::newRow("one lost echo, N = 2") << 2 << "AANA" << 0 << 0;
    QTest::newRow("one lost echo still counted") << 2 << "AAN" << 1 << 0;
    QTest::newRow("N lost echoes") << 2 << "ANN" << 2 << 1;
    QTest::newRow("an outage counted once") << 2 << "NNNNN" << 5 << 1;
    // The first three losses reach 3 and count one outage; the answer clears the run; the next
    // four pass 3 again, which makes the second outage and leaves the run at 4.
    QTest::newRow("two outages") << 3 << "NNNANNNN" << 4 << 2;
    // With DownAfter 1 each of the three separate losses is an outage of its own, and the run
    // stands at 1 after the last.
    QTest::newRow("N = 1: every lost echo") << 1 << "NANAN" << 1 << 3;
    QTest::newRow("not resolved counts as lost") << 3 << "NUN" << 3 << 1;
    QTest::newRow("an answer starts afresh") << 3 << "NNANN" << 2 << 0;
    QTest::newRow("out of use starts afresh") << 3 << "NN-NN" << 2 << 0;
    // The three X passes neither add to the run nor clear it: it goes from 1 to 2 and stays below
    // 3.
    QTest::newRow("a pass without ICMP counts for nothing") << 3 << "NXXXN" << 2 << 0;
    // 50 is treated as 10, so the tenth loss in a row already counts as an outage.
    QTest::newRow("N above the range is 10") << 50 << "NNNNNNNNNN" << 10 << 1;
}

void tst_Metrics::failedPassesFollowDownAfter()
{
    QFETCH(int, downAfter);
    QFETCH(QString, passes);
    QFETCH(int, failed);
    QFETCH(int, outages);
    Metrics m;
    for (const QChar c : passes) {
        // X falls through to NotAnswered like N. Only the probe state set below tells them apart,
        // so the row proves that the state decides before the outcome is looked at.
        const Outcome o = c == u'A'   ? Outcome::Answered
                          : c == u'U' ? Outcome::NotResolved
                          : c == u'-' ? Outcome::NotInUse
                                      : Outcome::NotAnswered;
        PassReport s = pass({point(2, "pc01", o == Outcome::NotResolved ? "Unknown Host" : "127.0.0.5", o, 1)});
        if (c == u'X')
            s.probeState = ProbeState::NotRun;
        // The settings are the interval and DownAfter, in that order. They are passed with every
        // record because each pass can bring new ones.
        m.record(s, {0, downAfter});
    }
    // The gauge shows the value in force, not the one given: for 50 it must read 10.
    QCOMPARE(lines(m, "quorvel_down_after_passes"),
             QStringList{QStringLiteral("quorvel_down_after_passes %1").arg(std::min(downAfter, 10))});
    QCOMPARE(lines(m, "quorvel_point_failed_passes{"),
             QStringList{QStringLiteral("quorvel_point_failed_passes{point=\"2\",role=\"terminal1\"} %1")
                             .arg(failed)});
    QCOMPARE(lines(m, "quorvel_point_outages_total{"),
             QStringList{QStringLiteral("quorvel_point_outages_total{point=\"2\",role=\"terminal1\"} %1")
                             .arg(outages)});
}

// Being refused the right to probe is not the same as points being down. The test records a normal
// pass, five refused ones and the normal pass again, and checks that the refused ones hide the
// current point values without disturbing the counters behind them.
void tst_Metrics::cannotProbeHasNoPointValues()
{
    Metrics m;
    PassReport s = pass({point(1, "ループバック", "127.0.0.1", Outcome::Answered, 0.1),
                         point(2, "pc01", "127.0.0.5", Outcome::NotAnswered)});
    s.route = ProbeRoute::Helper;
    m.record(s);
    QCOMPARE(lines(m, "quorvel_probe_permitted"), QStringList{"quorvel_probe_permitted 1"});
    QCOMPARE(lines(m, "quorvel_point_up{").size(), 2);

    // Neither ping sockets nor the helper: every point "not answered", sent nothing.
    PassReport refused = pass({point(1, "ループバック", "127.0.0.1", Outcome::NotAnswered),
                               point(2, "pc01", "127.0.0.5", Outcome::NotAnswered)});
    refused.probeState = ProbeState::CannotProbe;
    // A route is set on purpose: with CannotProbe the route series must be missing even so.
    refused.route = ProbeRoute::Helper;
    refused.level = PassLevel::Warning;
    // If these passes counted, point 2 would go from 1 failed pass to 6.
    for (int i = 0; i < 5; ++i)
        m.record(refused);
    QCOMPARE(lines(m, "quorvel_probe_permitted"), QStringList{"quorvel_probe_permitted 0"});
    for (const char *family : {"quorvel_point_up{", "quorvel_point_failed_passes{",
                               "quorvel_point_rtt_seconds{", "quorvel_probe_route{"})
        QVERIFY2(lines(m, family).isEmpty(), family);
    // What the points are stays known; nothing counts them down.
    QCOMPARE(lines(m, "quorvel_point_info{").size(), 2);
    // The outage counter stays in the text at 0, while the up, failed-pass and round-trip series
    // are hidden.
    QVERIFY(lines(m, "quorvel_point_outages_total{point=\"2\",role=\"terminal1\"} 0").size() == 1);

    // Allowed again: the point goes on from the one pass it had failed.
    m.record(s);
    QCOMPARE(lines(m, "quorvel_probe_permitted"), QStringList{"quorvel_probe_permitted 1"});
    QCOMPARE(lines(m, "quorvel_point_up{").size(), 2);
    // One failed pass before, none from the five refused ones, one now: 2.
    QCOMPARE(lines(m, "quorvel_point_failed_passes{point=\"2\""),
             QStringList{"quorvel_point_failed_passes{point=\"2\",role=\"terminal1\"} 2"});
    QCOMPARE(lines(m, "quorvel_probe_route{"), QStringList{"quorvel_probe_route{route=\"helper\"} 1"});
}

void tst_Metrics::routeAndSettings()
{
    Metrics m;
    // Nothing is claimed before it is known.
    for (const char *family : {"quorvel_probe_permitted", "quorvel_probe_route", "quorvel_interval_seconds",
                               "quorvel_down_after_passes", "quorvel_config_last_reload",
                               "quorvel_point_lookup_seconds"})
        QVERIFY2(lines(m, family).isEmpty(), family);
    PassReport s = pass({point(2, "pc01", "127.0.0.5", Outcome::Answered, 1)});
    s.points[0].lookupMs = 125;
    s.route = ProbeRoute::PingSocket;
    // An interval of 60 s and a DownAfter of 3.
    m.record(s, {60, 3});
    QCOMPARE(lines(m, "quorvel_probe_route{"),
             QStringList{"quorvel_probe_route{route=\"ping_socket\"} 1"});
    QCOMPARE(lines(m, "quorvel_interval_seconds"), QStringList{"quorvel_interval_seconds 60"});
    QCOMPARE(lines(m, "quorvel_down_after_passes"), QStringList{"quorvel_down_after_passes 3"});
    QCOMPARE(lines(m, "quorvel_point_lookup_seconds{"),
             QStringList{"quorvel_point_lookup_seconds{point=\"2\",role=\"terminal1\"} 0.125"});

    // One route at a time; a new interval and DownAfter replace the old ones.
    s.route = ProbeRoute::Helper;
    // Look-up times are milliseconds as well: 125 gave 0.125 above, and 2500 must replace it with
    // 2.5.
    s.points[0].lookupMs = 2500;
    m.record(s, {2, 1});
    QCOMPARE(lines(m, "quorvel_probe_route{"), QStringList{"quorvel_probe_route{route=\"helper\"} 1"});
    QCOMPARE(lines(m, "quorvel_interval_seconds"), QStringList{"quorvel_interval_seconds 2"});
    QCOMPARE(lines(m, "quorvel_down_after_passes"), QStringList{"quorvel_down_after_passes 1"});
    QCOMPARE(lines(m, "quorvel_point_lookup_seconds{"),
             QStringList{"quorvel_point_lookup_seconds{point=\"2\",role=\"terminal1\"} 2.5"});

    // Given a fixed address: no look-up time any more.
    s.points[0].lookupMs = -1;
    m.record(s);
    QVERIFY(lines(m, "quorvel_point_lookup_seconds{").isEmpty());
    // Brings the look-up series back first; otherwise the check after the point goes out of use
    // would have nothing to see removed.
    s.points[0].lookupMs = 500;
    m.record(s);
    // The point out of use: its look-up time goes with it.
    m.record(pass({point(2, "未使用", "Not Monitoring", Outcome::NotInUse)}));
    QVERIFY(lines(m, "quorvel_point_lookup_seconds{").isEmpty());

    // A failed re-read keeps the time of the last good one.
    m.configRead(true, QDateTime::fromSecsSinceEpoch(1800000000));
    m.configRead(false, QDateTime::fromSecsSinceEpoch(1800000100));
    // The prefix covers both reload families. The flag drops to 0 at once, while the timestamp
    // stays at 1800000000 and does not move to the 1800000100 of the failed read.
    QCOMPARE(lines(m, "quorvel_config_last_reload"),
             (QStringList{"quorvel_config_last_reload_successful 0",
                          "quorvel_config_last_reload_success_timestamp_seconds 1800000000"}));
    m.configRead(true, QDateTime::fromSecsSinceEpoch(1800000200));
    QCOMPARE(lines(m, "quorvel_config_last_reload"),
             (QStringList{"quorvel_config_last_reload_successful 1",
                          "quorvel_config_last_reload_success_timestamp_seconds 1800000200"}));
}

// No pass is recorded here: the process figures belong to each exposition and are read when text()
// is called, not when a pass comes in.
void tst_Metrics::processFigures()
{
    Metrics m;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The space after the name keeps out longer names and the comment lines. Gives -1 unless
    // exactly one line matches, so a missing or doubled figure fails the checks below.
    auto value = [&m](const char *name) {
        const QStringList l = lines(m, QString::fromLatin1(name) + u' ');
        return l.size() == 1 ? l[0].section(u' ', 1).toDouble() : -1.0;
    };
    const double started = value("process_start_time_seconds");
    // Started within the last day, not in the future (the boot time has a second's grain).
    QVERIFY2(started > now - 86400 && started <= now + 2, qPrintable(QString::number(started)));
    QVERIFY(value("process_resident_memory_bytes") > 1e6);
    QVERIFY(value("process_virtual_memory_bytes") >= value("process_resident_memory_bytes"));
    QVERIFY(value("process_cpu_seconds_total") >= 0);
    const double fds = value("process_open_fds");
    // A process normally starts with standard input, output and error open, hence at least 3.
    QVERIFY(fds >= 3);
    // Has to stay open until the next reading, which must show exactly one descriptor more.
    // Descriptors that the reading itself opens are the same in both and cancel out.
    QFile f(QStringLiteral("/dev/null"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(value("process_open_fds"), fds + 1);
    QVERIFY(value("process_max_fds") >= fds);
    // Processor time only grows, so it is a counter; open descriptors go up and down, so they are
    // a gauge.
    QVERIFY(lines(m, "# TYPE process_cpu_seconds_total counter").size() == 1);
    QVERIFY(lines(m, "# TYPE process_open_fds gauge").size() == 1);
    // The HTTP server's own figures are no part of it.
    QVERIFY(lines(m, "exposer_").isEmpty());
}

void tst_Metrics::procStat_data()
{
    QTest::addColumn<QString>("stat");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("cpu");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("rss");
    // Fields: pid (comm) state ppid ... utime(14) stime(15) ... starttime(22) vsize(23) rss(24)
    const QString tail = QStringLiteral(
        " S 1 1 1 0 -1 4194560 100 0 0 0 250 50 0 0 20 0 3 0 12345 104857600 2560 "
        "18446744073709551615 1 1 0 0 0 0 0 4096 0 0 0 0 17 2 0 0 0 0 0");
    // With 100 ticks a second, the 250 user and 50 system ticks make 3.0 s. The start, 12345 ticks
    // after boot, is 123.45 s on top of the boot time 1700000000. The 2560 resident pages of 4096
    // bytes make 10485760 bytes.
    QTest::newRow("plain") << "42 (quorvel-service)" + tail << true << 3.0 << 1700000123.45
                           << 2560.0 * 4096;
    // The name may itself hold spaces, parentheses and even a lone S that looks like the state.
    // The fields can only be counted from the last closing parenthesis; counting from the first
    // would shift them all.
    QTest::newRow("name with spaces and parentheses")
        << "42 (a) (b c) S)" + tail << true << 3.0 << 1700000123.45 << 2560.0 * 4096;
    // The line ends long before the fields that are needed. The parse must fail and leave the
    // figures at -1, not at values from half a line.
    QTest::newRow("cut short") << QStringLiteral("42 (x) S 1 1") << false << -1.0 << -1.0 << -1.0;
    QTest::newRow("empty") << QString() << false << -1.0 << -1.0 << -1.0;
}

void tst_Metrics::procStat()
{
    QFETCH(QString, stat);
    QFETCH(bool, ok);
    QFETCH(double, cpu);
    QFETCH(double, start);
    QFETCH(double, rss);
    ProcessFigures p;
    // Boot time, ticks per second and page size are passed in, so the results do not depend on the
    // machine that runs the test.
    QCOMPARE(parseProcStat(stat.toStdString(), 1700000000, 100, 4096, p), ok);
    QCOMPARE(p.cpuSeconds, cpu);
    QCOMPARE(p.startTimeSeconds, start);
    QCOMPARE(p.residentBytes, rss);
}

void tst_Metrics::loopbackAddresses()
{
    for (auto [text, loopback] : {std::pair{"127.0.0.1:1", true}, {"127.9.9.9:1", true},
                                  {"[::1]:1", true}, {"0.0.0.0:1", false}, {"[::]:1", false},
                                  {"192.168.1.2:1", false}, {"[fd00::1]:1", false}}) {
        ListenAddress a;
        QVERIFY(parseListenAddress(QString::fromLatin1(text), a, nullptr));
        QVERIFY2(a.loopback() == loopback, text);
    }
}

void tst_Metrics::sourceNetworks_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("written"); // the list written back; "!" refused
    QTest::addColumn<QStringList>("allowed");
    QTest::addColumn<QStringList>("refused");
    // An empty list sets no limit, so both an IPv4 and an IPv6 source pass.
    QTest::newRow("empty: any source") << "" << "" << QStringList{"192.0.2.1", "::1"} << QStringList{};
    QTest::newRow("one network")
        << "192.168.1.0/24" << "192.168.1.0/24" << QStringList{"192.168.1.1", "192.168.1.255"}
        << QStringList{"192.168.2.1", "10.0.0.1", "127.0.0.1"};
    // The last 8 bits are outside a /24, so .77 is cleared to .0 and the neighbour .5 is allowed.
    QTest::newRow("host bits let go") << "192.168.1.77/24" << "192.168.1.0/24"
                                      << QStringList{"192.168.1.5"} << QStringList{"192.168.0.5"};
    // Commas and runs of spaces both separate entries, and the list is written back with a comma
    // and one space. An address without a prefix stands for that host alone.
    QTest::newRow("hosts, commas and spaces")
        << " 10.0.0.5,127.0.0.1  ::1 " << "10.0.0.5, 127.0.0.1, ::1"
        << QStringList{"10.0.0.5", "127.0.0.1", "::1"} << QStringList{"10.0.0.6", "127.0.0.2"};
    // A socket that serves both families reports an IPv4 peer as ::ffff:a.b.c.d. Such an address
    // has to be matched against the IPv4 networks, or the rule would turn away the hosts it names.
    QTest::newRow("IPv4 through an IPv6 socket")
        << "192.168.1.0/24" << "192.168.1.0/24" << QStringList{"::ffff:192.168.1.9"}
        << QStringList{"::ffff:192.168.2.9"};
    // Only the first 8 bits count: fd12::1 begins with fd and fits, fe80::1 begins with fe and
    // does not.
    QTest::newRow("IPv6 network") << "fd00::/8" << "fd00::/8" << QStringList{"fd12::1"}
                                  << QStringList{"fe80::1", "10.0.0.1"};
    // Not the same as an empty list: every IPv4 source is allowed, but no IPv6 one.
    QTest::newRow("every IPv4 host") << "0.0.0.0/0" << "0.0.0.0/0" << QStringList{"203.0.113.9"}
                                     << QStringList{"2001:db8::1"};
    QTest::newRow("host name") << "office.example" << "!" << QStringList{} << QStringList{};
    QTest::newRow("prefix too long") << "10.0.0.0/33" << "!" << QStringList{} << QStringList{};
    QTest::newRow("prefix not a number") << "10.0.0.0/x" << "!" << QStringList{} << QStringList{};
    QTest::newRow("short IPv4") << "10.1/16" << "!" << QStringList{} << QStringList{};
    // One bad entry refuses the whole list. Dropping it quietly would leave a different set of
    // sources from the one that was written.
    QTest::newRow("one bad among good") << "10.0.0.0/8, 300.1.1.1" << "!" << QStringList{}
                                        << QStringList{};
}

void tst_Metrics::sourceNetworks()
{
    QFETCH(QString, list);
    QFETCH(QString, written);
    QFETCH(QStringList, allowed);
    QFETCH(QStringList, refused);
    SourceNetworks nets;
    QString error;
    const bool ok = parseSourceNetworks(list, nets, &error);
    QCOMPARE(ok, written != u"!");
    if (!ok) {
        // A refused list has to name the network at fault. The row ends here, since there is no
        // parsed list to check.
        QVERIFY2(error.contains(QStringLiteral("ネットワーク「")), qPrintable(error));
        return;
    }
    QCOMPARE(nets.text(), written);
    QCOMPARE(nets.any(), list.trimmed().isEmpty());
    for (const QString &a : allowed)
        QVERIFY2(nets.allows(QHostAddress(a)), qPrintable(a));
    for (const QString &a : refused)
        QVERIFY2(!nets.allows(QHostAddress(a)), qPrintable(a));
}

// Runs on a QCoreApplication, so no display is needed. The moc file is included at the end because
// the Q_OBJECT class is defined in this source file and its generated code needs to see that
// definition.
QTEST_GUILESS_MAIN(tst_Metrics)
#include "tst_metrics.moc"
