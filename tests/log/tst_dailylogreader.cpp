/*
 * Checks that a day's log, read back, gives the right history: per point name a row of state runs,
 * outages and pass counts. Small helpers build log bytes with the writer's own formatting
 * functions; DailyLogReader takes them through feed() and finish() and fills a DayHistory, which
 * is compared with expected rows. Other tests read logs written by real passes, join a file's part
 * of a day to a running program's part, and check which files are refused or read in part. Times
 * are seconds from the day's midnight, and a run or outage includes its start but not its end.
 */
#include "FakeClock.h"
#include "FakeProber.h"
#include "RecordingViews.h"
#include "log/DailyLog.h"
#include "log/DailyLogReader.h"
#include "log/DayHistory.h"
#include "monitor/Pass.h"
#include "core/PublicModule.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace quorvel;

namespace
{

// The day the seconds in the fixtures count from, and the day handed to most of the histories.
const QDate kDay(2004, 4, 1);
const QString kFail = QStringLiteral("接続が確認できませんでした。");
constexpr auto A = PassState::Answered;
constexpr auto N = PassState::NotAnswered;
constexpr auto U = PassState::UnknownHost;

// One row a history should hold. The data tables fill it by position, so a change in the order of
// the members changes the meaning of each table row. The address is the one seen last, and passes
// counts the answered and the failed ones together.
struct Expected {
    QString name;
    QString address;
    QList<StateRun> runs;
    QList<Outage> outages;
    int passes = 0;
    int answered = 0;
};

// Seconds from midnight: 9:05:03 is 32400 + 300 + 3 = 32703.
qint32 at(int h, int m, int s)
{
    return h * 3600 + m * 60 + s;
}

// Seconds from kSecondsPerDay on fall on the next day: 86400 gives "2004/04/02", the date alone.
// The value must not be negative, since -1 would give 23:59:59 of the same day.
QString stamp(qint32 secs, QDate day = kDay)
{
    return formatLogDateTime(
        QDateTime(day.addDays(secs / kSecondsPerDay), QTime(0, 0).addSecs(secs % kSecondsPerDay)));
}

// A point line exactly as the writer lays it out.
QByteArray point(qint32 secs, const QString &name, const QString &address, bool failed)
{
    // A pass that failed differs from an answered one just by the fourth field. For an unknown
    // host the callers pass "Unknown Host" as the address together with failed.
    QStringList fields{stamp(secs), name, address};
    if (failed)
        fields << kFail;
    return formatLogLine(fields);
}

// The 75 dashes and the view-mode line that open a block; 0 gives " 0 " and -3 gives "-3 ". It
// carries no time, so the time of a pass comes from its point lines.
QByteArray header(int viewMode = 0)
{
    return QByteArray(75, '-') + "\r\n" + (viewMode < 0 ? "-" : " ") +
           QByteArray::number(qAbs(viewMode)) + " \r\n";
}

// Takes lines that are already laid out: the padding was counted in columns, so only the bytes of
// the non-ASCII characters change and the zones stay where they are.
QByteArray toCp932(const QByteArray &utf8)
{
    QStringEncoder enc("Shift_JIS");
    return enc.encode(QString::fromUtf8(utf8));
}

// Runs as one line of text, such as "32703-32705:0", so that a failed QCOMPARE prints both lists.
// The last number is the value of the PassState.
QString describe(const QList<StateRun> &runs)
{
    QStringList parts;
    for (const StateRun &r : runs)
        parts << QStringLiteral("%1-%2:%3").arg(r.start).arg(r.end).arg(int(r.state));
    return parts.join(' ');
}

QString describe(const QList<Outage> &list)
{
    QStringList parts;
    for (const Outage &o : list)
        parts << QStringLiteral("%1-%2").arg(o.start).arg(o.end);
    return parts.join(' ');
}

// Compares the rows in order, since first-seen order is part of the result. A failed QCOMPARE
// leaves this function but not its caller; the test is marked failed and its later checks still
// run.
void compareRows(const DayHistory &h, const QList<Expected> &rows)
{
    QStringList names;
    for (const HistoryRow &r : h.rows())
        names << r.name;
    QStringList wanted;
    for (const Expected &e : rows)
        wanted << e.name;
    // Has to come before the loop: it also proves that both lists have the same length, so
    // h.rows()[i] below stays in range.
    QCOMPARE(names, wanted);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const HistoryRow &r = h.rows()[i];
        const Expected &e = rows[i];
        QCOMPARE(r.address, e.address);
        QCOMPARE(describe(r.runs), describe(e.runs));
        // A row works out its outages on request, so they are checked apart from the runs.
        QCOMPARE(describe(r.outages()), describe(e.outages));
        QCOMPARE(r.passes, e.passes);
        QCOMPARE(r.answered, e.answered);
    }
}

} // namespace

