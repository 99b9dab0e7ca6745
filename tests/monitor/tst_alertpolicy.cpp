/*
 * Drives an AlertPolicy without network or real time: run() turns a short script into PassReport
 * values, feeds them to one policy in order, and collects the text of each resulting notification,
 * which the table rows compare whole. Wall time and steady time are kept apart so that rows can
 * move one without the other. The policy carries streaks and outages from pass to pass, so the
 * order of steps within a row matters, while each row starts with a new policy. The later tests
 * check the notification summary, the limits of the pass count and the length of an outage
 * directly.
 */
#include "monitor/AlertPolicy.h"

#include <QTest>

using namespace quorvel;

namespace
{

// The index is the point number, which is also the position of its letter in a step: "AAAAxA" is a
// miss of point 4, the router. The hint rows rely on point 0 being the Internet and point 4 the
// router.
const char *const kNames[6] = {"インターネット", "ループバック", "端末A",
                               "端末B",          "ルーター",     "プリンタ"};

// Runs a script of passes through the tracker and records every notification as
// "<pass> <critical|normal> <line> / <line>". Steps:
//   "AxuA--"      one pass, a letter per point: A answered, x no answer, u "Unknown Host",
//                 - not in use
//   "denied"      a pass without any ICMP socket (probed points fail unasked)
//   "wait S"      S more seconds pass before the next pass (passes are 10 s apart)
//   "jump S"      the wall clock is set S seconds on (back when negative); time itself
//                 does not move
//   "reset P"     the user saved a new row for point P
//   "addr P TEXT" name resolution gave point P a new address (its history stays)
//   "n=K"         the user set N to K
QStringList run(int downAfter, const QStringList &steps)
{
    AlertPolicy tracker(downAfter);
    QString address[6];
    for (int i = 0; i < 6; ++i)
        address[i] = QStringLiteral("127.0.0.%1").arg(10 + i);
    QDateTime time(QDate(2026, 4, 1), QTime(9, 0, 0));
    // The two clocks start at unrelated values and move together except in a jump step, which
    // touches time alone. That lets a row tell whether an outage was measured by the wall clock or
    // by the time that passed.
    qint64 steady = 5000;
    QStringList told;
    int passNo = 0;
    // Steps other than a pass end in continue, so they use up neither a pass number nor the ten
    // seconds. They act between two passes.
    for (const QString &step : steps) {
        const QStringList w = step.split(u' ');
        if (w[0] == QLatin1String("wait")) {
            time = time.addSecs(w[1].toInt());
            steady += 1000 * w[1].toInt();
            continue;
        }
        if (w[0] == QLatin1String("jump")) {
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
        // A denied pass reports six misses as well; just probeState tells the policy that they say
        // nothing about the points.
        const QString letters = denied ? QStringLiteral("xxxxxx") : w[0];
        PassReport o;
        o.time = time;
        o.steadyMs = steady;
        o.probeState = denied ? ProbeState::CannotProbe : ProbeState::Probed;
        for (int i = 0; i < 6; ++i) {
            const QChar c = letters.at(i);
            PointReport &p = o.points.emplace_back();
            p.point = i;
            p.name = QString::fromUtf8(kNames[i]);
            p.address = address[i];
            p.outcome = c == u'A'   ? Outcome::Answered
                        : c == u'x' ? Outcome::NotAnswered
                        : c == u'u' ? Outcome::NotResolved
                                    : Outcome::NotInUse;
            // The texts that stand in the address field for such points are put in the report
            // only; address[i] keeps the real one for later passes.
            if (p.outcome == Outcome::NotResolved)
                p.address = QStringLiteral("Unknown Host");
            if (p.outcome == Outcome::NotInUse)
                p.address = QStringLiteral("Not Monitoring");
        }
        ++passNo;
        // pass() must run first, as it updates the state that stillDown() reads. stillDown() also
        // gets the changes, so that a point reported as changed in this pass is not listed a
        // second time as still down.
        const QVector<StateChange> changes = tracker.pass(o);
        if (!changes.isEmpty()) {
            const Notification n = notificationFor(changes, tracker.stillDown(o, changes));
            told.append(QStringLiteral("%1 %2 %3")
                            .arg(passNo)
                            .arg(n.critical ? QStringLiteral("critical") : QStringLiteral("normal"))
                            .arg(n.body.split(u'\n').join(QStringLiteral(" / "))));
        }
        // The clocks move after the pass, so the first pass is at 0 s, and an outage runs from its
        // first miss: misses at 0 s and 10 s with an answer at 20 s make 20 seconds.
        time = time.addSecs(10);
        steady += 10000;
    }
    return told;
}

} // namespace

class TestAlertPolicy : public QObject
{
    Q_OBJECT
private slots:
    void sequences_data();
    void sequences();
    void summaryFollowsWorstChange();
    void downAfterKeptInRange_data();
    void downAfterKeptInRange();
    void outageLengths_data();
    void outageLengths();
};

void TestAlertPolicy::sequences_data()
{
    QTest::addColumn<int>("downAfter");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");

    const QString routerDown = QStringLiteral("ルーター（127.0.0.14）に接続できません");
    auto routerBack = [](const char *length) {
        return QStringLiteral("ルーター（127.0.0.14）に再接続しました（途切れていた時間 %1）")
            .arg(QString::fromUtf8(length));
    };

    const QString netDown = QStringLiteral("インターネット（127.0.0.10）に接続できません");
    const QString icmpHint = QStringLiteral(
        "インターネット（127.0.0.10）は起動してから一度も応答していませんが、ルーターは応答して"
        "います。このネットワークは ICMP（ping）を通さないのかもしれません。確認先は「設定」→"
        "「ネット環境設定」の「インターネットの確認先」で変えられます。");
    // With N = 2 the misses of passes 1 and 2 make the down at pass 2, where the hint is added
    // since point 0 has never answered. The answer in pass 3 ends that for good: the down at pass
    // 5 comes without the hint.
    QTest::newRow("Internet silent from the start, router answering: the hint, once")
        << 2 << QStringList{"xAAAAA", "xAAAAA", "AAAAAA", "xAAAAA", "xAAAAA"}
        << QStringList{"2 critical " + netDown + " / " + icmpHint,
                       "3 normal インターネット（127.0.0.10）に再接続しました（途切れていた時間 20秒）",
                       "5 critical " + netDown};
    QTest::newRow("Internet silent, router silent too: no hint")
        << 1 << QStringList{"xAAAxA"}
        << QStringList{"1 critical " + netDown + " / " + routerDown};
    QTest::newRow("Internet answered once before it went silent: no hint")
        << 1 << QStringList{"AAAAAA", "xAAAAA"} << QStringList{"2 critical " + netDown};
    QTest::newRow("a new Internet host that never answers earns the hint again")
        << 1 << QStringList{"xAAAAA", "reset 0", "xAAAAA"}
        << QStringList{"1 critical " + netDown + " / " + icmpHint,
                       "2 critical " + netDown + " / " + icmpHint};
    QTest::newRow("all answering from the start: nothing")
        << 2 << QStringList{"AAAAAA", "AAAAAA", "AAAAAA"} << QStringList{};
    QTest::newRow("one lost echo at a time is no alarm")
        << 2 << QStringList{"AAAAxA", "AAAAAA", "AAAAxA", "AAAAAA", "AAAAxA", "AAAAAA"}
        << QStringList{};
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
    // The passes are at 0, 10, 3620 and 3792 seconds: each wait comes on top of the ten seconds
    // after a pass. From the first miss at 0 to the answer at 3792 is 1 hour, 3 minutes and 12
    // seconds.
    QTest::newRow("back after a long down names its length")
        << 2 << QStringList{"AAAAxA", "AAAAxA", "wait 3600", "AAAAxA", "wait 162", "AAAAAA"}
        << QStringList{"2 critical " + routerDown, "4 normal " + routerBack("1時間03分12秒")};
    QTest::newRow("back after minutes")
        << 2 << QStringList{"AAAAxA", "wait 172", "AAAAxA", "AAAAAA"}
        << QStringList{"2 critical " + routerDown, "3 normal " + routerBack("3分12秒")};
    // Resetting point 4 drops its open outage, so the answer in pass 3 is no return. Passes 4 and
    // 5 are then the first two misses of a new streak.
    QTest::newRow("row saved while down: no back for the old row, new row counts afresh")
        << 2 << QStringList{"AAAAxA", "AAAAxA", "reset 4", "AAAAAA", "AAAAxA", "AAAAxA"}
        << QStringList{"2 critical " + routerDown, "5 critical " + routerDown};
    QTest::newRow("row saved during a streak: the misses before it do not count")
        << 2 << QStringList{"AAAAxA", "reset 4", "AAAAxA", "AAAAxA"}
        << QStringList{"3 critical " + routerDown};
    QTest::newRow("address rewritten by name resolution keeps the history")
        << 2 << QStringList{"AAxAAA", "addr 2 127.0.0.99", "AAxAAA", "AAAAAA"}
        << QStringList{"2 critical 端末A（127.0.0.99）に接続できません",
                       "3 normal 端末A（127.0.0.99）に再接続しました（途切れていた時間 20秒）"};
    QTest::newRow("unknown host counts as no answer, mixed with lost echoes")
        << 2 << QStringList{"AAAuAA", "AAAxAA", "AAAuAA", "AAAAAA"}
        << QStringList{"2 critical 端末B（127.0.0.13）に接続できません",
                       "4 normal 端末B（127.0.0.13）に再接続しました（途切れていた時間 30秒）"};
    QTest::newRow("unknown host at start, resolved later")
        << 1 << QStringList{"AAuAAA", "AAAAAA"}
        << QStringList{"1 critical 端末A（名前を解決できません）に接続できません",
                       "2 normal 端末A（127.0.0.12）に再接続しました（途切れていた時間 10秒）"};
    QTest::newRow("points not in use never alert")
        << 1 << QStringList{"AA----", "AA----", "AA----"} << QStringList{};
    QTest::newRow("a point taken out of use while down is not told back")
        << 1 << QStringList{"AAAAxA", "AAAA-A", "AAAAAA"}
        << QStringList{"1 critical " + routerDown};
    // The printer first misses in pass 2, so it is down in pass 3 and back in pass 4 after 20
    // seconds. The router has missed since pass 1 and is back after 30. Points that changed come
    // first, in point order, and the router, unchanged in pass 3, is named after them.
    QTest::newRow("several points in one pass: one notification naming all, in point order")
        << 2 << QStringList{"AAxAxA", "AAxAxx", "AAAAxx", "AAAAAA"}
        << QStringList{"2 critical 端末A（127.0.0.12）に接続できません / " + routerDown,
                       "3 critical 端末A（127.0.0.12）に再接続しました（途切れていた時間 20秒） / "
                       "プリンタ（127.0.0.15）に接続できません / "
                       "ルーター（127.0.0.14）にはまだ接続できません",
                       "4 normal " + routerBack("30秒") +
                           " / プリンタ（127.0.0.15）に再接続しました（途切れていた時間 20秒）"};
    QTest::newRow("back while another stays down: that one is named again, still critical")
        << 1 << QStringList{"AAxAxA", "AAAAxA", "AAAAAA"}
        << QStringList{"1 critical 端末A（127.0.0.12）に接続できません / " + routerDown,
                       "2 critical 端末A（127.0.0.12）に再接続しました（途切れていた時間 10秒） / "
                       "ルーター（127.0.0.14）にはまだ接続できません",
                       "3 normal " + routerBack("20秒")};
    QTest::newRow("a second point down: the first is named again")
        << 1 << QStringList{"AAAAxA", "AAxAxA"}
        << QStringList{"1 critical " + routerDown,
                       "2 critical 端末A（127.0.0.12）に接続できません / "
                       "ルーター（127.0.0.14）にはまだ接続できません"};
    QTest::newRow("no ICMP socket at all: no point alarms, no streak grows")
        << 1 << QStringList{"denied", "denied", "denied", "AAAAAA"} << QStringList{};
    // The denied passes leave the down as it is. The outage still counts from the miss in pass 1
    // to the answer in pass 4, so it is 30 seconds, the denied passes included.
    QTest::newRow("no ICMP socket after a down: not told back, told back once it works")
        << 1 << QStringList{"AAAAxA", "denied", "denied", "AAAAAA"}
        << QStringList{"1 critical " + routerDown, "4 normal " + routerBack("30秒")};
    // Two misses are already counted when N becomes 2, but setDownAfter() raises no notification
    // itself: the comparison is made in the next pass, so the down comes with pass 3.
    QTest::newRow("N lowered during a streak applies at the next lost echo")
        << 3 << QStringList{"AAAAxA", "AAAAxA", "n=2", "AAAAxA"}
        << QStringList{"3 critical " + routerDown};
    // After the jump, the wall clock reads earlier at the answer than at the first miss. The
    // steady clock still shows 30 seconds, and that is the length told.
    QTest::newRow("clock set back during a down: the outage is as long as it was")
        << 2 << QStringList{"AAAAxA", "AAAAxA", "jump -3600", "AAAAxA", "AAAAAA"}
        << QStringList{"2 critical " + routerDown, "4 normal " + routerBack("30秒")};
    QTest::newRow("clock set on during a down: not lengthened")
        << 2 << QStringList{"AAAAxA", "AAAAxA", "jump 7200", "AAAAAA"}
        << QStringList{"2 critical " + routerDown, "3 normal " + routerBack("20秒")};
    QTest::newRow("N raised while down: the down stands until an answer")
        << 1 << QStringList{"AAAAxA", "n=5", "AAAAxA", "AAAAAA"}
        << QStringList{"1 critical " + routerDown, "3 normal " + routerBack("20秒")};
}

void TestAlertPolicy::sequences()
{
    QFETCH(int, downAfter);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);
    QCOMPARE(run(downAfter, steps), expected);
}

