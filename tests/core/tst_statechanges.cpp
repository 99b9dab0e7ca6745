/*
 * Checks when a monitored point is announced as down or back, and in which words. run() plays a
 * script of steps against one StateChangeTracker: a pass step builds a PassObservation at a
 * simulated time, the tracker returns the changes, and notificationFor turns them into the text
 * that is compared with the table. Steps between passes change the tracker, the addresses or the
 * time. Separate tests cover the summary, the limits of the down threshold and the wording of
 * durations.
 */
#include "core/Notifier.h"
#include "core/StateChanges.h"

#include <QTest>

using namespace quorvel;

namespace
{

// The index is the point number used in the steps and the position of its letter: 4 is ルーター, with
// address 127.0.0.14.
const char *const kNames[6] = {"インターネット", "ループバック", "端末A",
                               "端末B",          "ルーター",     "プリンタ"};

// Runs a script of passes through the tracker and records every notification as
// "<pass> <critical|normal> <line> / <line>". Steps:
//   "AxuA--"      one pass, a letter per point: A answered, x no answer, u "Unknown Host",
//                 - not in use
//   "denied"      a pass without any ICMP socket (probed points fail unasked)
//   "wait S"      S more seconds pass before the next pass (passes are 10 s apart)
//   "reset P"     the user saved a new row for point P
//   "addr P TEXT" name resolution gave point P a new address (its history stays)
//   "n=K"         the user set N to K
QStringList run(int downAfter, const QStringList &steps)
{
    StateChangeTracker tracker(downAfter);
    QString address[6];
    for (int i = 0; i < 6; ++i)
        address[i] = QStringLiteral("127.0.0.%1").arg(10 + i);
    QDateTime time(QDate(2026, 4, 1), QTime(9, 0, 0));
    QStringList told;
    int passNo = 0;
    // Steps that are not a pass leave the loop body early, so they neither raise passNo nor add
    // the 10 seconds.
    for (const QString &step : steps) {
        const QStringList w = step.split(u' ');
        if (w[0] == QLatin1String("wait")) {
            // Comes on top of the 10 seconds that the previous pass already added: wait 162 puts
            // 172 seconds between two passes.
            time = time.addSecs(w[1].toInt());
            continue;
        }
        if (w[0] == QLatin1String("reset")) {
            tracker.reset(w[1].toInt());
            continue;
        }
        if (w[0] == QLatin1String("addr")) {
            address[w[1].toInt()] = w[2];
            continue;
        }
        if (w[0].startsWith(QLatin1String("n="))) {
            tracker.setDownAfter(w[0].mid(2).toInt());
            continue;
        }
        const bool denied = w[0] == QLatin1String("denied");
        // The letters read as six lost echoes, so noIcmpSocket alone tells the tracker not to
        // count them.
        const QString letters = denied ? QStringLiteral("xxxxxx") : w[0];
        PassObservation o;
        o.time = time;
        o.noIcmpSocket = denied;
        for (int i = 0; i < 6; ++i) {
            // A pass step needs at least six characters, since at() requires a valid index; a
            // letter other than A, x or u counts as not in use.
            const QChar c = letters.at(i);
            PointObservation &p = o.points[i];
            p.name = QString::fromUtf8(kNames[i]);
            p.address = address[i];
            p.outcome = c == u'A'   ? Outcome::Answered
                        : c == u'x' ? Outcome::NotAnswered
                        : c == u'u' ? Outcome::NotResolved
                                    : Outcome::NotInUse;
            // The marker replaces the address, so a down declared in such a pass names Unknown
            // Host.
            if (p.outcome == Outcome::NotResolved)
                p.address = QStringLiteral("Unknown Host");
            if (p.outcome == Outcome::NotInUse)
                p.address = QStringLiteral("Not Monitoring");
        }
        ++passNo;
        // The tracker must see each pass, even one that changes nothing to tell, because streaks
        // build up across these calls.
        const QVector<StateChange> changes = tracker.pass(o);
        if (!changes.isEmpty()) {
            const Notification n = notificationFor(changes);
            told.append(QStringLiteral("%1 %2 %3")
                            .arg(passNo)
                            .arg(n.critical ? QStringLiteral("critical") : QStringLiteral("normal"))
                            .arg(n.body.split(u'\n').join(QStringLiteral(" / "))));
        }
        time = time.addSecs(10);
    }
    return told;
}

} // namespace

class TestStateChanges : public QObject
{
    Q_OBJECT
private slots:
    void sequences_data();
    void sequences();
    void summaryFollowsWorstChange();
    void downAfterKeptInRange_data();
    void downAfterKeptInRange();
    void durationWords_data();
    void durationWords();
};