// Lets QTest carry the expected rows in a data column and QFETCH take them out again.
Q_DECLARE_METATYPE(QList<Expected>)

class TestDailyLogReader : public QObject
{
    Q_OBJECT
private slots:
    void gapLimitAtShortIntervals_data();
    void gapLimitAtShortIntervals();
    void fragments_data();
    void fragments();
    void piecesOfAnySize();
    void writerRoundTrip();
    void thisRunsPart();
    void memoryFollowsChanges();
    void fileRules();
    void addressField_data();
    void addressField();
};

// Each row gives a log, the rows expected from it and the number of damaged lines. The expected
// ends follow one rule: a pass lasts until the row's next one, and the last pass lasts as long as
// the spacing before it, or 1 s when there is none to go by. Passes at t0, t0 + 2 and t0 + 4 thus
// end at t0 + 6, a lone pass at t0 + 1.
void TestDailyLogReader::fragments_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QList<Expected>>("rows");
    QTest::addColumn<int>("skipped");

    const QString inet = QStringLiteral("インターネット"), loop = QStringLiteral("ループバック");
    const qint32 t0 = at(9, 5, 3);

    // The failed pass at t0 + 2 is ended by the answer at t0 + 4, which makes an outage of 2 s.
    // The other point answers throughout and keeps a single run over all three passes.
    QTest::newRow("utf-8 blocks, a point stops answering")
        << header() + point(t0, inet, "192.0.2.1", false) + point(t0, loop, "127.0.0.1", false) +
               header() + point(t0 + 2, inet, "192.0.2.1", true) +
               point(t0 + 2, loop, "127.0.0.1", false) + header() +
               point(t0 + 4, inet, "192.0.2.1", false) + point(t0 + 4, loop, "127.0.0.1", false)
        << QList<Expected>{{inet,
                            "192.0.2.1",
                            {{t0, t0 + 2, A}, {t0 + 2, t0 + 4, N}, {t0 + 4, t0 + 6, A}},
                            {{t0 + 2, t0 + 4}},
                            3,
                            2},
                           {loop, "127.0.0.1", {{t0, t0 + 6, A}}, {}, 3, 3}}
        << 0;

    const QString router = QStringLiteral("ルーター①");
    // The passes are 5 s apart, so the last run ends at t0 + 10. The circled digit is one of the
    // characters that take two bytes and two columns.
    QTest::newRow("cp932 as the earlier version wrote it")
        << toCp932(header(1) + point(t0, router, "192.168.1.1", true) + header(1) +
                   point(t0 + 5, router, "192.168.1.1", false))
        << QList<Expected>{{router,
                            "192.168.1.1",
                            {{t0, t0 + 5, N}, {t0 + 5, t0 + 10, A}},
                            {{t0, t0 + 5}},
                            2,
                            1}}
        << 0;

    // Rows are found by the decoded name, so the same name in two encodings continues one row and
    // one run.
    QTest::newRow("cp932 and utf-8 blocks in one file, one row")
        << toCp932(header() + point(t0, router, "192.168.1.1", false)) + header() +
               point(t0 + 2, router, "192.168.1.1", false)
        << QList<Expected>{{router, "192.168.1.1", {{t0, t0 + 4, A}}, {}, 2, 2}} << 0;

    // ¢ £ ¬ ‖ − are two bytes in CP932 and count two columns in the files of both versions
    // (the earlier version's 0x817C reads as the full-width minus U+FF0D).
    const QByteArray sjisMinus = "2004/04/01 9:05:03" + QByteArray(10, ' ') +
                                 "PC\x81\x7C"
                                 "01" +
                                 QByteArray(8, ' ') + "192.168.1.20\r\n";
    // The name is split in the literal because a hex escape takes in as many hex digits as follow:
    // 0x7C and "01" would become one escape. It takes 2 + 2 + 2 = 6 columns, so 8 blanks lead to
    // the address; counted as one column, the minus would put the address off its zone.
    QTest::newRow("characters CP932 writes in two bytes")
        << header() + sjisMinus + point(t0, QStringLiteral("¢£¬‖−"), "192.168.1.21", false)
        << QList<Expected>{{QStringLiteral("PC\uFF0D01"),
                            "192.168.1.20",
                            {{t0, t0 + 1, A}},
                            {},
                            1,
                            1},
                           {QStringLiteral("¢£¬‖−"), "192.168.1.21", {{t0, t0 + 1, A}}, {}, 1, 1}}
        << 0;

    // 13 columns, a blank, and more name: the blank falls right before the zone at
    // column 14 of the name, yet the name goes on.
    const QString blanks = QStringLiteral("本社2階会議室 プリンタ"),
                  ascii = QStringLiteral("ABCDEFGHIJKLM NOP Q");
    // The first name takes 13 + 1 + 8 = 22 columns, so its address starts at 28. Cut at the blank,
    // the name would lose its end and "プリンタ" would be taken for the address.
    QTest::newRow("blank before a zone start inside a name")
        << header() + point(t0, blanks, "192.168.1.30", true) + point(t0, ascii, "10.0.0.1", false)
        << QList<Expected>{{blanks, "192.168.1.30", {{t0, t0 + 1, N}}, {{t0, t0 + 1}}, 1, 0},
                           {ascii, "10.0.0.1", {{t0, t0 + 1, A}}, {}, 1, 1}}
        << 0;

    // The name takes all 14 columns, so 14 more blanks follow before the address. The marker is
    // known in either case, and the row shows the spelling seen last. Unknown host counts as an
    // outage too.
    QTest::newRow("name that fills its zone, unknown host")
        << header() + point(t0, "12345678901234", "Unknown Host", true) + header() +
               point(t0 + 2, "12345678901234", "unknown host", true)
        << QList<Expected>{{"12345678901234",
                            "unknown host",
                            {{t0, t0 + 4, U}},
                            {{t0, t0 + 4}},
                            2,
                            0}}
        << 0;

    // At exactly midnight the date stands alone and the name starts one zone earlier;
    // "0:00:00" is what an older build wrote in that second.
    QTest::newRow("midnight lines")
        << header() + point(0, "PC01", "192.168.1.20", true) + header() +
               formatLogLine({"2004/04/01 0:00:00", "PC02", "192.168.1.21"}) + header() +
               point(2, "PC01", "192.168.1.20", false) + point(2, "PC02", "192.168.1.21", false)
        << QList<Expected>{{"PC01", "192.168.1.20", {{0, 2, N}, {2, 4, A}}, {{0, 2}}, 2, 1},
                           {"PC02", "192.168.1.21", {{0, 4, A}}, {}, 2, 2}}
        << 0;

    // The file of the 1st ends with a block that began before midnight.
    QTest::newRow("last block after midnight")
        << header() + point(at(23, 59, 57), "PC01", "192.168.1.20", false) + header() +
               point(at(23, 59, 59), "PC01", "192.168.1.20", true) +
               point(kSecondsPerDay, "PC02", "192.168.1.21", true) +
               point(kSecondsPerDay + 1, "router", "192.168.1.1", false)
        << QList<Expected>{{"PC01",
                            "192.168.1.20",
                            {{at(23, 59, 57), at(23, 59, 59), A},
                             {at(23, 59, 59), kSecondsPerDay, N}},
                            {{at(23, 59, 59), kSecondsPerDay}},
                            2,
                            1},
                           {"PC02", "192.168.1.21", {}, {}, 1, 0},
                           {"router", "192.168.1.1", {}, {}, 1, 1}}
        << 0;

    // 40 bytes are the stamp up to column 28, four of name and eight blanks, so the line ends
    // before its address at 42. It is counted as damaged and PC02 keeps its one earlier pass,
    // while PC01's line from the same unfinished block counts in full.
    QTest::newRow("block cut off at the end, torn last line")
        << header() + point(t0, "PC01", "192.168.1.20", false) +
               point(t0, "PC02", "192.168.1.21", false) + header() +
               point(t0 + 2, "PC01", "192.168.1.20", true) +
               point(t0 + 2, "PC02", "192.168.1.21", true).left(40)
        << QList<Expected>{{"PC01",
                            "192.168.1.20",
                            {{t0, t0 + 2, A}, {t0 + 2, t0 + 4, N}},
                            {{t0 + 2, t0 + 4}},
                            2,
                            1},
                           {"PC02", "192.168.1.21", {{t0, t0 + 1, A}}, {}, 1, 1}}
        << 1;

    // A header without point lines is no pass and no damage: the run is not prolonged and nothing
    // is counted as skipped.
    QTest::newRow("block cut off after its header")
        << header() + point(t0, "PC01", "192.168.1.20", false) + header()
        << QList<Expected>{{"PC01", "192.168.1.20", {{t0, t0 + 1, A}}, {}, 1, 1}} << 0;

    // A line torn off inside the failure text, then ended by the next pass's repair.
    QByteArray torn = point(t0 + 2, "PC01", "192.168.1.20", true);
    // Two characters of three UTF-8 bytes each: the cut keeps "接続" and drops the rest of the
    // failure text. Such a line must be taken neither as answered nor as failed.
    torn = torn.left(torn.indexOf("接続") + 6) + "\r\n";
    // The 11 are: garbage, the empty line, month 13, the day before, the name and the address off
    // their zones, the trailing blank, an unknown host that answered, hour 25, the torn line and
    // the bytes that are no text. The good passes around them are 4 s apart and join into one run
    // that ends at t0 + 8.
    QTest::newRow("damaged lines are skipped and counted")
        << header() + point(t0, "PC01", "192.168.1.20", false) + "garbage\r\n" + "\r\n" +
               formatLogLine({"2004/13/01 9:05:05", "PC01", "192.168.1.20"}) +
               formatLogLine({"2004/03/31 9:05:05", "PC01", "192.168.1.20"}) +
               "2004/04/01 9:05:05  PC01          192.168.1.20\r\n" +   // name off its zone
               "2004/04/01 9:05:05          PC01    192.168.1.20\r\n" + // address off its zone
               "2004/04/01 9:05:05          PC01          192.168.1.20 \r\n" + // trailing blank
               "2004/04/01 9:05:05          PC01          Unknown Host\r\n" +  // unknown, answered
               "2004/04/01 25:05:05         PC01          192.168.1.20\r\n" + torn +
               "\xff\xfe\r\n" + header() + point(t0 + 4, "PC01", "192.168.1.20", false)
        << QList<Expected>{{"PC01", "192.168.1.20", {{t0, t0 + 8, A}}, {}, 2, 2}} << 11;

    // A row belongs to a name and keeps the latest address. pc-b is absent from the second block,
    // so its passes are 4 s apart and its run ends at t0 + 8, while pc-a, seen every 2 s, ends at
    // t0 + 6.
    QTest::newRow("address changes stay in the row, first-seen order")
        << header() + point(t0, "pc-b", "192.168.1.21", false) +
               point(t0, "pc-a", "192.168.1.20", false) + header() +
               point(t0 + 2, "pc-a", "Unknown Host", true) + header() +
               point(t0 + 4, "pc-b", "192.168.1.21", false) +
               point(t0 + 4, "pc-a", "192.168.1.40", false)
        << QList<Expected>{{"pc-b", "192.168.1.21", {{t0, t0 + 8, A}}, {}, 2, 2},
                           {"pc-a",
                            "192.168.1.40",
                            {{t0, t0 + 2, A}, {t0 + 2, t0 + 4, U}, {t0 + 4, t0 + 6, A}},
                            {{t0 + 2, t0 + 4}},
                            3,
                            2}}
        << 0;

    // Not answered and unknown host make one outage; a stop of the program splits outages.
    QTest::newRow("outages, and a gap where nothing was logged")
        << header() + point(t0, "pc", "192.168.1.20", false) + header() +
               point(t0 + 2, "pc", "192.168.1.20", true) + header() +
               point(t0 + 4, "pc", "Unknown Host", true) + header() +
               point(t0 + 6, "pc", "192.168.1.20", true) + header() +
               point(t0 + 600, "pc", "192.168.1.20", true) + header() +
               point(t0 + 602, "pc", "192.168.1.20", false)
        << QList<Expected>{{"pc",
                            "192.168.1.20",
                            {{t0, t0 + 2, A},
                             {t0 + 2, t0 + 4, N},
                             {t0 + 4, t0 + 6, U},
                             {t0 + 6, t0 + 8, N},
                             {t0 + 600, t0 + 602, N},
                             {t0 + 602, t0 + 604, A}},
                            {{t0 + 2, t0 + 8}, {t0 + 600, t0 + 602}},
                            6,
                            2}}
        << 0;

    // A point line directly after the dashes is still taken, and LF alone ends a line as well as
    // CR LF does.
    QTest::newRow("view-mode line lost, line ends without CR, negative view mode")
        << QByteArray(75, '-') + "\r\n" + point(t0, "pc", "192.168.1.20", false) + header(-3) +
               point(t0 + 2, "pc", "192.168.1.20", false).replace("\r\n", "\n")
        << QList<Expected>{{"pc", "192.168.1.20", {{t0, t0 + 4, A}}, {}, 2, 2}} << 0;

    // Set back, the passes stand where they are stamped, in place of what the row held from
    // that time on; every pass stays counted.
    QTest::newRow("clock set back")
        << header() + point(t0, "pc", "192.168.1.20", false) + header() +
               point(t0 - 60, "pc", "192.168.1.20", true)
        << QList<Expected>{{"pc", "192.168.1.20", {{t0 - 60, t0 - 59, N}}, {{t0 - 60, t0 - 59}}, 2, 1}} << 0;
    // The pass at t0 + 5 cuts the first run there and drops what followed it. The next one comes
    // 10 s later, so the outage is t0 + 5 to t0 + 15 and the last run ends at t0 + 25. The
    // counters are not turned back: 5 passes, 4 answered.
    QTest::newRow("clock set back into a run, then an outage")
        << header() + point(t0, "pc", "192.168.1.20", false) + header() +
               point(t0 + 10, "pc", "192.168.1.20", false) + header() +
               point(t0 + 20, "pc", "192.168.1.20", false) + header() +
               point(t0 + 5, "pc", "192.168.1.20", true) + header() +
               point(t0 + 15, "pc", "192.168.1.20", false)
        << QList<Expected>{{"pc", "192.168.1.20", {{t0, t0 + 5, A}, {t0 + 5, t0 + 15, N}, {t0 + 15, t0 + 25, A}},
                            {{t0 + 5, t0 + 15}}, 5, 4}} << 0;
    // The run at t0 + 1000 is dropped, because the pass at t0 + 500 takes over the row from its
    // own time on. It does not reach back to t0 either: 500 s without a pass is a gap, so the
    // first run keeps its 1 s.
    QTest::newRow("clock set back past a gap: the gap stays")
        << header() + point(t0, "pc", "192.168.1.20", false) + header() +
               point(t0 + 1000, "pc", "192.168.1.20", false) + header() +
               point(t0 + 500, "pc", "192.168.1.20", true)
        << QList<Expected>{{"pc", "192.168.1.20", {{t0, t0 + 1, A}, {t0 + 500, t0 + 501, N}},
                            {{t0 + 500, t0 + 501}}, 3, 2}} << 0;

    // No bytes at all is a valid log: no rows and nothing skipped, even though finish() is called.
    QTest::newRow("empty file") << QByteArray() << QList<Expected>{} << 0;

    // The overlong line is dropped and counted once, and reading picks up again after its line
    // break. The line behind it belongs to the same block, and its own stamp makes it a second
    // pass.
    QTest::newRow("a line past the length bound")
        << header() + point(t0, "pc", "192.168.1.20", false) + QByteArray(kLogLineLimit, 'x') +
               "\r\n" + point(t0 + 2, "pc", "192.168.1.20", true)
        << QList<Expected>{{"pc", "192.168.1.20", {{t0, t0 + 2, A}, {t0 + 2, t0 + 4, N}},
                            {{t0 + 2, t0 + 4}}, 2, 1}}
        << 1;
    // Three times the bound still counts as one damaged line, not three. The dashes are those of a
    // separator, but text of this length is not taken as a header.
    QTest::newRow("no line break at all")
        << QByteArray(3 * kLogLineLimit, '-') << QList<Expected>{} << 1;
}