void TestAlertPolicy::summaryFollowsWorstChange()
{
    const StateChange down{4, StateChange::Down, "ルーター", "127.0.0.14", 0};
    const StateChange back{2, StateChange::Back, "端末A", "127.0.0.12", 5};
    QCOMPARE(notificationFor({back}).summary, QStringLiteral("監視ポイントに再接続しました"));
    QVERIFY(!notificationFor({back}).critical);
    // The down comes second in the list here: the summary must follow the most serious change,
    // wherever it stands.
    QCOMPARE(notificationFor({back, down}).summary,
             QStringLiteral("接続できない監視ポイントがあります"));
    QVERIFY(notificationFor({back, down}).critical);
    // Back while another point is still down: the change is the summary, the outage that
    // goes on keeps it critical.
    const Notification rest = notificationFor({back}, {"ルーター（127.0.0.14）"});
    QCOMPARE(rest.summary, QStringLiteral("監視ポイントに再接続しました"));
    QVERIFY(rest.critical);
}

void TestAlertPolicy::downAfterKeptInRange_data()
{
    QTest::addColumn<int>("given");
    QTest::addColumn<int>("kept");
    QTest::newRow("0") << 0 << 1;
    QTest::newRow("-5") << -5 << 1;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("10") << 10 << 10;
    QTest::newRow("11") << 11 << 10;
}

