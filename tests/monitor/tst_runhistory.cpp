#include "FakeClock.h"
#include "log/DailyLog.h"
#include "log/DailyLogReader.h"
#include "monitor/Monitor.h"
#include "monitor/RunHistory.h"

#include <QTest>

using namespace quorvel;

namespace
{

// A pass that ended at the wall time when and the steady time steadyMs.
PassReport pass(const QDateTime &when, qint64 steadyMs, const QString &name, Outcome outcome)
{
    PassReport r;
    r.time = when;
    r.steadyMs = steadyMs;
    r.points = {{0, name, QStringLiteral("192.168.1.20"), outcome},
                {1, QStringLiteral("未使用"), QStringLiteral("Not Monitoring"), Outcome::NotInUse}};
    return r;
}

struct Step {
    int steadySeconds; // steady time since the step before
    QDateTime wall;    // what the wall clock says then
};

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

class TestRunHistory : public QObject
{
    Q_OBJECT
private slots:
    void daysAndTheFilesPart();
    void daySplitOverClockJumps_data();
    void daySplitOverClockJumps();
    void lengthsOverClockJumps_data();
    void lengthsOverClockJumps();
    void namesAsTheLogHasThem();
};

void TestRunHistory::daysAndTheFilesPart()
{
    const QDate day(2004, 4, 1);
    FakeClock clock;
    clock.current = QDateTime(day, QTime(23, 59, 50));
    RunHistory h(clock);
    // The history goes by the times in the reports; the clock is read only at the start.
    const qint64 steady = clock.steadyMs();
    h.record(pass(clock.current.addSecs(5), steady + 5000, "pc", Outcome::NotResolved));
    h.record(pass(clock.current.addSecs(15), steady + 15000, "pc", Outcome::Answered));
    const RunHistory::Day *first = h.day(day), *second = h.day(day.addDays(1));
    QVERIFY(first && second);
    QVERIFY(!h.day(day.addDays(-1)));
    QCOMPARE(first->fileUntil, 23 * 3600 + 59 * 60 + 50); // the file holds what came before
    QCOMPARE(second->fileUntil, 0);                       // this run saw the whole new day
    QCOMPARE(first->history.rows().size(), 1);            // points not in use have no row
    QCOMPARE(first->history.rows()[0].runs.first().state, PassState::UnknownHost);
    QCOMPARE(second->history.rows()[0].runs.first().state, PassState::Answered);
}

void TestRunHistory::daySplitOverClockJumps_data()
{
    // The run starts at `start`; each step is one pass. Each day the run saw: from which
    // second of it the run holds the passes (the file has the ones before) and how many.
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QStringList>("days");
    const QDate d(2004, 4, 1);
    const auto t = [](QDate day, int h, int m, int s) { return QDateTime(day, QTime(h, m, s)); };
    QTest::newRow("midnight passes")
        << t(d, 23, 59, 50) << QList<Step>{{5, t(d, 23, 59, 55)}, {10, t(d.addDays(1), 0, 0, 5)}}
        << QStringList{"2004-04-01 86390 1", "2004-04-02 0 1"};
    QTest::newRow("a slow pass over midnight")
        << t(d, 23, 59, 50) << QList<Step>{{3, t(d, 23, 59, 55)}, {4, t(d.addDays(1), 0, 0, 2)}}
        << QStringList{"2004-04-01 86390 1", "2004-04-02 0 1"};
    QTest::newRow("clock set back 25 s across midnight")
        << t(d.addDays(1), 0, 0, 5)
        << QList<Step>{{5, t(d.addDays(1), 0, 0, 10)}, {5, t(d, 23, 59, 50)},
                       {5, t(d, 23, 59, 55)}}
        << QStringList{"2004-04-01 86390 2", "2004-04-02 5 1"};
    QTest::newRow("set forward from a wrong day")
        << t(d.addDays(-3), 10, 0, 0)
        << QList<Step>{{5, t(d.addDays(-3), 10, 0, 5)}, {5, t(d, 10, 7, 0)}}
        << QStringList{"2004-03-29 36000 1", "2004-04-01 36420 1"};
    QTest::newRow("set forward across midnight")
        << t(d, 23, 0, 0) << QList<Step>{{5, t(d, 23, 0, 5)}, {5, t(d.addDays(1), 2, 0, 10)}}
        << QStringList{"2004-04-01 82800 1", "2004-04-02 7210 1"};
    QTest::newRow("back over midnight and forward again")
        << t(d, 23, 59, 58)
        << QList<Step>{{2, t(d.addDays(1), 0, 0, 0)}, {2, t(d, 23, 59, 40)},
                       {22, t(d.addDays(1), 0, 0, 2)}}
        << QStringList{"2004-04-01 86398 1", "2004-04-02 0 2"};
}

void TestRunHistory::daySplitOverClockJumps()
{
    QFETCH(QDateTime, start);
    QFETCH(QList<Step>, steps);
    QFETCH(QStringList, days);
    FakeClock clock;
    clock.current = start;
    RunHistory h(clock);
    qint64 steady = clock.steadyMs();
    for (const Step &s : steps) {
        steady += qint64(s.steadySeconds) * 1000;
        h.record(pass(s.wall, steady, "pc", Outcome::Answered));
    }
    QStringList seen;
    for (QDate day = start.date().addDays(-1); day <= start.date().addDays(4); day = day.addDays(1))
        if (const RunHistory::Day *part = h.day(day))
            seen << QStringLiteral("%1 %2 %3")
                        .arg(day.toString(Qt::ISODate))
                        .arg(part->fileUntil)
                        .arg(part->history.rows().value(0).passes);
    QCOMPARE(seen, days);
}

void TestRunHistory::lengthsOverClockJumps_data()
{
    // Passes every 5 s by the steady clock from 9:59:55, as the wall clock stamps them, with
    // their outcomes ('x' not answered, '.' answered); the outages of the day's row.
    QTest::addColumn<QList<QTime>>("walls");
    QTest::addColumn<QString>("outcomes");
    QTest::addColumn<QStringList>("outages");
    QTest::newRow("steady") << QList<QTime>{{10, 0, 0}, {10, 0, 5}, {10, 0, 10}, {10, 0, 15}}
                            << "xxx." << QStringList{"36000-36015"};
    QTest::newRow("set forward 10 s in an outage: no 25 s outage")
        << QList<QTime>{{10, 0, 0}, {10, 0, 5}, {10, 0, 20}, {10, 0, 25}} << "xxx."
        << QStringList{"36000-36010", "36020-36025"};
    QTest::newRow("a late stamp within the tolerance")
        << QList<QTime>{{10, 0, 0}, {10, 0, 5}, {10, 0, 12}, {10, 0, 17}} << "xxx."
        << QStringList{"36000-36017"};
}

void TestRunHistory::lengthsOverClockJumps()
{
    QFETCH(QList<QTime>, walls);
    QFETCH(QString, outcomes);
    QFETCH(QStringList, outages);
    const QDate day(2004, 4, 1);
    FakeClock clock;
    clock.current = QDateTime(day, QTime(9, 59, 55));
    RunHistory h(clock);
    for (qsizetype k = 0; k < walls.size(); ++k) {
        h.record(pass(QDateTime(day, walls[k]), clock.steadyMs() + 5000 * (k + 1), "pc",
                      outcomes[k] == u'x' ? Outcome::NotAnswered : Outcome::Answered));
    }
    QStringList seen;
    for (const Outage &o : h.day(day)->history.rows()[0].outages())
        seen << QStringLiteral("%1-%2").arg(o.start).arg(o.end);
    QCOMPARE(seen, outages);
}

void TestRunHistory::namesAsTheLogHasThem()
{
    // A control character in a name is escaped in the log; this run's row is the file's row.
    const QDate day(2004, 4, 1);
    const QString name = QStringLiteral("pc\x1A"
                                        "01");
    DayHistory fromFile(day);
    DailyLogReader reader(fromFile);
    reader.feed(QByteArray(75, '-') + "\r\n 0 \r\n" +
                formatLogLine({"2004/04/01 9:00:00", logFieldText(name), "192.168.1.20"}));
    reader.finish();
    FakeClock clock;
    clock.current = QDateTime(day, QTime(9, 0, 1));
    RunHistory h(clock);
    h.record(pass(QDateTime(day, QTime(9, 0, 2)), clock.steadyMs() + 1000, name, Outcome::Answered));
    fromFile.append(h.day(day)->history);
    QCOMPARE(fromFile.rows().size(), 1);
    QCOMPARE(fromFile.rows()[0].passes, 2);
    QCOMPARE(fromFile.skipped(), 0);
}

QTEST_GUILESS_MAIN(TestRunHistory)
#include "tst_runhistory.moc"