void TestDailyLogReader::fragments()
{
    QFETCH(QByteArray, log);
    QFETCH(QList<Expected>, rows);
    QFETCH(int, skipped);
    DayHistory h(kDay);
    DailyLogReader reader(h);
    reader.feed(log);
    // The last line may have no line break, as in the torn block above; finish() tells the reader
    // that nothing more comes, so this line is judged too.
    reader.finish();
    compareRows(h, rows);
    QCOMPARE(h.skipped(), skipped);
}

void TestDailyLogReader::piecesOfAnySize()
{
    // Lines split across the pieces read the same as one whole piece; so does a line past the
    // length bound, passed over however it is cut.
    QByteArray log = QByteArray(kLogLineLimit + 10, 'x') + "\r\n";
    // Each block holds a UTF-8 line and a CP932 line, so the encoding changes from line to line.
    // The two points fail at different passes, which gives each row its own runs to compare.
    for (int k = 0; k < 50; ++k)
        log +=
            header() +
            point(at(10, 0, 0) + 2 * k, QStringLiteral("監視端末①"), "192.168.1.20", k % 7 == 3) +
            toCp932(point(at(10, 0, 0) + 2 * k, QStringLiteral("ﾌﾟﾘﾝﾀ"), "192.168.1.50", k > 40));
    DayHistory whole(kDay);
    // No finish() here: the log ends with a complete line, and the runs are expected to equal
    // those of the finished readers below.
    DailyLogReader(whole).feed(log);
    QCOMPARE(whole.skipped(), 1);
    // Pieces of one byte split multi-byte characters and each CR from its LF; 4096 puts many lines
    // into one piece.
    for (qsizetype piece : {1, 3, 77, 4096}) {
        DayHistory h(kDay);
        DailyLogReader reader(h);
        for (qsizetype k = 0; k < log.size(); k += piece)
            reader.feed(QByteArrayView(log).sliced(k, qMin(piece, log.size() - k)));
        reader.finish();
        QCOMPARE(h.rows().size(), 2);
        for (int i = 0; i < 2; ++i)
            QCOMPARE(describe(h.rows()[i].runs), describe(whole.rows()[i].runs));
        QCOMPARE(h.skipped(), 1);
    }
}