void TestAlertPolicy::downAfterKeptInRange()
{
    QFETCH(int, given);
    QFETCH(int, kept);
    AlertPolicy t(given);
    QCOMPARE(t.downAfter(), kept);
    t.setDownAfter(given);
    QCOMPARE(t.downAfter(), kept);
}

void TestAlertPolicy::outageLengths_data()
{
    // A point misses at 9:00:00.9 by the wall clock, answers again `steady` ms later; the wall
    // clock reads `wall` ms later then (set on or back meanwhile, or not).
    QTest::addColumn<qint64>("steady");
    QTest::addColumn<qint64>("wall");
    QTest::addColumn<qint64>("seconds");
    // Stamps count whole seconds: a miss at 9:00:00.9 and an answer 44.2 s later at 9:00:45.1 read
    // as 9:00:00 and 9:00:45, which is 45, not 44.
    QTest::newRow("no jump: as the log's stamps count") << qint64(44200) << qint64(44200) << qint64(45);
    QTest::newRow("no jump, within a second") << qint64(500) << qint64(500) << qint64(1);
    // Within the tolerance the two clocks share with the history: counted as the stamps are.
    QTest::newRow("clock set on 4 s: as the stamps count") << qint64(30000) << qint64(34000) << qint64(34);
    // The wall clock moved 36 s while 30 s passed. A difference of 6 s is beyond the tolerance, so
    // the steady clock decides; the row above, with a difference of 4 s, still follows the stamps.
    QTest::newRow("clock set on 6 s: as time passed") << qint64(30000) << qint64(36000) << qint64(30);
    QTest::newRow("clock set back an hour") << qint64(30000) << qint64(30000 - 3600000) << qint64(30);
    QTest::newRow("clock set back a little") << qint64(30000) << qint64(-5000) << qint64(30);
    QTest::newRow("clock set on an hour") << qint64(30000) << qint64(30000 + 3600000) << qint64(30);
    QTest::newRow("clock set on a day") << qint64(2000) << qint64(86402000) << qint64(2);
}

