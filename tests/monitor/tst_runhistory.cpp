#include "log/DailyLog.h"
#include "log/DailyLogReader.h"
#include "monitor/Monitor.h"
#include "monitor/RunHistory.h"

#include <QTest>

using namespace quorvel;

namespace
{

PassReport pass(const QDateTime &when, const QString &name, Outcome outcome)
{
    PassReport r;
    r.time = when;
    r.points = {{0, name, QStringLiteral("192.168.1.20"), outcome},
                {1, QStringLiteral("未使用"), QStringLiteral("Not Monitoring"), Outcome::NotInUse}};
    return r;
}

} // namespace

class TestRunHistory : public QObject
{
    Q_OBJECT
private slots:
    void daysAndTheFilesPart();
    void namesAsTheLogHasThem();
};

void TestRunHistory::daysAndTheFilesPart()
{
    const QDate day(2004, 4, 1);
    RunHistory h(QDateTime(day, QTime(23, 59, 50)));
    h.record(pass(QDateTime(day, QTime(23, 59, 55)), "pc", Outcome::NotResolved));
    h.record(pass(QDateTime(day.addDays(1), QTime(0, 0, 5)), "pc", Outcome::Answered));
    const RunHistory::Day *first = h.day(day), *second = h.day(day.addDays(1));
    QVERIFY(first && second);
    QVERIFY(!h.day(day.addDays(-1)));
    QCOMPARE(first->fileUntil, 23 * 3600 + 59 * 60 + 50); // the file holds what came before
    QCOMPARE(second->fileUntil, 0);                       // this run saw the whole new day
    QCOMPARE(first->history.rows().size(), 1);            // points not in use have no row
    QCOMPARE(first->history.rows()[0].runs.first().state, PassState::UnknownHost);
    QCOMPARE(second->history.rows()[0].runs.first().state, PassState::Answered);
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
    RunHistory h(QDateTime(day, QTime(9, 0, 1)));
    h.record(pass(QDateTime(day, QTime(9, 0, 2)), name, Outcome::Answered));
    fromFile.append(h.day(day)->history);
    QCOMPARE(fromFile.rows().size(), 1);
    QCOMPARE(fromFile.rows()[0].passes, 2);
    QCOMPARE(fromFile.skipped(), 0);
}

QTEST_GUILESS_MAIN(TestRunHistory)
#include "tst_runhistory.moc"
