#include "metrics/ListenAddress.h"
#include "metrics/Metrics.h"
#include "core/PassReport.h"
#include "core/Version.h"

#include <QtTest>

using namespace quorvel;

namespace
{

PointSample point(int i, const QString &name, const QString &address, Outcome o,
                  double rtt = -1)
{
    return {i, name, address, o, rtt};
}

PassSample pass(QList<PointSample> points)
{
    PassSample s;
    s.end = QDateTime::fromSecsSinceEpoch(1800000000);
    s.durationSeconds = 0.2;
    s.points = std::move(points);
    return s;
}

QStringList lines(const Metrics &m, const QString &prefix)
{
    QStringList out;
    for (const QString &l : QString::fromStdString(m.text()).split(u'\n'))
        if (l.startsWith(prefix))
            out << l;
    return out;
}

} // namespace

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
    void listenAddress_data();
    void listenAddress();
};

void tst_Metrics::labelValuesEscaped_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain") << "pc01" << "pc01";
    QTest::newRow("Japanese") << "受付のパソコン" << "受付のパソコン";
    QTest::newRow("quote") << "say \"hi\"" << "say \\\"hi\\\"";
    QTest::newRow("backslash") << "C:\\share\\" << "C:\\\\share\\\\";
    QTest::newRow("line break") << "one\ntwo" << "one\\ntwo";
    QTest::newRow("label syntax") << "x\",role=\"y" << "x\\\",role=\\\"y";
}

void tst_Metrics::labelValuesEscaped()
{
    QFETCH(QString, name);
    QFETCH(QString, written);
    Metrics m;
    m.record(pass({point(2, name, "127.0.0.5", Outcome::Answered, 0.0015)}));
    const QStringList info = lines(m, "quorvel_point_info{");
    QCOMPARE(info, QStringList{QStringLiteral("quorvel_point_info{address=\"127.0.0.5\",name=\"%1\","
                                              "point=\"2\",role=\"terminal1\"} 1")
                                   .arg(written)});
    // The name goes nowhere but the info series.
    for (const QString &l : lines(m, "quorvel_point_"))
        if (!l.startsWith("quorvel_point_info"))
            QVERIFY2(!l.contains("name="), qPrintable(l));
}

void tst_Metrics::addressChangeKeepsValueSeries()
{
    Metrics m;
    m.record(pass({point(2, "pc01", "127.0.0.5", Outcome::Answered, 0.001)}));
    m.record(pass({point(2, "pc01", "127.0.0.6", Outcome::NotAnswered)}));
    QCOMPARE(lines(m, "quorvel_point_up{"),
             QStringList{"quorvel_point_up{point=\"2\",role=\"terminal1\"} 0"});
    QCOMPARE(lines(m, "quorvel_point_info{"),
             QStringList{"quorvel_point_info{address=\"127.0.0.6\",name=\"pc01\",point=\"2\","
                         "role=\"terminal1\"} 1"});
    // Not answered: no round trip to show.
    QCOMPARE(lines(m, "quorvel_point_rtt_seconds{"), QStringList());
    m.record(pass({point(2, "pc01", "127.0.0.6", Outcome::Answered, 0.25)}));
    QCOMPARE(lines(m, "quorvel_point_rtt_seconds{"),
             QStringList{"quorvel_point_rtt_seconds{point=\"2\",role=\"terminal1\"} 0.25"});
}