void TestDailyLogReader::writerRoundTrip()
{
    // Logs written by the real pass and writer over a day's end, read back.
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    // CheckStatus writes to LOG/ below the current directory, so the folder must exist and be
    // current before the first pass.
    QDir::setCurrent(dir.path());
    QDir().mkdir("LOG");
    PublicModule s;
    s.applyDefaultSettings();
    const QStringList names{"インターネット", "ループバック",           "経理 PC 1",
                            "未使用",         "本社2階会議室 プリンタ", "ﾌﾟﾘﾝﾀ 2F"};
    // Point 3 is not monitored and gets no line, so five rows are expected and names[4] stands in
    // the fourth.
    const QStringList addresses{"192.0.2.1",      "127.0.0.1",    "192.168.1.20",
                                "Not Monitoring", "Unknown Host", "192.168.1.50"};
    for (int i = 0; i < 6; ++i) {
        s.strPoint[i][0] = names[i];
        s.strPoint[i][1] = addresses[i];
    }
    FakeClock clock;
    clock.current = QDateTime(kDay, QTime(23, 50, 0));
    DailyLog log(clock);
    FakeProber prober;
    prober.answering = {"192.0.2.1", "127.0.0.1", "192.168.1.50"};
    RecordingViews views;
    // 23:50:00 to 00:09:58 every 2 s; point 2 stops answering from 23:55 to 23:57.
    for (int k = 0; k < 600; ++k) {
        const QTime t = clock.current.time();
        if (t == QTime(23, 55))
            prober.answering.removeAll("192.168.1.20");
        if (t == QTime(23, 57) || k == 0)
            prober.answering << "192.168.1.20";
        CheckStatus(s, prober, views, &log);
        // The clock is moved by hand after each pass, so 600 passes of 2 s cover 20 minutes, 300
        // passes on each side of midnight.
        clock.current = clock.current.addSecs(2);
    }
    const LogFileRead first = readDailyLogFile("LOG/20040401.log", kDay);
    const LogFileRead second = readDailyLogFile("LOG/20040402.log", kDay.addDays(1));
    // Back before the checks, since a failed one returns from the test at once and would leave the
    // process in a folder that is being deleted.
    QDir::setCurrent(old);
    QCOMPARE(first.status, LogFileRead::Read);
    QCOMPARE(first.history.skipped(), 0);
    QCOMPARE(second.history.skipped(), 0);
    const qint32 from = at(23, 50, 0);
    // The last pass of the first day is at 23:59:58 and lasts 2 s, so runs end exactly at
    // kSecondsPerDay. Two minutes without an answer are 60 passes, which leaves 240 of 300 for
    // point 2.
    compareRows(
        first.history,
        {{names[0], addresses[0], {{from, kSecondsPerDay, A}}, {}, 300, 300},
         {names[1], addresses[1], {{from, kSecondsPerDay, A}}, {}, 300, 300},
         {names[2],
          addresses[2],
          {{from, at(23, 55, 0), A},
           {at(23, 55, 0), at(23, 57, 0), N},
           {at(23, 57, 0), kSecondsPerDay, A}},
          {{at(23, 55, 0), at(23, 57, 0)}},
          300,
          240},
         {names[4], addresses[4], {{from, kSecondsPerDay, U}}, {{from, kSecondsPerDay}}, 300, 0},
         {names[5], addresses[5], {{from, kSecondsPerDay, A}}, {}, 300, 300}});
    const HistoryRow *next = second.history.row(names[4]);
    // row() is null for a name that has no row, so this has to come before the pointer is used.
    QVERIFY(next);
    // The second day starts anew at second 0; its last pass at 0:09:58 ends at 0:10:00.
    QCOMPARE(describe(next->runs), describe({{0, at(0, 10, 0), U}}));
    QCOMPARE(second.history.rows().size(), 5);
}

