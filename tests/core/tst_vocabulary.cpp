/*
 * Pins down the Japanese wording shown for durations, points and round trips, and the rule that
 * sums up a pass as one level with its word and colour. Each check is a pair of slots: the _data
 * slot fills a table, and Qt Test runs its partner once per row, which fetches the columns by the
 * names given there. The rows sit mostly at the limits where the wording changes form.
 */
#include "core/PassReport.h"
#include "core/Vocabulary.h"

#include <QTest>

using namespace quorvel;

class TestVocabulary : public QObject
{
    Q_OBJECT
private slots:
    void durationWords_data();
    void durationWords();
    void pointWords_data();
    void pointWords();
    void levelRule_data();
    void levelRule();
    void roundTrips_data();
    void roundTrips();
};

void TestVocabulary::durationWords_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << "0秒";
    QTest::newRow("59") << qint64(59) << "59秒";
    QTest::newRow("60") << qint64(60) << "1分00秒";
    QTest::newRow("3599") << qint64(3599) << "59分59秒";
    // The leading unit is not padded while the ones after it take two digits: 360 is 6 minutes and
    // 00 seconds, 605 is 10 minutes and 05.
    QTest::newRow("360") << qint64(360) << "6分00秒";
    QTest::newRow("605") << qint64(605) << "10分05秒";
    QTest::newRow("3600") << qint64(3600) << "1時間00分00秒";
    QTest::newRow("3792") << qint64(3792) << "1時間03分12秒";
    // Hours are the largest unit and do not roll over into days: 172805 seconds give 48 hours, 00
    // minutes and 05 seconds.
    QTest::newRow("two days") << qint64(2 * 86400 + 5) << "48時間00分05秒";
    QTest::newRow("never negative") << qint64(-30) << "0秒";
}

void TestVocabulary::durationWords()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(durationText(seconds), text);
}

void TestVocabulary::pointWords_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("text");
    QTest::newRow("address") << "経理PC" << "127.100.0.3" << "経理PC（127.100.0.3）";
    QTest::newRow("unresolved") << "printer01" << "Unknown Host" << "printer01（名前を解決できません）";
    QTest::newRow("unresolved, any case") << "p" << "unknown host" << "p（名前を解決できません）";
}

void TestVocabulary::pointWords()
{
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(QString, text);
    QCOMPARE(pointText(name, address), text);
}

void TestVocabulary::levelRule_data()
{
    QTest::addColumn<QString>("outcomes"); // a letter per point: A answered, x silent, u unresolved, - not in use
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("word");
    QTest::addColumn<uint>("rgb");
    QTest::newRow("all answer") << "AAAA--" << 0 << "正常" << 0x00CCFFu;
    QTest::newRow("nothing in use but the fixed points") << "AA----" << 0 << "正常" << 0x00CCFFu;
    QTest::newRow("one unresolved") << "AAuA--" << 1 << "未接続端末アリ" << 0xFFFFFFu;
    // A silent point outranks an unresolved one. The two orders guard against a rule in which the
    // last or the first fault found decides.
    QTest::newRow("silent after unresolved") << "AAux--" << 2 << "警告！" << 0xFF0000u;
    QTest::newRow("silent before unresolved") << "xAAu--" << 2 << "警告！" << 0xFF0000u;
}

void TestVocabulary::levelRule()
{
    QFETCH(QString, outcomes);
    QFETCH(int, level);
    QFETCH(QString, word);
    QFETCH(uint, rgb);
    QList<PointReport> points;
    // Reads exactly six letters, so every outcomes string must be at least that long. A letter
    // other than A, x or u counts as not in use.
    for (int i = 0; i < 6; ++i) {
        const QChar c = outcomes.at(i);
        points.append({i, "p", "a",
                       c == u'A'   ? Outcome::Answered
                       : c == u'x' ? Outcome::NotAnswered
                       : c == u'u' ? Outcome::NotResolved
                                   : Outcome::NotInUse});
    }
    QCOMPARE(int(summaryLevel(points)), level);
    // Word and colour are looked up from the row's level, not the computed one, so these two lines
    // test only the mapping.
    QCOMPARE(levelWord(PassLevel(level)), word);
    QCOMPARE(levelRgb(PassLevel(level)), rgb);
}

void TestVocabulary::roundTrips_data()
{
    QTest::addColumn<double>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("loopback") << 0.04 << "0.1 ms 未満";
    QTest::newRow("nothing measurable") << 0.0 << "0.1 ms 未満";
    // With one decimal 0.099 would round to 0.1, so this row shows that the limit is applied to
    // the unrounded value.
    QTest::newRow("just under a tenth") << 0.099 << "0.1 ms 未満";
    QTest::newRow("a tenth") << 0.1 << "0.1 ms";
    QTest::newRow("LAN") << 0.43 << "0.4 ms";
    QTest::newRow("just under 10") << 9.94 << "9.9 ms";
    // Larger values lose the decimal: 23.6 becomes 24, while 9.94 above still keeps one.
    QTest::newRow("WAN") << 23.6 << "24 ms";
}

void TestVocabulary::roundTrips()
{
    QFETCH(double, ms);
    QFETCH(QString, text);
    QCOMPARE(rttText(ms), text);
}

QTEST_GUILESS_MAIN(TestVocabulary)
#include "tst_vocabulary.moc"