void tst_Metrics::pointOutOfUseLosesItsSeries()
{
    Metrics m;
    m.record(pass({point(0, "インターネット", "127.0.0.9", Outcome::Answered, 0.01),
                   point(4, "gw", "127.0.0.4", Outcome::Answered, 0.01)}));
    m.record(pass({point(0, "インターネット", "127.0.0.9", Outcome::Answered, 0.01),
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
    m.record(pass({point(3, "pc02", "Unknown Host", Outcome::NotResolved)}));
    m.record(pass({point(3, "pc02", "127.0.0.3", Outcome::NotAnswered)}));
    m.record(pass({point(3, "pc02", "127.0.0.3", Outcome::Answered, 0.001)}));
    m.record(pass({point(3, "pc02", "127.0.0.3", Outcome::Answered, 0.001)}));
    QStringList probes = lines(m, "quorvel_point_probes_total{");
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
    QCOMPARE(lines(m, "quorvel_build_info"),
             QStringList{QStringLiteral("quorvel_build_info{version=\"%1\"} 1").arg(versionText)});
    PassSample s = pass({point(1, "ループバック", "127.0.0.1", Outcome::Answered, 0.0001)});
    s.level = 2;
    s.logWriteFailed = true;
    m.record(s);
    s.logWriteFailed = false;
    s.durationSeconds = 0.7;
    m.record(s);
    QCOMPARE(lines(m, "quorvel_status_level"), QStringList{"quorvel_status_level 2"});
    QCOMPARE(lines(m, "quorvel_last_pass_timestamp_seconds"),
             QStringList{"quorvel_last_pass_timestamp_seconds 1800000000"});
    QCOMPARE(lines(m, "quorvel_log_write_failures_total"),
             QStringList{"quorvel_log_write_failures_total 1"});
    QCOMPARE(lines(m, "quorvel_passes_total"), QStringList{"quorvel_passes_total 2"});
    QCOMPARE(lines(m, "quorvel_pass_duration_seconds_count"),
             QStringList{"quorvel_pass_duration_seconds_count 2"});
    QVERIFY(lines(m, "quorvel_pass_duration_seconds_bucket{le=\"0.25\"} 1").size() == 1);
    QVERIFY(lines(m, "quorvel_pass_duration_seconds_bucket{le=\"1\"} 2").size() == 1);
}

void tst_Metrics::fromPassReport()
{
    PassReport r;
    r.time = QDateTime::fromSecsSinceEpoch(1800000000);
    r.level = 2;
    r.logError = QStringLiteral("ログに書き込めません。");
    r.points = {{0, "インターネット", "127.0.0.9", Outcome::Answered, 12.5},
                {2, "pc01", "127.0.0.5", Outcome::NotAnswered, -1},
                {3, "pc02", "Unknown Host", Outcome::NotResolved, -1}};
    const PassSample s = passSample(r);
    QCOMPARE(s.end, r.time);
    QCOMPARE(s.level, 2);
    QVERIFY(s.logWriteFailed);
    QCOMPARE(s.points.size(), 3);
    QCOMPARE(s.points[0].rttSeconds, 0.0125);
    QCOMPARE(s.points[1].rttSeconds, -1.0);
    QCOMPARE(s.points[2].outcome, Outcome::NotResolved);
    QCOMPARE(s.points[2].address, QStringLiteral("Unknown Host"));
    r.logError.clear();
    QVERIFY(!passSample(r).logWriteFailed);
}

void tst_Metrics::listenAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("listen"); // empty: refused
    QTest::newRow("loopback") << "127.0.0.1:9464" << "127.0.0.1:9464";
    QTest::newRow("bare port is loopback") << "9464" << "127.0.0.1:9464";
    QTest::newRow("localhost") << "localhost:9464" << "127.0.0.1:9464";
    QTest::newRow("all interfaces written out") << "0.0.0.0:9464" << "0.0.0.0:9464";
    QTest::newRow("other address written out") << "192.0.2.7:80" << "192.0.2.7:80";
    QTest::newRow("leading zeros read as decimal") << "127.000.000.010:1" << "127.0.0.10:1";
    QTest::newRow("port chosen by the system") << "127.0.0.1:0" << "127.0.0.1:0";
    QTest::newRow("empty address is not all interfaces") << ":9464" << "";
    QTest::newRow("no port") << "127.0.0.1" << "";
    QTest::newRow("port too large") << "127.0.0.1:65536" << "";
    QTest::newRow("port sign") << "127.0.0.1:+80" << "";
    QTest::newRow("host name") << "example.com:9464" << "";
    QTest::newRow("short address") << "127.1:9464" << "";
    QTest::newRow("part too large") << "127.0.0.256:9464" << "";
    QTest::newRow("IPv6") << "[::1]:9464" << "";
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
    if (ok)
        QCOMPARE(a.text(), listen);
    else
        QVERIFY2(error.contains(text), qPrintable(error));
}

QTEST_GUILESS_MAIN(tst_Metrics)
#include "tst_metrics.moc"