void TestDailyLogReader::thisRunsPart()
{
    // Today's file up to this run's start, then what this run saw since, as one day.
    QByteArray log;
    for (qint32 t = at(8, 0, 0); t < at(8, 10, 0); t += 2)
        log += header() + point(t, "pc", "192.168.1.20", t >= at(8, 9, 0)) +
               point(t, "old", "192.168.1.9", false);
    DayHistory day(kDay);
    // Passes from 8:05:00 on are left to the running program. The bound itself is excluded: "old"
    // keeps the passes from 8:00:00 to 8:04:58, which are 150.
    DailyLogReader reader(day, at(8, 5, 0));
    reader.feed(log);
    reader.finish();
    DayHistory run(kDay);
    // The same passes as in the second half of the file. Taken from both sources they would count
    // twice; with the bound, "pc" has 150 + 150 = 300, of which the 30 from 8:09 on failed.
    for (qint32 t = at(8, 5, 0); t < at(8, 10, 0); t += 2)
        run.addPass("pc", "192.168.1.20", t >= at(8, 9, 0) ? N : A, t);
    run.addPass("new", "192.168.1.77", A, at(8, 9, 58));
    // The later part is appended to the earlier one. "pc" answers on both sides of 8:05, so its
    // runs join into one, and "new", not seen in the file, comes last.
    day.append(run);
    compareRows(day, {{"pc",
                       "192.168.1.20",
                       {{at(8, 0, 0), at(8, 9, 0), A}, {at(8, 9, 0), at(8, 10, 0), N}},
                       {{at(8, 9, 0), at(8, 10, 0)}},
                       300,
                       270},
                      {"old", "192.168.1.9", {{at(8, 0, 0), at(8, 5, 0), A}}, {}, 150, 150},
                      {"new", "192.168.1.77", {{at(8, 9, 58), at(8, 9, 59), A}}, {}, 1, 1}});
}

