/*
 * Checks that a cache of parsed day logs answers from memory while a file is unchanged and reads
 * the file again when a change matters. The logs are real files in a temporary folder, built with
 * the program's own formatters. One test takes a single file through a read, a change and a second
 * read; the other loads twelve days through `DayReads`, keeps them with `keepIn` and loads them
 * again. `fileReads()` tells a held answer from a fresh reading with the same content.
 */
#include "log/DailyLog.h"
#include "log/DayCache.h"
#include "log/DaySummary.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quorvel;

namespace
{

const QDate kDay(2004, 4, 1);

// Names of equal length give blocks of equal size, which the "replace" row relies on.
QByteArray block(int minute, const QString &name = QStringLiteral("pc01"))
{
    return QByteArray(75, '-') + "\r\n 0 \r\n" +
           formatLogLine({formatLogDateTime(QDateTime(kDay, QTime(9, minute))), name,
                          "192.168.1.20"});
}

// Returns void because QVERIFY leaves by a plain return: a failed open marks the test as failed,
// but the caller goes on.
void write(const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode)
{
    QFile f(path);
    QVERIFY(f.open(mode));
    f.write(bytes);
}

} // namespace

class TestDayCache : public QObject
{
    Q_OBJECT
private slots:
    // QTest runs the slot ending in _data first, then the slot of the same name once for each row.
    void readAgainOnlyWhenChanged_data();
    void readAgainOnlyWhenChanged();
    void daysReadTogether();
};

void TestDayCache::readAgainOnlyWhenChanged_data()
{
    // The file is read once (up to `until`), changed as the row says, and asked for again
    // (up to `again`): is it read again, and how many passes does the answer hold?
    QTest::addColumn<int>("until");
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("again");
    QTest::addColumn<bool>("reread");
    QTest::addColumn<int>("passes");
    // Bounds are seconds of the day: 9:30 is 9 * 3600 + 30 * 60 = 34200. The largest qint32 lies
    // beyond any time of day, so it cuts nothing off.
    const int all = std::numeric_limits<qint32>::max(), nine30 = 9 * 3600 + 30 * 60;
    QTest::newRow("unchanged") << all << "none" << all << false << 2;
    QTest::newRow("grown, read whole") << all << "append" << all << true << 3;
    // The added pass is at 9:40, after the bound, so the held answer stays right although the file
    // has grown.
    QTest::newRow("grown past this run's start") << nine30 << "append" << nine30 << false << 2;
    QTest::newRow("replaced by a file of the same size")
        << nine30 << "replace" << nine30 << true << 2;
    QTest::newRow("cut shorter") << nine30 << "shorten" << nine30 << true << 1;
    // The bound is exclusive: 9 * 3600 + 60 is 9:01:00, so of the passes at 9:00 and 9:01 only the
    // first counts.
    QTest::newRow("asked up to another time") << nine30 << "none" << 9 * 3600 + 60 << true << 1;
    QTest::newRow("removed") << all << "remove" << all << false << 0;
}

void TestDayCache::readAgainOnlyWhenChanged()
{
    QFETCH(int, until);
    QFETCH(QString, change);
    QFETCH(int, again);
    QFETCH(bool, reread);
    QFETCH(int, passes);
    QTemporaryDir dir;
    const QString path = dir.filePath("20040401.log");
    write(path, block(0) + block(1), QIODevice::WriteOnly);
    DayCache cache;
    QCOMPARE(cache.read(path, kDay, until)->history.rows().value(0).passes, 2);
    QCOMPARE(cache.fileReads(), 1);
    if (change == "append") {
        write(path, block(40), QIODevice::Append);
    } else if (change == "replace") {
        // Written beside the old file and renamed over it: the path then leads to a different file
        // with the same byte count.
        write(dir.filePath("new"), block(0, "pc02") + block(1, "pc02"), QIODevice::WriteOnly);
        QVERIFY(::rename(QFile::encodeName(dir.filePath("new")).constData(),
                         QFile::encodeName(path).constData()) == 0);
    } else if (change == "shorten") {
        write(path, block(0), QIODevice::WriteOnly | QIODevice::Truncate);
    } else if (change == "remove") {
        QVERIFY(QFile::remove(path));
    }
    const auto read = cache.read(path, kDay, again);
    QCOMPARE(cache.fileReads(), reread ? 2 : 1);
    QCOMPARE(read->history.rows().value(0).passes, passes);
    if (change == "remove")
        QCOMPARE(read->status, LogFileRead::Missing);
}