void TestAlertPolicy::outageLengths()
{
    QFETCH(qint64, steady);
    QFETCH(qint64, wall);
    QFETCH(qint64, seconds);
    const QDateTime from(QDate(2026, 4, 1), QTime(9, 0, 0, 900));
    QCOMPARE(outageSeconds(from, 1000, from.addMSecs(wall), 1000 + steady), seconds);
    // The same through the policy: down, then back.
    AlertPolicy policy(1);
    // The same six-point report is used twice. With N = 1 the miss of point 4 is a down at once,
    // and just its outcome and the two times change before the second pass, so the back must carry
    // the same length as the direct call.
    PassReport r;
    for (int i = 0; i < 6; ++i)
        r.points.append({i, "p", "127.0.0.1", i == 4 ? Outcome::NotAnswered : Outcome::Answered});
    r.time = from;
    r.steadyMs = 1000;
    QCOMPARE(policy.pass(r).size(), 1);
    r.points[4].outcome = Outcome::Answered;
    r.time = from.addMSecs(wall);
    r.steadyMs = 1000 + steady;
    const QVector<StateChange> back = policy.pass(r);
    QCOMPARE(back.size(), 1);
    QCOMPARE(back[0].downSeconds, seconds);
}

QTEST_GUILESS_MAIN(TestAlertPolicy)
#include "tst_alertpolicy.moc"