void TestDailyLogReader::memoryFollowsChanges()
{
    // A whole day at 2 s: the rows hold one run per change of state, not one per pass.
    DayHistory h(kDay);
    DailyLogReader reader(h);
    // 43200 blocks go through one reader, fed one at a time, as a file read in pieces would be.
    for (qint32 t = 0; t < kSecondsPerDay; t += 2) {
        QByteArray block = header();
        for (int p = 0; p < 6; ++p)
            block += point(t, QStringLiteral("p%1").arg(p), "127.0.0.1",
                           p == 3 && t % 3600 < 60); // p3 fails one minute each hour
        reader.feed(block);
    }
    reader.finish();
    QCOMPARE(h.rows().size(), 6);
    QCOMPARE(h.rows()[0].runs.size(), 1);
    QCOMPARE(h.rows()[0].passes, kSecondsPerDay / 2);
    // One failing and one answering run in each of 24 hours. Outages start with hour 0, so index 5
    // is the one at 5:00.
    QCOMPARE(h.rows()[3].runs.size(), 48);
    QCOMPARE(h.rows()[3].outages().size(), 24);
    QCOMPARE(h.rows()[3].outages()[5], (Outage{at(5, 0, 0), at(5, 1, 0)}));
}

void TestDailyLogReader::fileRules()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo.log");
    // Opening a fifo for reading normally waits for a writer, so a reader that did not check the
    // file type could hang here.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QCOMPARE(readDailyLogFile(fifo, kDay).status, LogFileRead::NotRegular);
    QCOMPARE(readDailyLogFile(dir.path(), kDay).status, LogFileRead::NotRegular);
    // The link is followed and its target judged: a device that never ends must not be read as a
    // log.
    QVERIFY(QFile::link("/dev/zero", dir.filePath("zero.log")));
    QCOMPARE(readDailyLogFile(dir.filePath("zero.log"), kDay).status, LogFileRead::NotRegular);
    QCOMPARE(readDailyLogFile(dir.filePath("none.log"), kDay).status, LogFileRead::Missing);

    // Beyond the size bound only the first part is read, and the result says so.
    QFile big(dir.filePath("big.log"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    for (int k = 0; k < 100; ++k)
        big.write(header() + point(at(9, 0, 0) + 2 * k, "pc", "192.168.1.20", false));
    big.close();
    // INT32_MAX sets no time bound and the null pointer means no cancelling; the last argument is
    // the size bound. A block has 82 bytes of header and 56 of point line, so 1000 bytes hold
    // seven blocks and part of a separator. That cut is not damage in the file, so skipped stays
    // 0.
    const LogFileRead part = readDailyLogFile(big.fileName(), kDay, INT32_MAX, nullptr, 1000);
    QCOMPARE(part.status, LogFileRead::TooLarge);
    QVERIFY(part.history.rows().value(0).passes > 0);
    QVERIFY(part.history.rows().value(0).passes < 100);
    QCOMPARE(part.history.skipped(), 0);
    QCOMPARE(readDailyLogFile(big.fileName(), kDay).history.rows().value(0).passes, 100);

    // Set before the call, so the read has to notice it without finishing the file.
    std::atomic<bool> cancel{true};
    QCOMPARE(readDailyLogFile(big.fileName(), kDay, INT32_MAX, &cancel).status,
             LogFileRead::Cancelled);

    // Root can read a file whatever its permissions say, so the check would fail there.
    if (::geteuid() != 0) {
        QVERIFY(big.setPermissions(QFileDevice::Permissions()));
        const LogFileRead denied = readDailyLogFile(big.fileName(), kDay);
        QCOMPARE(denied.status, LogFileRead::Failed);
        QCOMPARE(denied.error, EACCES);
    }
}

// The column failed adds the failure text to the line; taken says whether the line counts as a
// pass or as damaged.
void TestDailyLogReader::addressField_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<bool>("taken");
    QTest::newRow("dotted address") << "192.168.1.20" << false << true;
    // The torn rows carry no failure text: cut inside the address, a failed line looks like an
    // answered one, so the address itself has to show the damage.
    QTest::newRow("torn after a full stop") << "127.0.0." << false << false;
    QTest::newRow("torn to three parts") << "192.168.1" << false << false;
    QTest::newRow("torn to two parts") << "192.168" << false << false;
    QTest::newRow("torn to one number") << "192" << false << false;
    QTest::newRow("part above 255") << "192.168.1.256" << false << false;
    QTest::newRow("unknown host, failed") << "Unknown Host" << true << true;
    QTest::newRow("unknown host torn") << "Unknown" << false << false;
    // The marker is taken as a whole text; the next row cuts it short and is refused.
    QTest::newRow("DHCP marker, probed") << "DHCPにより割り当て" << false << true;
    QTest::newRow("DHCP marker torn") << "DHCPにより" << false << false;
    QTest::newRow("host name") << "printer-2f.office" << true << true;
    QTest::newRow("host name torn after a full stop") << "printer-2f." << false << false;
    QTest::newRow("IPv6 address") << "fe80::1%eth0" << false << true;
    QTest::newRow("IPv6 address torn") << "fe80:" << false << false;
    QTest::newRow("escaped control character") << "pc\\x0A01" << false << false;
    // The failure text behind it does not make up for a field that is no address.
    QTest::newRow("text that is no address") << "x/y" << true << false;
}