void TestStateChanges::sequences_data()
{
    QTest::addColumn<int>("downAfter");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");

    const QString routerDown = QStringLiteral("ルーター (127.0.0.14) に接続できません");
    auto routerBack = [](const char *length) {
        return QStringLiteral("ルーター (127.0.0.14) に再接続しました（停止 %1）")
            .arg(QString::fromUtf8(length));
    };

    QTest::newRow("all answering from the start: nothing")
        << 2 << QStringList{"AAAAAA", "AAAAAA", "AAAAAA"} << QStringList{};
    QTest::newRow("one lost echo at a time is no alarm")
        << 2 << QStringList{"AAAAxA", "AAAAAA", "AAAAxA", "AAAAAA", "AAAAxA", "AAAAAA"}
        << QStringList{};
    // With N = 2 the first down is told at pass 2, yet its length is counted from pass 1, 20
    // seconds before pass 3. The second streak covers passes 4 to 6 and ends at pass 7, 30 seconds
    // after it began.
    QTest::newRow("flapping across N: every down and back told")
        << 2 << QStringList{"AAAAxA", "AAAAxA", "AAAAAA", "AAAAxA", "AAAAxA", "AAAAxA", "AAAAAA"}
        << QStringList{"2 critical " + routerDown, "3 normal " + routerBack("20秒"),
                       "5 critical " + routerDown, "7 normal " + routerBack("30秒")};
    QTest::newRow("down at start: told once, after N passes")
        << 2 << QStringList{"AAAAxA", "AAAAxA", "AAAAxA", "AAAAxA"}
        << QStringList{"2 critical " + routerDown};
    QTest::newRow("N = 1: the first lost echo is a down")
        << 1 << QStringList{"AAAAAA", "AAAAxA", "AAAAAA", "AAAAAA"}
        << QStringList{"2 critical " + routerDown, "3 normal " + routerBack("10秒")};
    QTest::newRow("N = 3: two lost echoes are nothing, the third is a down")
        << 3 << QStringList{"AAAAxA", "AAAAxA", "AAAAAA", "AAAAxA", "AAAAxA", "AAAAxA"}
        << QStringList{"6 critical " + routerDown};
    // Passes run at 0, 10, 3620 and 3792 seconds: 10 + 10 + 3600, then 10 + 162 more. 3792 seconds
    // are 1 hour, 3 minutes and 12 seconds.
    QTest::newRow("back after a long down names its length")
        << 2 << QStringList{"AAAAxA", "AAAAxA", "wait 3600", "AAAAxA", "wait 162", "AAAAAA"}
        << QStringList{"2 critical " + routerDown, "4 normal " + routerBack("1時間3分12秒")};
    QTest::newRow("back after minutes")
        << 2 << QStringList{"AAAAxA", "wait 172", "AAAAxA", "AAAAAA"}
        << QStringList{"2 critical " + routerDown, "3 normal " + routerBack("3分12秒")};
    // The reset forgets the down, so the answer in pass 3 is silent; passes 4 and 5 then make a
    // new streak of two.
    QTest::newRow("row saved while down: no back for the old row, new row counts afresh")
        << 2 << QStringList{"AAAAxA", "AAAAxA", "reset 4", "AAAAAA", "AAAAxA", "AAAAxA"}
        << QStringList{"2 critical " + routerDown, "5 critical " + routerDown};
    QTest::newRow("row saved during a streak: the misses before it do not count")
        << 2 << QStringList{"AAAAxA", "reset 4", "AAAAxA", "AAAAxA"}
        << QStringList{"3 critical " + routerDown};
    QTest::newRow("address rewritten by name resolution keeps the history")
        << 2 << QStringList{"AAxAAA", "addr 2 127.0.0.99", "AAxAAA", "AAAAAA"}
        << QStringList{"2 critical 端末A (127.0.0.99) に接続できません",
                       "3 normal 端末A (127.0.0.99) に再接続しました（停止 20秒）"};
    QTest::newRow("unknown host counts as no answer, mixed with lost echoes")
        << 2 << QStringList{"AAAuAA", "AAAxAA", "AAAuAA", "AAAAAA"}
        << QStringList{"2 critical 端末B (127.0.0.13) に接続できません",
                       "4 normal 端末B (127.0.0.13) に再接続しました（停止 30秒）"};
    QTest::newRow("unknown host at start, resolved later")
        << 1 << QStringList{"AAuAAA", "AAAAAA"}
        << QStringList{"1 critical 端末A (Unknown Host) に接続できません",
                       "2 normal 端末A (127.0.0.12) に再接続しました（停止 10秒）"};
    QTest::newRow("points not in use never alert")
        << 1 << QStringList{"AA----", "AA----", "AA----"} << QStringList{};
    // Leaving use drops the down state, so the answer in pass 3 has nothing to end.
    QTest::newRow("a point taken out of use while down is not told back")
        << 1 << QStringList{"AAAAxA", "AAAA-A", "AAAAAA"}
        << QStringList{"1 critical " + routerDown};
    // Pass 3 mixes a back and a down and is critical because of the down. プリンタ first misses in
    // pass 2, at 10 seconds, and answers in pass 4, at 30, hence 20 seconds.
    QTest::newRow("several points in one pass: one notification naming all, in point order")
        << 2 << QStringList{"AAxAxA", "AAxAxx", "AAAAxx", "AAAAAA"}
        << QStringList{"2 critical 端末A (127.0.0.12) に接続できません / " + routerDown,
                       "3 critical 端末A (127.0.0.12) に再接続しました（停止 20秒） / "
                       "プリンタ (127.0.0.15) に接続できません",
                       "4 normal " + routerBack("30秒") +
                           " / プリンタ (127.0.0.15) に再接続しました（停止 20秒）"};
    QTest::newRow("no ICMP socket at all: no point alarms, no streak grows")
        << 1 << QStringList{"denied", "denied", "denied", "AAAAAA"} << QStringList{};
    // Denied passes neither end the down nor stop its clock: pass 4 comes 30 seconds after pass 1.
    QTest::newRow("no ICMP socket after a down: not told back, told back once it works")
        << 1 << QStringList{"AAAAxA", "denied", "denied", "AAAAAA"}
        << QStringList{"1 critical " + routerDown, "4 normal " + routerBack("30秒")};
    // Two misses already meet the new N = 2, but the change is told only by the next pass that
    // misses.
    QTest::newRow("N lowered during a streak applies at the next lost echo")
        << 3 << QStringList{"AAAAxA", "AAAAxA", "n=2", "AAAAxA"}
        << QStringList{"3 critical " + routerDown};
    // A streak of 2 is below the new N = 5, yet the point stays down, so its return is still told.
    QTest::newRow("N raised while down: the down stands until an answer")
        << 1 << QStringList{"AAAAxA", "n=5", "AAAAxA", "AAAAAA"}
        << QStringList{"1 critical " + routerDown, "3 normal " + routerBack("20秒")};
}