void TestDayCache::daysReadTogether()
{
    // Twelve days read at once on reading threads: each as a reading of its own gives it, the
    // cache changes only when the readings are kept, and kept, only a changed file is read
    // again. A missing day reads as missing.
    QTemporaryDir dir;
    QList<DayReads::Request> days;
    for (int k = 0; k < 12; ++k) {
        const QDate day = kDay.addDays(k);
        QByteArray log;
        // Day k gets k + 1 passes, so a reading stored under the wrong index shows as a wrong
        // count.
        for (int m = 0; m <= k; ++m)
            log += QByteArray(75, '-') + "\r\n 0 \r\n" +
                   formatLogLine({formatLogDateTime(QDateTime(day, QTime(9, m))), "pc01",
                                  "192.168.1.20"});
        const QString path = dayLogPath(dir.path(), day);
        if (k != 5)
            write(path, log, QIODevice::WriteOnly);
        days.append({path, day});
    }
    DayCache cache;
    const auto readAll = [&] {
        auto task = std::make_unique<DayReads>(cache, days);
        // QVERIFY can't be used in a lambda that returns a value, so the caller checks
        // `finished()` again to catch a timeout.
        [[maybe_unused]] const bool done = QTest::qWaitFor([&task] { return task->finished(); }, 10000);
        return task;
    };
    auto first = readAll();
    QVERIFY(first->finished());
    QCOMPARE(cache.size(), 0);
    QCOMPARE(first->reads().size(), size_t(12));
    for (int k = 0; k < 12; ++k) {
        const LogFileRead alone = readDailyLogFile(days[k].path, days[k].day);
        QCOMPARE(first->reads()[k]->status, alone.status);
        QCOMPARE(first->reads()[k]->history.rows().value(0).passes, k == 5 ? 0 : k + 1);
    }
    first->keepIn(cache);
    // Eleven, not twelve: the missing day isn't held.
    QCOMPARE(cache.size(), 11);
    QCOMPARE(cache.fileReads(), 11);
    write(days[3].path,
          QByteArray(75, '-') + "\r\n 0 \r\n" +
              formatLogLine({formatLogDateTime(QDateTime(days[3].day, QTime(9, 50))), "pc01",
                             "192.168.1.20"}),
          QIODevice::Append);
    auto again = readAll();
    QVERIFY(again->finished());
    for (int k = 0; k < 12; ++k)
        if (k != 3 && k != 5)
            QCOMPARE(again->reads()[k], first->reads()[k]); // the very reading held
    QCOMPARE(again->reads()[3]->history.rows().value(0).passes, 3 + 1 + 1);
    again->keepIn(cache);
    QCOMPARE(cache.fileReads(), 12);

    // Summarised: a point per row, a day per column, this run's part joined to its day.
    DayHistory run(days[11].day);
    // 10:00 and 10:01, after the last pass in that day's file at 9:11.
    run.addPass("pc02", "192.168.1.21", PassState::NotAnswered, 10 * 3600);
    run.addPass("pc02", "192.168.1.21", PassState::NotAnswered, 10 * 3600 + 60);
    auto span = std::make_unique<DayReads>(cache, days, QList<RunPart>{{days[11].day, run, 10 * 3600}});
    QTRY_VERIFY(span->finished());
    const SpanSummary &s = span->summary();
    QCOMPARE(s.days.size(), 12);
    QCOMPARE(s.status[5], LogFileRead::Missing);
    QCOMPARE(s.rows.size(), 2);
    QCOMPARE(s.rows[0].days[11].passes, 12);
    QCOMPARE(s.rows[1].name, QString("pc02"));
    QCOMPARE(s.rows[1].days[11].passes, 2);
    // The passes are 60 seconds apart but give 120, so the outage is counted on beyond the last
    // unanswered pass.
    QCOMPARE(s.rows[1].days[11].outageSeconds, 120);
    QCOMPARE(s.rows[1].days[11].longestOutage, 120);
    QCOMPARE(s.rows[1].days[10].passes, 0);

    // Dropped while reading: nothing waits, nothing is kept.
    DayCache other;
    { DayReads dropped(other, days); }
    QCOMPARE(other.size(), 0);
}

QTEST_GUILESS_MAIN(TestDayCache)
#include "tst_daycache.moc"