// A line torn inside its address by a full disk ended with CR LF when the log was next
// opened: it is damaged, never a pass with a shorter address.
void TestDailyLogReader::addressField()
{
    QFETCH(QString, address);
    QFETCH(bool, failed);
    QFETCH(bool, taken);
    const qint32 t0 = at(9, 5, 3);
    const QString router = QStringLiteral("ルーター");
    DayHistory h(kDay);
    DailyLogReader reader(h);
    // The address under test stands in the middle of three passes of one point. Refused, it leaves
    // two passes and one skipped line; taken, it makes three. The first pass answers and the last
    // fails, so answered is 2 only when the middle one is taken and did not fail.
    reader.feed(header() + point(t0, router, "192.168.1.1", false) + header() +
                point(t0 + 2, router, address, failed) + header() +
                point(t0 + 4, router, "192.168.1.1", true));
    reader.finish();
    QCOMPARE(h.skipped(), taken ? 0 : 1);
    // Rows go by name, so another address opens no second row.
    QCOMPARE(h.rows().size(), 1);
    QCOMPARE(h.rows()[0].passes, taken ? 3 : 2);
    QCOMPARE(h.rows()[0].answered, taken && !failed ? 2 : 1);
}

QTEST_GUILESS_MAIN(TestDailyLogReader)
// At the short intervals a stop of the program is a gap once the pause is longer than three
// spacings, but never less than 10 s (a pass or two may come late); at 60 s, 180 s.
void TestDailyLogReader::gapLimitAtShortIntervals_data()
{
    QTest::addColumn<int>("spacing");
    QTest::addColumn<int>("pause"); // seconds from the last pass to the next
    QTest::addColumn<bool>("gap");
    // At 2 s three spacings are 6 s, so the 10 s minimum decides; at 5 s three spacings are 15 s
    // and take over. Each pair stands on the limit, which is still no gap, and one second past it.
    QTest::newRow("2 s, 10 s pause") << 2 << 10 << false;
    QTest::newRow("2 s, 11 s pause") << 2 << 11 << true;
    QTest::newRow("3 s, 10 s pause") << 3 << 10 << false;
    QTest::newRow("3 s, 11 s pause") << 3 << 11 << true;
    QTest::newRow("5 s, 15 s pause") << 5 << 15 << false;
    QTest::newRow("5 s, 16 s pause") << 5 << 16 << true;
    QTest::newRow("60 s, 180 s pause") << 60 << 180 << false;
    QTest::newRow("60 s, 181 s pause") << 60 << 181 << true;
}

void TestDailyLogReader::gapLimitAtShortIntervals()
{
    QFETCH(int, spacing);
    QFETCH(int, pause);
    QFETCH(bool, gap);
    DayHistory h(QDate(2004, 4, 1));
    qint32 t = 3600;
    for (int k = 0; k < 5; ++k, t += spacing)
        h.addPass("pc01", "127.0.0.2", PassState::Answered, t);
    // The loop leaves t one spacing after the last pass. For 2 s and 11 s the last pass is at 3608
    // and t at 3610; adding 9 gives 3619, which is 11 s after that pass.
    t += pause - spacing;
    h.addPass("pc01", "127.0.0.2", PassState::Answered, t);
    h.addPass("pc01", "127.0.0.2", PassState::Answered, t + spacing);
    const HistoryRow *row = h.row("pc01");
    QVERIFY(row);
    QCOMPARE(row->runs.size(), gap ? 2 : 1);
    // The second just before the first pass after the pause: without a gap the run covers it, with
    // one no run does.
    QCOMPARE(row->runAt(t - 1) == nullptr, gap);
}

#include "tst_dailylogreader.moc"