void TestStateChanges::sequences()
{
    QFETCH(int, downAfter);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);
    QCOMPARE(run(downAfter, steps), expected);
}

void TestStateChanges::summaryFollowsWorstChange()
{
    const StateChange down{4, StateChange::Down, "ルーター", "127.0.0.14", 0};
    const StateChange back{2, StateChange::Back, "端末A", "127.0.0.12", 5};
    QCOMPARE(notificationFor({back}).summary, QStringLiteral("監視ポイントに再接続しました"));
    QVERIFY(!notificationFor({back}).critical);
    // The down comes second in the list, so looking at the first change alone would give the wrong
    // summary.
    QCOMPARE(notificationFor({back, down}).summary,
             QStringLiteral("接続できない監視ポイントがあります"));
    QVERIFY(notificationFor({back, down}).critical);
}

void TestStateChanges::downAfterKeptInRange_data()
{
    QTest::addColumn<int>("given");
    QTest::addColumn<int>("kept");
    QTest::newRow("0") << 0 << 1;
    QTest::newRow("-5") << -5 << 1;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("10") << 10 << 10;
    QTest::newRow("11") << 11 << 10;
}

void TestStateChanges::downAfterKeptInRange()
{
    QFETCH(int, given);
    QFETCH(int, kept);
    // The constructor and the setter must apply the same limits, 1 to 10: -5 becomes 1 and 11
    // becomes 10.
    StateChangeTracker t(given);
    QCOMPARE(t.downAfter(), kept);
    t.setDownAfter(given);
    QCOMPARE(t.downAfter(), kept);
}

void TestStateChanges::durationWords_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << "0秒";
    QTest::newRow("59") << qint64(59) << "59秒";
    QTest::newRow("60") << qint64(60) << "1分0秒";
    QTest::newRow("3599") << qint64(3599) << "59分59秒";
    QTest::newRow("3600") << qint64(3600) << "1時間0分0秒";
    // Hours are the largest unit and do not roll over into days: 172805 seconds give 48 hours.
    // Once a larger unit appears, the smaller ones are written even when zero.
    QTest::newRow("two days") << qint64(2 * 86400 + 5) << "48時間0分5秒";
}

void TestStateChanges::durationWords()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(durationText(seconds), text);
}

QTEST_GUILESS_MAIN(TestStateChanges)
#include "tst_statechanges.moc"
